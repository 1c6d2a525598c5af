/*
 * Holds a layer's pixels in a copy-on-write image while a tool draws on them, then turns the
 * result into PNG bytes for the layer. begin and rebase lay that image over the layer's rows; the
 * paint calls take rows for the edit before handing out the image, and restore puts the base rows
 * back before a redraw. paintOn and restore share rowsUnder, so a rectangle that was painted is
 * restored over the same rows. Callers must cope with a missing image, since reading, copying and
 * encoding can fail.
 */
#include "views/canvas/tools/LiveLayerEdit.h"

#include "models/pixels/CopyOnWriteImage.h"
#include "models/pixels/LayerRows.h"
#include "raster/LayerRasterService.h"

#include <algorithm>
#include <cmath>

namespace {

// The rows of the layer's pixels at the canvas's pixel size: read as they are asked for when the
// layer's bytes are of that size; otherwise the layer as the canvas draws it (stretched over the
// canvas, or transparent where it has no pixels), made whole.
std::shared_ptr<const LayerRows> layerRows(PixelCache& pixels, const PaintLayer& layer, double canvasWidth,
                                           double canvasHeight)
{
    const QSize size = LayerRasterService::pixelSize(canvasWidth, canvasHeight);
    if (layer.bitmapPNGData) {
        // Bytes that yield no rows, or rows of another size, fall through to the rendered layer
        // below.
        if (std::shared_ptr<const LayerRows> rows = pixels.rowsOf(*layer.bitmapPNGData); rows && rows->size() == size)
            return rows;
    } else {
        return LayerRows::transparent(size);
    }
    return LayerRows::ofImage(LayerRasterService::renderLayer(pixels, layer, canvasWidth, canvasHeight));
}

}

void LiveLayerEdit::begin(CanvasTool* owner, const PaintLayer& layer, double canvasWidth, double canvasHeight)
{
    activeDrawingLayerID_ = layer.id;
    dragOwner_ = owner;
    didRasterizeDrawing_ = false;
    lastDirty_ = QRectF();
    rebase(layer, canvasWidth, canvasHeight);
}

// Leaves the owner, the layer ID and didRasterizeDrawing_ alone, so it can also run in the middle
// of a drag.
void LiveLayerEdit::rebase(const PaintLayer& layer, double canvasWidth, double canvasHeight)
{
    sourcePNG_ = layer.bitmapPNGData;
    canvasWidth_ = canvasWidth;
    canvasHeight_ = canvasHeight;
    // Dropped before the new rows are read: if they cannot be had, the edit is left without an
    // image rather than with the old pixels.
    liveDrawingImage_.reset();
    drawingBaseImage_ = layerRows(pixels_, layer, canvasWidth, canvasHeight);
    if (drawingBaseImage_) {
        liveDrawingImage_ = CopyOnWriteImage::over(drawingBaseImage_);
        if (liveDrawingImage_)
            liveDrawingImage_->setRowAlignment(rowAlignment_);
    }
    lastDirty_ = QRectF();
}

void LiveLayerEdit::endDrag()
{
    dragOwner_ = nullptr;
    didRasterizeDrawing_ = false;
}

bool LiveLayerEdit::reset()
{
    const bool hadImage = liveDrawingImage_ != nullptr;
    activeDrawingLayerID_ = QUuid();
    dragOwner_ = nullptr;
    liveDrawingImage_.reset();
    drawingBaseImage_.reset();
    sourcePNG_.reset();
    didRasterizeDrawing_ = false;
    lastDirty_ = QRectF();
    return hadImage;
}

QSize LiveLayerEdit::imageSize() const { return liveDrawingImage_ ? liveDrawingImage_->size() : QSize(); }

// The range is half-open: at scale 1 a rectangle from y 10.4 to 20.2 gives 10 - 1 = 9 and 21 + 1 =
// 22, so [9, 22). The clamp needs an image, because a default QSize has height -1; paintOn and
// restore check for one first.
std::pair<int, int> LiveLayerEdit::rowsUnder(const QRectF& canvasRect) const
{
    const int height = imageSize().height();
    const double scale = canvasHeight_ > 0 ? height / canvasHeight_ : 1.0;
    const QRectF r = canvasRect.normalized();
    const double top = std::floor(r.top() * scale) - 1;
    const double bottom = std::ceil(r.bottom() * scale) + 1;
    return {int(std::clamp(top, 0.0, double(height))), int(std::clamp(bottom, 0.0, double(height)))};
}

