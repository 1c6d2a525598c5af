#pragma once

#include "models/PaintProject.h"
#include "support/ColorValue.h"

#include <optional>

class PixelCache;

// The paint bucket and the colour picker, both on the layer's own pixels (opacity and
// visibility not applied). Locking and history are the caller's concern.
namespace LayerRasterService {

// Paints the colour over the magic wand's region around the point (source-over: a translucent
// colour blends with what is underneath). False, with the layer unchanged, when there is no
// region or the layer's PNG does not decode.
bool fillSimilarPixels(PixelCache& cache, PaintLayer& layer, double canvasWidth, double canvasHeight,
                       const CanvasPoint& point, const ColorValue& color, double matchPercentage);

// The straight colour of the pixel under the point (the nearest edge pixel for points off the
// canvas); nothing for a transparent pixel.
std::optional<ColorValue> color(PixelCache& cache, const PaintLayer& layer, double canvasWidth, double canvasHeight,
                                const CanvasPoint& point);

}
