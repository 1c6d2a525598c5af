#pragma once

#include "models/PaintProject.h"
#include "models/Result.h"
#include "raster/LayerEdit.h"
#include "raster/RegionFlood.h"
#include "support/ColorValue.h"

#include <QImage>

#include <cstdint>
#include <optional>
#include <utility>

class PixelCache;

// The paint bucket and the colour picker, both on the layer's own pixels (opacity and
// visibility not applied). Locking and history are the caller's concern.
namespace LayerRasterService {

// The fill of a click: the magic wand's region around the point and the colour painted over it.
struct SimilarFill {
    RasterKernels::PixelRegion region;
    uint32_t color = 0; // premultiplied
    // Whether painting it changes any pixel: a colour over pixels of that colour changes none.
    bool changesPixels = true;
    // The rows it paints, [first, last).
    std::pair<int, int> rows() const;
};

// The fill of a click at the point on the layer's pixels at the canvas's size: nothing when
// there is no region (the canvas is refused), a failure when the layer's PNG does not decode or
// memory for the region runs out.
Result<std::optional<SimilarFill>> similarFill(PixelCache& cache, const PaintLayer& layer, double canvasWidth,
                                               double canvasHeight, const CanvasPoint& point, const ColorValue& color,
                                               double matchPercentage);
// Paints the fill on an image of the canvas's pixel size, on the fill's rows only.
void paintFill(QImage& image, const SimilarFill& fill);

// Paints the colour over the magic wand's region around the point (source-over: a translucent
// colour blends with what is underneath), copying and storing only the rows it paints; a fill
// that changes no pixel stores nothing and is done. Nothing to do when there is no region; a
// failure, with the layer unchanged, when its PNG does not decode or memory runs out.
EditOutcome fillSimilarPixels(PixelCache& cache, PaintLayer& layer, double canvasWidth, double canvasHeight,
                              const CanvasPoint& point, const ColorValue& color, double matchPercentage);

// The straight colour of the pixel under the point (the nearest edge pixel for points off the
// canvas); nothing for a transparent pixel.
std::optional<ColorValue> color(PixelCache& cache, const PaintLayer& layer, double canvasWidth, double canvasHeight,
                                const CanvasPoint& point);

}
