#include "raster/LayerRasterAlignment.h"

#include "models/pixels/PixelCache.h"
#include "raster/ColorRemovalKernel.h"
#include "raster/ContentKernels.h"
#include "raster/LayerRasterFoundation.h"

#include <algorithm>
#include <cmath>

namespace LayerRasterService {

std::optional<QRect> opaquePixelBounds(const QImage& bitmap, const QRectF& targetRect)
{
    return RasterKernels::opaqueBounds(detail::premultiplied(bitmap), targetRect);
}

bool alignOpaquePixels(PixelCache& cache, PaintLayer& layer, double canvasWidth, double canvasHeight,
                       const QRectF& targetRect, AlignHorizontalTarget horizontalTarget,
                       AlignVerticalTarget verticalTarget)
{
    std::optional<QImage> pixels = detail::layerPixels(cache, layer, canvasWidth, canvasHeight);
    if (!pixels)
        return false;
    const QRectF r = pixelAlignedRect(targetRect, canvasWidth, canvasHeight);
    if (detail::isEmptyRect(r))
        return false;
    const std::optional<QRect> b = RasterKernels::opaqueBounds(*pixels, r);
    if (!b)
        return false;

    double left = b->x();
    switch (horizontalTarget) {
    case AlignHorizontalTarget::unchanged: break;
    case AlignHorizontalTarget::left: left = r.left(); break;
    case AlignHorizontalTarget::center: left = std::round(r.center().x() - b->width() / 2.0); break;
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
        return false;
    // Canvas pixels are bitmap pixels, so the offset is whole.
    RasterKernels::moveBlock(*pixels, *b, QPoint(int(std::round(dx)), int(std::round(dy))));
    return detail::storePixels(cache, layer, *pixels);
}

bool removeColor(PixelCache& cache, PaintLayer& layer, double canvasWidth, double canvasHeight,
                 const ColorValue& targetColor, double tolerancePercentage, double transparentAlphaThresholdPercentage)
{
    const std::optional<QImage> pixels = detail::layerPixels(cache, layer, canvasWidth, canvasHeight);
    if (!pixels)
        return false;
    const RasterKernels::ColorRemoval removal{targetColor.red * 255, targetColor.green * 255, targetColor.blue * 255,
                                              tolerancePercentage, transparentAlphaThresholdPercentage};
    const std::optional<QImage> result = RasterKernels::colorRemoved(*pixels, removal);
    return result && detail::storePixels(cache, layer, *result);
}

}
