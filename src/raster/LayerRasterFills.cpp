#include "raster/LayerRasterFills.h"

#include "models/pixels/PixelCache.h"
#include "raster/LayerRasterFoundation.h"
#include "raster/LayerRasterMasks.h"
#include "raster/PixelBlend.h"
#include "raster/PixelMemory.h"
#include "raster/RegionFlood.h"

namespace {

// The decoded layer is shared with the pixel cache: painting on it would copy it into fresh
// memory, page fault by page fault, costing more than the fill. The copy comes from memory
// that is ready instead.
bool ownPixels(QImage& pixels)
{
    if (!pixels.isDetached())
        pixels = PixelMemory::copy(pixels);
    return !pixels.isNull();
}

}

namespace LayerRasterService {

bool fillSimilarPixels(PixelCache& cache, PaintLayer& layer, double canvasWidth, double canvasHeight,
                       const CanvasPoint& point, const ColorValue& color, double matchPercentage)
{
    // A layer whose PNG does not decode keeps its bytes rather than being refilled from blank.
    std::optional<QImage> pixels = detail::layerPixels(cache, layer, canvasWidth, canvasHeight);
    if (!pixels)
        return false;
    const uint32_t fill = PixelBlend::premultipliedFill(color.toQColor());
    if (matchPercentage >= 100) {
        // The whole canvas, no mask: every pixel gets the colour over it.
        RasterKernels::PixelRegion everything(pixels->width(), pixels->height());
        for (int y = 0; y < pixels->height(); ++y)
            everything.addSpan(y, 0, pixels->width() - 1);
        if (!ownPixels(*pixels))
            return false;
        RasterKernels::paintRegion(*pixels, everything, fill);
        return detail::storePixels(cache, layer, *pixels);
    }
    const std::optional<QPoint> seed = detail::clampedPixel(point, pixels->size());
    if (!seed)
        return false;
    const RasterKernels::PixelRegion region = RasterKernels::similarRegion(*pixels, *seed, matchPercentage);
    if (region.bounds().isEmpty())
        return false;
    if (!ownPixels(*pixels))
        return false;
    RasterKernels::paintRegion(*pixels, region, fill);
    return detail::storePixels(cache, layer, *pixels);
}

std::optional<ColorValue> color(PixelCache& cache, const PaintLayer& layer, double canvasWidth, double canvasHeight,
                                const CanvasPoint& point)
{
    const QImage pixels = renderLayer(cache, layer, canvasWidth, canvasHeight);
    const std::optional<QPoint> at = detail::clampedPixel(point, pixels.size());
    if (pixels.isNull() || !at)
        return std::nullopt;
    const QRgb p = reinterpret_cast<const QRgb*>(pixels.constScanLine(at->y()))[at->x()];
    if (qAlpha(p) == 0)
        return std::nullopt;
    const QRgb c = qUnpremultiply(p);
    return ColorValue{qRed(c) / 255.0, qGreen(c) / 255.0, qBlue(c) / 255.0, qAlpha(c) / 255.0};
}

}
