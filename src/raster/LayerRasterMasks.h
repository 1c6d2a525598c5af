#pragma once

#include "models/PaintProject.h"
#include "models/Result.h"
#include "models/png/PngData.h"
#include "models/ToolVocabulary.h"

#include <QImage>
#include <QRect>
#include <QRectF>

#include <optional>
#include <vector>

class PixelCache;

// Selection masks for the selection tools and the magic wand. A mask is a PNG of its
// selection's rectangle in whole pixels; a pixel is selected when its alpha is above 0.1.
// Nothing here changes a layer.
namespace LayerRasterService {

// The ellipse inscribed in width × height, opaque white on a
// max(1, round(width)) × max(1, round(height)) mask; nothing when the size is refused.
std::optional<PngData> ellipseSelectionMask(PixelCache& cache, double width, double height);

// The closed polygon through the points (canvas pixels), filled opaque white with the
// non-zero winding rule on a mask of the bounds' size; nothing for fewer than 3 points.
std::optional<PngData> lassoSelectionMask(PixelCache& cache, const std::vector<CanvasPoint>& points,
                                          const QRectF& bounds);

// The first selection with the second added or subtracted, always with a mask and shrunk to
// the pixels left; nothing when no pixel is left.
std::optional<PixelSelection> combinedSelection(PixelCache& cache, const PixelSelection& first,
                                                const PixelSelection& second, SelectionCombineOperation operation);

// The magic wand's region around the point on the layer's own pixels (opacity and visibility
// not applied): the edge-connected pixels whose colour is within the match percentage (0...100)
// of the clicked one. 100 or more selects the whole canvas without a mask. Nothing when there is
// no region; a failure of kind outOfMemory when the memory for the layer's pixels or for the
// region runs out.
Result<std::optional<PixelSelection>> magicWandSelection(PixelCache& cache, const PaintLayer& layer,
                                                         double canvasWidth, double canvasHeight,
                                                         const CanvasPoint& point, double matchPercentage);

namespace detail {

// The smallest rectangle with integer edges holding the selection's rectangle; nothing when
// an edge is not finite or lies beyond any canvas.
std::optional<QRect> integralRect(const PixelSelection& selection);

// Marks the selection's cells on a selection bitmap whose cell (0, 0) is the target's top-left
// corner: selects them, or clears them for selected = false. A mask that does not decode
// counts as no mask.
void selectionBitmapMask(PixelCache& cache, QImage& bitmap, const QRect& target, const PixelSelection& selection,
                         bool selected);

// The pixel the wand and the picker read for a canvas point: floor of each coordinate
// clamped into the image; nothing for a point that is not finite.
std::optional<QPoint> clampedPixel(const CanvasPoint& point, const QSize& imageSize);

}
}
