#pragma once

#include "models/SablecrestPlugin.h"

#include <QImage>

// The six built-in plugin effects as filters on premultiplied ARGB32 images. Each answers a
// new image of the input's size and leaves the input alone; the colour effects and sharpen
// keep every pixel's alpha, bloom may only raise it next to opaque content. Colour values are worked on as the sRGB-encoded
// 8-bit numbers the layer stores, with Rec. 709 weights for luminance: that is what the eye
// judges "lighter" and "more colourful" by on screen, and it avoids a linearising round trip
// on every pixel. Large images are split into row bands across the machine's threads.
namespace PluginEffectFilters {

// Lighten-blend of a blurred copy (radius 7, intensity 0.55): bright detail glows into darker
// surroundings; flat areas and the brightest pixels stay as they are.
QImage bloomFilter(const QImage& input);
// Vibrance (amount 0.72): raises the saturation of muted colours most, leaves greys and
// already-saturated colours nearly alone, and holds back on skin-like orange hues.
QImage vibranceFilter(const QImage& input);
// Comic treatment: flattened colours, ink outlines along edges, solid black shadows and a
// halftone dot texture in the darker mid-tones.
QImage comicEffectFilter(const QImage& input);
// Black-and-white with an S-shaped contrast curve on luminance, so r = g = b everywhere.
QImage photoEffectNoirFilter(const QImage& input);
// Six levels per colour channel: 0, 51, 102, 153, 204, 255 before premultiplying.
QImage colorPosterizeFilter(const QImage& input);
// Unsharp mask on luminance only (sharpness 0.55), so colours do not fringe.
QImage sharpenLuminanceFilter(const QImage& input);

// Runs the effect's filter. The input must be Format_ARGB32_Premultiplied and not null.
// Throws std::bad_alloc when the memory for the result or the work is not there.
QImage apply(SablecrestPluginEffect effect, const QImage& input);

}
