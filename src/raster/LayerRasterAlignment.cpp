/*
 * Finds the visible pixels of a layer and rewrites the layer from what it finds. Alignment runs on
 * one LayerEdit: it measures the old pixels, works out a whole-pixel offset, then asks for the
 * rows to change, moves the block and stores. Colour removal instead builds a complete new image
 * and stores that. In both, the layer is handed over for writing in the last step, so an earlier
 * return leaves it as it was.
 */
#include "raster/LayerRasterAlignment.h"

#include "models/pixels/PixelCache.h"
#include "raster/ColorRemovalKernel.h"
#include "raster/ContentKernels.h"
#include "raster/LayerEdit.h"
#include "raster/LayerRasterFoundation.h"

#include <algorithm>
#include <cmath>

namespace LayerRasterService {

std::optional<QRect> opaquePixelBounds(const QImage& bitmap, const QRectF& targetRect)
{
    return RasterKernels::opaqueBounds(detail::premultiplied(bitmap), targetRect);
}

EditOutcome alignOpaquePixels(PixelCache& cache, PaintLayer& layer, double canvasWidth, double canvasHeight,
                              const QRectF& targetRect, AlignHorizontalTarget horizontalTarget,
                              AlignVerticalTarget verticalTarget)
{
    LayerEdit edit(cache, layer, canvasWidth, canvasHeight);
    // Null means the edit has failed, and a failed edit has its failure set, so it can be
    // dereferenced.
    const QImage* before = edit.before();
    if (!before)
        return *edit.failure();
    const QRectF r = pixelAlignedRect(targetRect, canvasWidth, canvasHeight);
    if (detail::isEmptyRect(r))
        return EditOutcome::nothingToDo();
    const std::optional<QRect> b = RasterKernels::opaqueBounds(*before, r);
    if (!b)
        return EditOutcome::nothingToDo();

    double left = b->x();
    switch (horizontalTarget) {
    case AlignHorizontalTarget::unchanged: break;
    case AlignHorizontalTarget::left: left = r.left(); break;
    // A target from x 10 to 50 and a block 7 wide give 30 - 3.5 = 26.5, rounded to 27.
    case AlignHorizontalTarget::center: left = std::round(r.center().x() - b->width() / 2.0); break;
    // QRectF's right edge is exclusive, so the block's last column lands just inside it.
    case AlignHorizontalTarget::right: left = r.right() - b->width(); break;
    }
    double top = b->y();
    switch (verticalTarget) {
    case AlignVerticalTarget::unchanged: break;
    case AlignVerticalTarget::top: top = r.top(); break;
    case AlignVerticalTarget::middle: top = std::round(r.center().y() - b->height() / 2.0); break;
    case AlignVerticalTarget::bottom: top = r.bottom() - b->height(); break;
    }
    const double dx = left - b->x();
    const double dy = top - b->y();
    if (std::abs(dx) < 0.5 && std::abs(dy) < 0.5)
        return EditOutcome::nothingToDo();
    // Canvas pixels are bitmap pixels, so the offset is whole. Only the rows the block leaves
    // and lands on change.
    const QPoint offset(int(std::round(dx)), int(std::round(dy)));
    const QRect moved = b->translated(offset);
    // QRect's bottom is inclusive, hence the + 1: rows 10 to 19 moved down by 5 ask for [10, 25).
    QImage* pixels = edit.rows(std::min(b->top(), moved.top()), std::max(b->bottom(), moved.bottom()) + 1);
    if (!pixels)
        return *edit.failure();
    RasterKernels::moveBlock(*pixels, *b, offset);
    return edit.store(layer);
}

bool removeColor(PixelCache& cache, PaintLayer& layer, double canvasWidth, double canvasHeight,
                 const ColorValue& targetColor, double tolerancePercentage, double transparentAlphaThresholdPercentage)
{
    // A failed read gives the same false as a removal without a result.
    const std::optional<QImage> pixels = detail::layerPixels(cache, layer, canvasWidth, canvasHeight);
    if (!pixels)
        return false;
    const RasterKernels::ColorRemoval removal{targetColor.red * 255, targetColor.green * 255, targetColor.blue * 255,
                                              tolerancePercentage, transparentAlphaThresholdPercentage};
    const std::optional<QImage> result = RasterKernels::colorRemoved(*pixels, removal);
    return result && detail::storePixels(cache, layer, *result);
}

}
