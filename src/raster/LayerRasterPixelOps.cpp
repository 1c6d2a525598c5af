#include "raster/LayerRasterPixelOps.h"

#include "models/pixels/PixelCache.h"
#include "raster/LayerEdit.h"
#include "raster/LayerRasterFoundation.h"
#include "raster/PixelKernels.h"
#include "raster/SelectedArea.h"
#include "raster/TransformedImageKernel.h"
#include "support/ImageRows.h"
#include "support/ParallelStrips.h"

#include <QTransform>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace LayerRasterService {

namespace {

// Every row of the edit, in memory that is ready, cleared to transparency on several threads with
// nothing copied from the layer first; null once the edit failed.
QImage* transparentEveryRow(LayerEdit& edit)
{
    const int height = edit.size().height();
    QImage* pixels = edit.everyRow({0, height});
    if (!pixels)
        return nullptr;
    const ImageRows rows(*pixels);
    const size_t rowBytes = size_t(edit.size().width()) * 4;
    ParallelStrips::runBands(height, 32, [&](int first, int last) {
        for (int y = first; y < last; ++y)
            std::memset(rows.row(y), 0, rowBytes);
    });
    return pixels;
}

// The turn and zoom about the work rectangle's centre, in canvas coordinates: where the pixels of
// the work rectangle land.
QTransform rotatedZoomed(const QRectF& workRect, double angleDegrees, double zoomPercentage)
{
    const double scale = std::max(zoomPercentage / 100, 0.01);
    QTransform transform;
    transform.translate(workRect.center().x(), workRect.center().y());
    transform.rotate(angleDegrees);
    transform.scale(scale, scale);
    return transform;
}

// Where the layer's bitmap pixels of `drawn` (the work rectangle's) land in the bitmap when they
// are turned and zoomed about the work rectangle's centre, as pixel coordinates of the layer's
// bitmap.
QTransform sourceToBitmap(const QRect& drawn, const QImage& bitmap, double canvasWidth, double canvasHeight,
                          const QRectF& workRect, double angleDegrees, double zoomPercentage)
{
    const QTransform intoWork = QTransform::fromTranslate(-drawn.x(), -drawn.y())
        * QTransform::fromScale(workRect.width() / drawn.width(), workRect.height() / drawn.height())
        * QTransform::fromTranslate(-workRect.width() / 2, -workRect.height() / 2);
    return intoWork * rotatedZoomed(workRect, angleDegrees, zoomPercentage)
        * canvasToBitmap(bitmap, canvasWidth, canvasHeight);
}

}

namespace detail {

QRect bitmapRect(const QRectF& workRect)
{
    return QRect(int(std::round(workRect.x())), int(std::round(workRect.y())), int(std::round(workRect.width())),
                 int(std::round(workRect.height())));
}

}

std::optional<QImage> croppedPixels(PixelCache& cache, const PaintLayer& layer, double canvasWidth, double canvasHeight,
                                    const PixelSelection& selection)
{
    const SelectedArea area = SelectedArea::of(cache, selection, canvasWidth, canvasHeight);
    if (area.isEmpty())
        return std::nullopt;
    const QImage source = renderLayer(cache, layer, canvasWidth, canvasHeight);
    if (source.isNull())
        return std::nullopt;
    // The whole layer is the layer's own image, shared.
    return RasterKernels::croppedPixels(source, detail::bitmapRect(area.work()), area.maskPointer());
}

EditOutcome clearLayerPixels(PixelCache& cache, PaintLayer& layer, double canvasWidth, double canvasHeight,
                             const PixelSelection& selection)
{
    const SelectedArea area = SelectedArea::of(cache, selection, canvasWidth, canvasHeight);
    if (area.isEmpty())
        return EditOutcome::nothingToDo();
    LayerEdit edit(cache, layer, canvasWidth, canvasHeight);
    // Every pixel goes: every row is made anew as transparent, on several threads, with nothing
    // copied from the layer first.
    if (area.isWholeLayer()) {
        QImage* pixels = transparentEveryRow(edit);
        return pixels ? edit.store(layer) : *edit.failure();
    }
    QImage* pixels = edit.rowsUnder(area.work());
    if (!pixels)
        return *edit.failure();
    detail::clearSelectedPixels(*pixels, canvasWidth, canvasHeight, area.work(), area.mask());
    return edit.store(layer);
}

