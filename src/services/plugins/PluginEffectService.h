#pragma once

#include "models/PaintProject.h"
#include "models/SablecrestPlugin.h"
#include "raster/LayerEdit.h"

class PixelCache;

// Runs a plugin's effect on one layer.
namespace PluginEffectService {

// Renders the layer's pixels at canvas size (its PNG scaled to the canvas without
// interpolation; opacity and visibility are not applied; an empty layer is a transparent
// canvas), runs the effect over the whole canvas and stores the result as the layer's new
// PNG, canvas-sized, as an edit of its pixels is (a large one compressed in the background).
// Answers done then. Answers why not and leaves the layer exactly as it was when its PNG does
// not decode, the canvas is too large or cannot be allocated, or the result cannot be encoded.
// No other field of the layer changes. The layer is decoded and encoded through `pixels`.
LayerRasterService::EditOutcome apply(PixelCache& pixels, SablecrestPluginEffect effect, PaintLayer& layer,
                                      double canvasWidth, double canvasHeight);

}
