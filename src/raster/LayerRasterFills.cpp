#include "raster/LayerRasterFills.h"

#include "models/CanvasLimits.h"
#include "models/pixels/PixelCache.h"
#include "raster/LayerRasterFoundation.h"
#include "raster/LayerRasterMasks.h"
#include "raster/PixelBlend.h"
#include "raster/RegionFlood.h"

#include <new>

namespace {

// Whether source-over of the colour changes any pixel of the region: looked at before a row is
// copied, so that a fill of a colour over itself copies and compresses nothing.
bool changesPixels(const QImage& pixels, const RasterKernels::PixelRegion& region, uint32_t color)
{
    try {
        return RasterKernels::paintChangesAnything(pixels, region, color);
    } catch (const std::bad_alloc&) {
        return true; // painted as if it changed: the fill copes with memory on its own
    }
}

}

namespace LayerRasterService {

std::pair<int, int> SimilarFill::rows() const
{
    const QRect bounds = region.bounds();
    return bounds.isEmpty() ? std::pair{0, 0} : std::pair{bounds.top(), bounds.bottom() + 1};
}

Result<std::optional<SimilarFill>> similarFill(PixelCache& cache, const PaintLayer& layer, double canvasWidth,
                                               double canvasHeight, const CanvasPoint& point, const ColorValue& color,
                                               double matchPercentage)
{
    // A layer whose PNG does not decode keeps its bytes rather than being refilled from blank.
    const std::optional<QImage> pixels = detail::layerPixels(cache, layer, canvasWidth, canvasHeight);
    if (!pixels) {
        if (!CanvasLimits::accepts(canvasWidth, canvasHeight))
            return std::optional<SimilarFill>();
        return pixelsFailure(cache, layer);
    }
    SimilarFill fill;
    fill.color = PixelBlend::premultipliedFill(color.toQColor());
    // The region's blocks are made as it grows: memory may run out at any of them.
    try {
        if (matchPercentage >= 100) {
            // The whole canvas, no mask: every pixel gets the colour over it.
            fill.region = RasterKernels::PixelRegion(pixels->width(), pixels->height());
            for (int y = 0; y < pixels->height(); ++y)
                fill.region.addSpan(y, 0, pixels->width() - 1);
        } else {
            const std::optional<QPoint> seed = detail::clampedPixel(point, pixels->size());
            if (!seed)
                return std::optional<SimilarFill>();
            fill.region = RasterKernels::similarRegion(*pixels, *seed, matchPercentage);
        }
    } catch (const std::bad_alloc&) {
        return EditOutcome::outOfMemory();
    }
    if (fill.region.bounds().isEmpty())
        return std::optional<SimilarFill>();
    fill.changesPixels = changesPixels(*pixels, fill.region, fill.color);
    return std::optional<SimilarFill>(std::move(fill));
}

void paintFill(QImage& image, const SimilarFill& fill) { RasterKernels::paintRegion(image, fill.region, fill.color); }

EditOutcome fillSimilarPixels(PixelCache& cache, PaintLayer& layer, double canvasWidth, double canvasHeight,
                              const CanvasPoint& point, const ColorValue& color, double matchPercentage)
{
    const Result<std::optional<SimilarFill>> fill =
        similarFill(cache, layer, canvasWidth, canvasHeight, point, color, matchPercentage);
    if (!fill)
        return fill.failure();
    if (!*fill)
        return EditOutcome::nothingToDo();
    LayerEdit edit(cache, layer, canvasWidth, canvasHeight);
    if ((*fill)->changesPixels) {
        const auto [first, last] = (*fill)->rows();
        if (QImage* image = edit.rows(first, last))
            paintFill(*image, **fill);
    }
    return edit.store(layer);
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
