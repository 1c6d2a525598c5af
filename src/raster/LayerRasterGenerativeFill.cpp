/*
 * Builds the edit masks for a generative fill request, cuts the matching rectangle out of a
 * picture and puts a returned picture into the layer. Each function first derives the same work
 * rectangle from the selection and stops if it is empty, so masks, cut and placement line up with
 * one another. The selection's shape comes from placedSelectionMask, fitted to that rectangle, and
 * its absence selects the whole of it.
 */
#include "raster/LayerRasterGenerativeFill.h"

#include "models/pixels/PixelCache.h"
#include "raster/LayerEdit.h"
#include "raster/LayerRasterFoundation.h"

#include <cmath>

namespace LayerRasterService {

namespace {

// Not-a-number gives false, which sends croppedPixels down its drawing path.
bool isIntegral(double v)
{
    return std::floor(v) == v;
}

}

std::optional<PngData> generativeEditMaskPNGData(PixelCache& cache, const PixelSelection& selection, double canvasWidth,
                                                 double canvasHeight)
{
    const QRectF r = detail::workRect(selection, canvasWidth, canvasHeight);
    if (detail::isEmptyRect(r))
        return std::nullopt;
    QImage mask = transparentImage(r.width(), r.height());
    const std::optional<QImage> selected = detail::placedSelectionMask(cache, selection, r);
    // Without a shape the mask stays fully transparent, which marks the whole rectangle as
    // paintable. With one, white goes down first and the shape is then erased from it, so a
    // half-selected pixel ends half transparent.
    if (selected) {
        draw(mask, r.width(), r.height(), [&](QPainter& p) {
            const QRectF whole(0, 0, r.width(), r.height());
            p.fillRect(whole, Qt::white);
            p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
            p.drawImage(whole, *selected);
        });
    }
    return pngData(cache, mask);
}

std::optional<PngData> fullCanvasGenerativeEditMaskPNGData(PixelCache& cache, const PixelSelection& selection,
                                                           double canvasWidth, double canvasHeight)
{
    const QRectF r = detail::workRect(selection, canvasWidth, canvasHeight);
    if (detail::isEmptyRect(r))
        return std::nullopt;
    QImage mask = transparentImage(canvasWidth, canvasHeight);
    draw(mask, canvasWidth, canvasHeight,
         [&](QPainter& p) { p.fillRect(QRectF(0, 0, canvasWidth, canvasHeight), Qt::white); });
    // Needs the white laid down above, since it only removes alpha.
    detail::clearSelectedPixels(mask, canvasWidth, canvasHeight, r, detail::placedSelectionMask(cache, selection, r));
    return pngData(cache, mask);
}

std::optional<QImage> croppedPixels(const QImage& image, double canvasWidth, double canvasHeight,
                                    const PixelSelection& selection)
{
    const QRectF r = detail::workRect(selection, canvasWidth, canvasHeight);
    if (detail::isEmptyRect(r) || image.isNull())
        return std::nullopt;
    // A canvas-size bitmap is in canvas units; any other image in its own pixels.
    const bool canvasSized = image.size() == pixelSize(canvasWidth, canvasHeight);
    const double unitsWide = canvasSized ? canvasWidth : image.width();
    const double unitsHigh = canvasSized ? canvasHeight : image.height();
    // Both scales are 1 for an image measured in its own pixels. Take an image 120 high, a canvas
    // 100 high and a rectangle from 10 to 30: the cut starts at 120 - 70 - 20 = 30, keeping its
    // bottom edge 70 above the image's.
    const double sx = image.width() / unitsWide;
    const double sy = image.height() / unitsHigh;
    // The rectangle's bottom edge lies canvasHeight − r.bottom() above the image's bottom edge.
    const QRectF source(r.x() * sx, (unitsHigh - (canvasHeight - r.bottom()) - r.height()) * sy, r.width() * sx,
                        r.height() * sy);

    // toRect rounds, so a fractional cut would shift or change size; it is drawn instead. A canvas
    // 100.5 high makes the start in the example above 29.5.
    if (sx == 1 && sy == 1 && isIntegral(source.x()) && isIntegral(source.y()) && isIntegral(r.width())
        && isIntegral(r.height())) {
        // A whole-pixel cut is a plain copy; parts outside the image come out transparent.
        return detail::premultiplied(image.copy(source.toRect()));
    }
    QImage cut = transparentImage(r.width(), r.height());
    if (cut.isNull())
        return std::nullopt;
    draw(cut, r.width(), r.height(), [&](QPainter& p) {
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(QRectF(0, 0, r.width(), r.height()), image, source);
    });
    return cut;
}

EditOutcome applyGeneratedImage(PixelCache& cache, const QImage& image, PaintLayer& layer, double canvasWidth,
                                double canvasHeight, const PixelSelection& selection)
{
    const QRectF r = detail::workRect(selection, canvasWidth, canvasHeight);
    if (detail::isEmptyRect(r) || image.isNull())
        return EditOutcome::nothingToDo();
    const std::optional<QImage> shape = detail::placedSelectionMask(cache, selection, r);
    QImage fitted = resizedCopy(image, r.width(), r.height());
    // The picture was found non-null above, so a null here comes from making the bitmap.
    if (fitted.isNull())
        return EditOutcome::outOfMemory();
    if (shape) {
        draw(fitted, r.width(), r.height(), [&](QPainter& p) {
            // Destination-in scales the picture's alpha by the shape's. If fitted still shares
            // pixels with the caller's image, painting detaches it first.
            p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            p.drawImage(QRectF(0, 0, r.width(), r.height()), *shape);
        });
    }
    // Only the rows of the selection's rectangle change.
    LayerEdit edit(cache, layer, canvasWidth, canvasHeight);
    QImage* base = edit.rowsUnder(r);
    if (!base)
        return *edit.failure();
    // The same shape cuts the picture and clears the layer, so pixels outside it are neither
    // erased nor drawn over.
    detail::clearSelectedPixels(*base, canvasWidth, canvasHeight, r, shape);
    draw(*base, canvasWidth, canvasHeight, [&](QPainter& p) { p.drawImage(r, fitted); });
    return edit.store(layer);
}

}
