/*
 * Turns a layer's PNG into canvas-size premultiplied pixels, draws on bitmaps in logical canvas
 * coordinates and writes the result back to the layer. The operations that change a layer share
 * one path: a LayerEdit is opened on it, hands out the pixels to draw on, and is stored last, so a
 * null from the edit ends the operation with the edit's failure before the store. Refused sizes
 * surface as a null QImage from transparentImage, which draw skips and pngData answers with
 * nothing. The selection helpers in detail work with two rectangles, the selection's own and its
 * part on the canvas, and must agree on the offset between them.
 */
#include "raster/LayerRasterFoundation.h"

#include "models/CanvasLimits.h"
#include "models/pixels/PixelCache.h"
#include "raster/ContentKernels.h"
#include "raster/LayerEdit.h"
#include "support/LargeImageAllocation.h"

#include <algorithm>
#include <cmath>

namespace LayerRasterService {

QSize pixelSize(double width, double height)
{
    // The side is capped while still wide and only then narrowed to int, so a huge side becomes
    // INT32_MAX instead of wrapping. Sizes reach this function without passing
    // CanvasLimits::accepts first, so the cap cannot be left to that check.
    return QSize(int(std::min<std::int64_t>(CanvasLimits::pixelSide(width), INT32_MAX)),
                 int(std::min<std::int64_t>(CanvasLimits::pixelSide(height), INT32_MAX)));
}

QImage transparentImage(double width, double height)
{
    if (!CanvasLimits::accepts(width, height))
        return QImage();
    // A layer-sized image in fresh memory pays a page fault every few kilobytes while it is
    // cleared, more than the drawing on it; the large-image allocator hands out memory that is
    // ready.
    const QSize size = pixelSize(width, height);
    QImage image = LargeImageAllocation::premultipliedImage(size.width(), size.height());
    if (image.isNull())
        return QImage();
    image.fill(Qt::transparent);
    return image;
}

void draw(QImage& image, double width, double height, const std::function<void(QPainter&)>& body)
{
    if (image.isNull())
        return;
    QPainter painter(&image);
    // When the painter cannot start on the image, body does not run and the caller is not told;
    // the image just keeps its pixels.
    if (!painter.isActive())
        return;
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // On a 100.5 wide canvas the bitmap has 101 pixels, so the painter is scaled by 101 / 100.5. A
    // body that sets a transform of its own must combine it with this one; replacing it would put
    // the drawing back in pixel units.
    const QTransform scale = canvasToBitmap(image, width, height);
    if (!scale.isIdentity())
        painter.setTransform(scale);
    body(painter);
}

QTransform canvasToBitmap(const QImage& image, double width, double height)
{
    // A logical side without extent cannot be spanned; drawing then stays in pixel units
    // (anything drawn into a zero-extent rectangle draws nothing anyway).
    const double sx = (std::isfinite(width) && width > 0) ? image.width() / width : 1.0;
    const double sy = (std::isfinite(height) && height > 0) ? image.height() / height : 1.0;
    return QTransform::fromScale(sx, sy);
}

void draw(QImage& image, const std::function<void(QPainter&)>& body)
{
    draw(image, image.width(), image.height(), body);
}

std::optional<PngData> pngData(PixelCache& cache, const QImage& image)
{
    if (image.isNull())
        return std::nullopt;
    return cache.encode(image);
}

QRectF pixelAlignedRect(const QRectF& rect, double canvasWidth, double canvasHeight)
{
    const QRectF zero(0, 0, 0, 0);
    // Checked before any clipping, so the min and max calls below work on finite numbers only and
    // an endless canvas gives the zero rectangle.
    if (!std::isfinite(rect.x()) || !std::isfinite(rect.y()) || !std::isfinite(rect.width())
        || !std::isfinite(rect.height()) || !std::isfinite(canvasWidth) || !std::isfinite(canvasHeight))
        return zero;
    // A rectangle dragged leftwards has a negative width: x 10 with width -4 becomes 6 to 10 here.
    // Without this its left edge would lie right of its right edge and it would count as empty.
    const QRectF r = rect.normalized();
    const double left = std::max(r.left(), 0.0);
    const double top = std::max(r.top(), 0.0);
    const double right = std::min(r.right(), canvasWidth);
    const double bottom = std::min(r.bottom(), canvasHeight);
    // Sharing only an edge is not enough: a rectangle starting at 100 on a canvas 100 wide has
    // left and right both 100 and gives zero. This must come before the widening below, which
    // works on the clipped edges.
    if (!(right > left) || !(bottom > top))
        return zero;
    const double minX = std::max(std::floor(left), 0.0);
    const double minY = std::max(std::floor(top), 0.0);
    // Rounding up can step past a fractional canvas, so the edge is clipped again: 98.2 to 150 on
    // a canvas 100.5 wide is cut to 100.5, rounded to 101 and brought back to 100.5. The result
    // then starts at 98 and is 2.5 wide, so callers cannot count on whole sides.
    const double maxX = std::min(std::ceil(right), canvasWidth);
    const double maxY = std::min(std::ceil(bottom), canvasHeight);
    return QRectF(minX, minY, std::max(maxX - minX, 0.0), std::max(maxY - minY, 0.0));
}

std::optional<PngData> alphaMaskPNGData(PixelCache& cache, int width, int height,
                                        const std::function<void(QPainter&)>& drawBody)
{
    QImage image = transparentImage(std::max(width, 1), std::max(height, 1));
    if (image.isNull())
        return std::nullopt;
    draw(image, drawBody);
    return pngData(cache, image);
}

namespace {
// The decoded layer pixels stretched onto a blank canvas-size bitmap.
QImage renderDecoded(const std::optional<QImage>& decoded, double canvasWidth, double canvasHeight)
{
    // transparentImage makes the same check, but the same-size shortcut below returns before
    // reaching it and would let a refused size through.
    if (!CanvasLimits::accepts(canvasWidth, canvasHeight))
        return QImage();
    // Source-over onto a blank bitmap at fraction 1 reproduces the source exactly, so a PNG
    // of the canvas's pixel size is used as it is (shared, copied only when drawn on).
    if (decoded && decoded->size() == pixelSize(canvasWidth, canvasHeight))
        return detail::premultiplied(*decoded);
    QImage image = transparentImage(canvasWidth, canvasHeight);
    if (decoded && !decoded->isNull()) {
        draw(image, canvasWidth, canvasHeight,
             [&](QPainter& p) { p.drawImage(QRectF(0, 0, canvasWidth, canvasHeight), *decoded); });
    }
    return image;
}
}

QImage renderLayer(PixelCache& cache, const PaintLayer& layer, double canvasWidth, double canvasHeight)
{
    std::optional<QImage> decoded;
    if (layer.bitmapPNGData)
        decoded = cache.decode(*layer.bitmapPNGData);
    return renderDecoded(decoded, canvasWidth, canvasHeight);
}

EditOutcome flatten(PixelCache& cache, const PaintLayer& upper, PaintLayer& target, double canvasWidth,
                    double canvasHeight)
{
    const std::optional<QImage> top = detail::layerPixels(cache, upper, canvasWidth, canvasHeight);
    if (!top)
        return pixelsFailure(cache, upper);
    LayerEdit edit(cache, target, canvasWidth, canvasHeight);
    const QRectF canvas(0, 0, canvasWidth, canvasHeight);
    // Source-over at full opacity onto a blank bitmap reproduces the lower layer exactly: it stays
    // as it is wherever the upper layer has no pixels, and only the rows the upper one covers
    // change.
    const bool lowerAsItIs = detail::fraction(target.opacity) >= 1 && QSizeF(edit.size()) == canvas.size();
    // The size comparison holds only for a canvas of whole pixels; one 100.5 wide takes the other
    // branch. Here a canvas row and a pixel row are therefore the same thing, which lets the
    // covered pixel rectangle serve as a clip in canvas coordinates.
    if (lowerAsItIs) {
        const std::optional<QRect> covered =
            detail::fraction(upper.opacity) > 0 ? RasterKernels::opaqueBounds(*top, canvas) : std::nullopt;
        if (covered) {
            QImage* merged = edit.rows(*covered);
            if (!merged)
                return *edit.failure();
            draw(*merged, canvasWidth, canvasHeight, [&](QPainter& p) {
                // The clip matches the rows asked of the edit. The upper image is drawn at canvas
                // size, and without the clip the painter would run over rows that were not
                // requested.
                p.setClipRect(QRectF(0, covered->top(), canvasWidth, covered->height()));
                p.setOpacity(detail::fraction(upper.opacity));
                p.drawImage(canvas, *top);
            });
        } else if (!edit.before()) {
            return *edit.failure(); // nothing to merge, but the lower layer's bytes must decode
        }
    } else {
        // The lower pixels are read after merged has been cleared, so they come from before() and
        // not from the bitmap being written. Its opacity is baked into them: at 0.5 an opaque
        // pixel ends with about half its alpha, which is why the layer's opacity has to become 1
        // afterwards.
        const QImage* lower = edit.before();
        QImage* merged = lower ? edit.everyRow({0, edit.size().height()}) : nullptr;
        if (!merged)
            return *edit.failure();
        merged->fill(Qt::transparent);
        draw(*merged, canvasWidth, canvasHeight, [&](QPainter& p) {
            p.setOpacity(detail::fraction(target.opacity));
            p.drawImage(canvas, *lower);
            p.setOpacity(detail::fraction(upper.opacity));
            p.drawImage(canvas, *top);
        });
    }
    const EditOutcome stored = edit.store(target);
    // Set only once the pixels are stored. After a failed store the old pixels remain, and they
    // still need the old opacity to look the same.
    if (stored)
        target.opacity = 1;
    return stored;
}

EditOutcome drawOnLayer(PixelCache& cache, const QImage& image, PaintLayer& layer, double canvasWidth,
                        double canvasHeight, const QRectF& target)
{
    if (image.isNull() || detail::isEmptyRect(target))
        return EditOutcome::nothingToDo();
    // Only the rows under the rectangle change.
    LayerEdit edit(cache, layer, canvasWidth, canvasHeight);
    QImage* base = edit.rowsUnder(target.intersected(QRectF(0, 0, canvasWidth, canvasHeight)));
    if (!base)
        return *edit.failure();
    // Drawn into the whole target, not into its part on the canvas. A picture 10 wide placed at x
    // -5 shows its right half; the clipped rectangle, used above only to choose rows, would
    // squeeze the whole picture into 5.
    draw(*base, canvasWidth, canvasHeight, [&](QPainter& p) { p.drawImage(target, image); });
    return edit.store(layer);
}

EditOutcome bakeImage(PixelCache& cache, const PaintImage& image, PaintLayer& layer, double canvasWidth,
                      double canvasHeight)
{
    const Result<QImage> placed = cache.decodeChecked(image.pngData);
    if (!placed)
        return placed.failure();
    return drawOnLayer(cache, *placed, layer, canvasWidth, canvasHeight,
                       QRectF(image.x, image.y, image.width, image.height));
}

QImage copyImage(const QImage& image, double width, double height)
{
    // Made even when the shortcut below does not use it, so a refused size gives null on every
    // path. A null source gives a blank bitmap instead, so a null result speaks of the size or the
    // memory, not of the source.
    QImage copy = transparentImage(width, height);
    if (copy.isNull() || image.isNull())
        return copy;
    // Copying over every pixel of a same-size bitmap is the source itself.
    if (image.size() == copy.size())
        return detail::premultiplied(image);
    draw(copy, width, height, [&](QPainter& p) {
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(QRectF(0, 0, width, height), image);
    });
    return copy;
}

QImage resizedCopy(const QImage& image, double width, double height)
{
    return copyImage(image, width, height);
}

QImage transformedImage(const QImage& source, double canvasWidth, double canvasHeight, const QRectF& targetRect)
{
    QImage result = transparentImage(canvasWidth, canvasHeight);
    if (source.isNull())
        return result;
    draw(result, canvasWidth, canvasHeight, [&](QPainter& p) { p.drawImage(targetRect, source); });
    return result;
}

QImage compositedTransformedImage(const QImage& source, const QImage& base, double canvasWidth, double canvasHeight,
                                  const QRectF& targetRect)
{
    // At equal sizes this shares its pixels with base; QImage detaches when the painter starts, so
    // base itself is not drawn on.
    QImage result = copyImage(base, canvasWidth, canvasHeight);
    if (source.isNull())
        return result;
    draw(result, canvasWidth, canvasHeight, [&](QPainter& p) { p.drawImage(targetRect, source); });
    return result;
}

namespace detail {

QImage premultiplied(const QImage& image)
{
    if (image.isNull() || image.format() == QImage::Format_ARGB32_Premultiplied)
        return image;
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

bool isEmptyRect(const QRectF& rect)
{
    // Written as negated comparisons so that a not-a-number side counts as empty. The position is
    // not looked at.
    return !(rect.width() > 0) || !(rect.height() > 0) || !std::isfinite(rect.width()) || !std::isfinite(rect.height());
}

std::optional<QImage> layerPixels(PixelCache& cache, const PaintLayer& layer, double canvasWidth, double canvasHeight)
{
    std::optional<QImage> decoded;
    if (layer.bitmapPNGData) {
        decoded = cache.decode(*layer.bitmapPNGData);
        if (!decoded)
            return std::nullopt;
    }
    QImage image = renderDecoded(decoded, canvasWidth, canvasHeight);
    if (image.isNull())
        return std::nullopt;
    return image;
}

bool storePixels(PixelCache& cache, PaintLayer& layer, const QImage& image)
{
    LayerEdit edit(cache, layer, image.width(), image.height());
    // The order matters: the store runs only if the edit took the new pixels, so a failed replace
    // leaves the layer as it was.
    return edit.replace(image) && edit.store(layer);
}

QRectF workRect(const std::optional<PixelSelection>& selection, double canvasWidth, double canvasHeight)
{
    const QRectF area = selection ? QRectF(selection->x, selection->y, selection->width, selection->height)
                                  : QRectF(0, 0, canvasWidth, canvasHeight);
    return pixelAlignedRect(area, canvasWidth, canvasHeight);
}

QRectF selectionPixelRect(const PixelSelection& selection)
{
    const QRectF r = QRectF(selection.x, selection.y, selection.width, selection.height).normalized();
    if (!std::isfinite(r.x()) || !std::isfinite(r.y()) || !std::isfinite(r.width()) || !std::isfinite(r.height()))
        return QRectF(0, 0, 0, 0);
    // From -2.5 with width 5 the rectangle becomes -3 to 3, while the work rectangle of the same
    // selection starts at 0. That difference is what the mask and lifting helpers below correct
    // for.
    const double minX = std::floor(r.left());
    const double minY = std::floor(r.top());
    return QRectF(minX, minY, std::ceil(r.right()) - minX, std::ceil(r.bottom()) - minY);
}

std::optional<QImage> placedSelectionMask(PixelCache& cache, const PixelSelection& selection, const QRectF& workRect)
{
    if (!selection.maskPNGData)
        return std::nullopt;
    std::optional<QImage> mask = cache.decode(*selection.maskPNGData);
    if (!mask || mask->isNull())
        return std::nullopt;
    const QRectF whole = selectionPixelRect(selection);
    if (isEmptyRect(whole) || whole == workRect) {
        if (mask->width() != workRect.width() || mask->height() != workRect.height())
            return copyImage(*mask, workRect.width(), workRect.height());
        return premultiplied(*mask);
    }
    // Part of the selection lies off the canvas: the mask keeps its place over the selection's
    // rectangle, and only the part of it over the canvas is taken.
    const QPointF offset = whole.topLeft() - workRect.topLeft();
    // The mask has one pixel per pixel of the selection, so a plain cut will do. For a selection
    // from -3 to 5 the offset is -3, and the cut starts at mask column 3 and is 5 wide.
    if (mask->size() == whole.size().toSize())
        return premultiplied(*mask).copy(QRectF(-offset, workRect.size()).toRect());
    // Stretched as copyImage stretches it, but only over the work rectangle: a selection made
    // far larger than the canvas costs no more than the canvas.
    QImage part = transparentImage(workRect.width(), workRect.height());
    if (part.isNull())
        return part;
    // The mask is laid over the whole selection and the bitmap's edges cut it. With a mask 4 wide
    // on that same selection each mask column covers two pixels, and canvas column 0 takes mask
    // column 1.
    draw(part, workRect.width(), workRect.height(), [&](QPainter& p) {
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(QRectF(offset, whole.size()), *mask);
    });
    return part;
}

QRectF liftedPixelsTarget(const PixelSelection& selection, const QRectF& workRect, const QRectF& placed)
{
    const QRectF whole = selectionPixelRect(selection);
    if (isEmptyRect(whole) || whole == workRect)
        return placed;
    // Empty rectangles have returned above, so the divisions are sound. With a selection from -3
    // to 5, a work rectangle from 0 to 5 and a placement at 10 of width 16, the scale is 2 and the
    // lifted pixels land at 16 with width 10, ending at 26 like the placement.
    const double sx = placed.width() / whole.width();
    const double sy = placed.height() / whole.height();
    return QRectF(placed.x() + (workRect.x() - whole.x()) * sx, placed.y() + (workRect.y() - whole.y()) * sy,
                  workRect.width() * sx, workRect.height() * sy);
}

void clearSelectedPixels(QImage& canvasImage, double canvasWidth, double canvasHeight, const QRectF& workRect,
                         const std::optional<QImage>& mask, const QRectF& clip)
{
    draw(canvasImage, canvasWidth, canvasHeight, [&](QPainter& p) {
        // A clip with both sides 0 counts as no clip and the whole rectangle is erased, so a
        // caller with nothing left to erase must not call this.
        if (!clip.isNull())
            p.setClipRect(clip);
        if (mask) {
            // Each pixel keeps its alpha times one minus the mask's: a mask alpha of 51 leaves 204
            // of 255.
            p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
            p.drawImage(workRect, *mask);
        } else {
            // Source mode is essential, because transparent drawn source-over changes nothing.
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.fillRect(workRect, Qt::transparent);
        }
    });
}

double fraction(double value)
{
    // std::clamp would hand not-a-number back unchanged, so it is caught first; infinities clamp
    // to 0 or 1.
    if (std::isnan(value))
        return 0;
    return std::clamp(value, 0.0, 1.0);
}

}
}
