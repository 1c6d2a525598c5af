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
// Runs the effect's filter into `output`, a Format_ARGB32_Premultiplied image of the input's size
// whose memory may hold anything and is not the input's: every pixel of it is written, as apply's
// result would hold it. For memory an edit has ready, so that no image of the layer's size is
// made (and faulted in) for the result. Throws std::bad_alloc when the memory for the work is not
// there.
void apply(SablecrestPluginEffect effect, const QImage& input, QImage& output);

// The filters above, each writing its result into `output` as apply(effect, input, output) does.
namespace into {
void bloom(const QImage& input, QImage& output);
void vibrance(const QImage& input, QImage& output);
void comicEffect(const QImage& input, QImage& output);
void photoEffectNoir(const QImage& input, QImage& output);
void colorPosterize(const QImage& input, QImage& output);
void sharpenLuminance(const QImage& input, QImage& output);
}

}