QImage* LiveLayerEdit::paintOn(const QRectF& canvasRect)
{
    if (!liveDrawingImage_)
        return nullptr;
    const auto [first, last] = rowsUnder(canvasRect);
    if (!liveDrawingImage_->take(first, last))
        return nullptr;
    return &liveDrawingImage_->paintable();
}

bool LiveLayerEdit::takesEveryRow(int rows) const
{
    const QSize size = imageSize();
    // Four bytes a pixel, multiplied as qsizetype so that a large width cannot overflow int.
    return PixelCache::completedToCompressLater(rows, size.height(), qsizetype(size.width()) * 4);
}

QImage* LiveLayerEdit::paintOnRows(int first, int last, bool writesEveryPixel)
{
    if (!liveDrawingImage_)
        return nullptr;
    if (takesEveryRow(last - first))
        return paintOnWhole(writesEveryPixel ? std::pair(first, last) : std::pair(0, 0));
    if (!liveDrawingImage_->take(first, last))
        return nullptr;
    return &liveDrawingImage_->paintable();
}

QImage* LiveLayerEdit::paintOnWhole(std::pair<int, int> unset)
{
    if (!liveDrawingImage_)
        return nullptr;
    // Taken at once in the image's own memory when that is ready, otherwise copied whole.
    if (!liveDrawingImage_->isComplete() && !liveDrawingImage_->completeInPlace(unset)) {
        // The edit switches to another image object here, so a pointer handed out earlier by
        // paintOn no longer reaches it. If the copy fails, the old image stays in place.
        std::shared_ptr<CopyOnWriteImage> whole = CopyOnWriteImage::wholeCopy(*liveDrawingImage_, unset);
        if (!whole)
            return nullptr;
        liveDrawingImage_ = std::move(whole);
    }
    return &liveDrawingImage_->paintable();
}

void LiveLayerEdit::alignRows(int rows)
{
    rowAlignment_ = rows;
    if (liveDrawingImage_)
        liveDrawingImage_->setRowAlignment(rows);
}

bool LiveLayerEdit::restoreBase()
{
    if (!lastDirty_.isEmpty())
        restore(lastDirty_);
    return hasImage();
}

QRectF LiveLayerEdit::restore(const QRectF& canvasRect)
{
    if (!liveDrawingImage_)
        return QRectF();
    const auto [first, last] = rowsUnder(canvasRect);
    if (!drawingBaseImage_ || !liveDrawingImage_->restore(first, last, *drawingBaseImage_)) {
        liveDrawingImage_.reset();
        return QRectF(0, 0, canvasWidth_, canvasHeight_);
    }
    const double scale = canvasHeight_ > 0 ? liveDrawingImage_->size().height() / canvasHeight_ : 1.0;
    // Converts the rows back to canvas units: at scale 1 rows [9, 22) give y 9 and height 13,
    // margin included.
    return QRectF(0, first / scale, canvasWidth_, (last - first) / scale);
}

std::optional<PixelCache::EditEncoding> LiveLayerEdit::encoded()
{
    // Painting through a shared image went to a copy of it, not to the edit's rows.
    if (!liveDrawingImage_ || !liveDrawingImage_->paintsItsOwnMemory())
        return std::nullopt;
    // A layer that had no pixels has no bytes to keep strips of: the whole image is encoded.
    if (!sourcePNG_) {
        liveDrawingImage_->endEdit();
        if (!liveDrawingImage_->complete(CopyOnWriteImage::Completion::atOnce))
            return std::nullopt;
        const QImage& image = liveDrawingImage_->image();
        const std::optional<PngData> png = pixels_.encodeNewLayer(image);
        if (!png)
            return std::nullopt;
        // The second field is true only if the new bytes decode to exactly the painted pixels; the
        // single strip {0, height} covers the whole image.
        return PixelCache::EditEncoding{*png, pixels_.decode(*png) == image, {{0, image.height()}}};
    }
    return pixels_.encodeEdit(liveDrawingImage_, *sourcePNG_);
}