EditOutcome flipLayerPixels(PixelCache& cache, PaintLayer& layer, double canvasWidth, double canvasHeight,
                            const std::optional<PixelSelection>& selection, bool horizontal)
{
    const SelectedArea area = SelectedArea::of(cache, selection, canvasWidth, canvasHeight);
    if (area.isEmpty())
        return EditOutcome::nothingToDo();
    LayerEdit edit(cache, layer, canvasWidth, canvasHeight);
    if (area.isWholeLayer()) {
        // Every row made anew, on several threads, in memory that is ready: left to right each row
        // is its own reversed, top to bottom the row across the middle.
        const int last = edit.size().height() - 1;
        std::optional<LayerEdit::RowsRemade> flipped = horizontal
            ? edit.remakeEveryRow([](int y) { return y; }, RasterKernels::reverseRow)
            : edit.remakeEveryRow([last](int y) { return last - y; }, [](const QRgb* from, QRgb* to, int width) {
                  std::memcpy(to, from, size_t(width) * 4);
              });
        return flipped ? edit.store(layer, std::move(*flipped)) : *edit.failure();
    }
    const QRect rect = detail::bitmapRect(area.work());
    QImage* pixels = edit.rows(rect);
    if (!pixels)
        return *edit.failure();
    RasterKernels::mirrorSelectedPixels(*pixels, rect, area.maskPointer(), horizontal);
    return edit.store(layer);
}

EditOutcome invertColors(PixelCache& cache, PaintLayer& layer, double canvasWidth, double canvasHeight,
                         const std::optional<PixelSelection>& selection)
{
    const SelectedArea area = SelectedArea::of(cache, selection, canvasWidth, canvasHeight);
    if (area.isEmpty())
        return EditOutcome::nothingToDo();
    LayerEdit edit(cache, layer, canvasWidth, canvasHeight);
    if (area.isWholeLayer()) {
        // Every row inverted into memory that is ready, on several threads.
        std::atomic<uint32_t> alphaSeen{0};
        std::optional<LayerEdit::RowsRemade> inverted
            = edit.remakeEveryRow([](int y) { return y; }, [&](const QRgb* from, QRgb* to, int width) {
                  if (const uint32_t seen = RasterKernels::invertRow(from, to, width))
                      alphaSeen.fetch_or(seen, std::memory_order_relaxed);
              });
        if (!inverted)
            return *edit.failure();
        return alphaSeen.load() != 0 ? edit.store(layer, std::move(*inverted)) : EditOutcome::nothingToDo();
    }
    // Without a usable mask the whole rectangle is selected at full weight.
    const QRect rect = detail::bitmapRect(area.work());
    QImage* pixels = edit.rows(rect);
    if (!pixels)
        return *edit.failure();
    if (!RasterKernels::invertColors(*pixels, rect, area.maskPointer()))
        return EditOutcome::nothingToDo();
    return edit.store(layer);
}

EditOutcome rotateZoomLayerPixels(PixelCache& cache, PaintLayer& layer, double canvasWidth, double canvasHeight,
                                  const std::optional<PixelSelection>& selection, double angleDegrees,
                                  double zoomPercentage)
{
    if (!std::isfinite(angleDegrees) || !std::isfinite(zoomPercentage))
        return EditOutcome::nothingToDo();
    const SelectedArea area = SelectedArea::of(cache, selection, canvasWidth, canvasHeight);
    if (area.isEmpty())
        return EditOutcome::nothingToDo();
    const QRectF& work = area.work();
    LayerEdit edit(cache, layer, canvasWidth, canvasHeight);
    const QImage* was = edit.before();
    if (!was)
        return *edit.failure();
    if (area.isWholeLayer()) {
        // The whole layer moves over transparency: every row is made anew, in memory that is
        // ready, cleared on several threads before the pixels are drawn.
        QImage* result = transparentEveryRow(edit);
        if (!result)
            return *edit.failure();
        RasterKernels::drawTransformed(*result, *was,
                                       sourceToBitmap(was->rect(), *result, canvasWidth, canvasHeight, work,
                                                      angleDegrees, zoomPercentage));
        return edit.store(layer);
    }
    // The selected pixels move over the layer they were cut from, drawn by the same kernel as the
    // whole layer, read straight from the layer as it was through the mask (nothing is cut out
    // first): within the selection the result is the whole layer's. The rows of the selection and
    // those they land on change, no others.
    const QRect drawn = detail::bitmapRect(work);
    const QRectF landed = rotatedZoomed(work, angleDegrees, zoomPercentage)
                              .mapRect(QRectF(-work.width() / 2, -work.height() / 2, work.width(), work.height()));
    const QRectF changed = work.united(landed).intersected(QRectF(0, 0, canvasWidth, canvasHeight));
    QImage* result = edit.rowsUnder(changed);
    if (!result)
        return *edit.failure();
    detail::clearSelectedPixels(*result, canvasWidth, canvasHeight, work, area.mask());
    RasterKernels::drawTransformed(*result, *was,
                                   sourceToBitmap(drawn, *result, canvasWidth, canvasHeight, work, angleDegrees,
                                                  zoomPercentage),
                                   drawn, area.maskPointer());
    return edit.store(layer);
}

std::optional<PngData> solidColorPNGData(PixelCache& cache, double width, double height, const QColor& color)
{
    QImage image = transparentImage(width, height);
    if (image.isNull())
        return std::nullopt;
    draw(image, width, height, [&](QPainter& p) { p.fillRect(QRectF(0, 0, width, height), color); });
    return pngData(cache, image);
}

}
