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

void LiveLayerEdit::rebase(const PaintLayer& layer, double canvasWidth, double canvasHeight)
{
    sourcePNG_ = layer.bitmapPNGData;
    canvasWidth_ = canvasWidth;
    canvasHeight_ = canvasHeight;
    wholeImage_.reset();
    image_.reset();
    if (std::shared_ptr<const LayerRows> rows = layerRows(pixels_, layer, canvasWidth, canvasHeight)) {
        image_ = CopyOnWriteImage::over(std::move(rows));
        if (image_)
            image_->setRowAlignment(rowAlignment_);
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
    const bool hadImage = image_ != nullptr;
    activeDrawingLayerID_ = QUuid();
    dragOwner_ = nullptr;
    image_.reset();
    wholeImage_.reset();
    sourcePNG_.reset();
    didRasterizeDrawing_ = false;
    lastDirty_ = QRectF();
    return hadImage;
}

QSize LiveLayerEdit::imageSize() const { return image_ ? image_->size() : QSize(); }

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
    if (!image_)
        return nullptr;
    const auto [first, last] = rowsUnder(canvasRect);
    if (!image_->take(first, last))
        return nullptr;
    wholeImage_.reset();
    return &image_->paintable();
}

QImage* LiveLayerEdit::paintOnWhole()
{
    if (!image_)
        return nullptr;
    if (!image_->isComplete()) {
        std::shared_ptr<CopyOnWriteImage> whole = CopyOnWriteImage::wholeCopy(*image_);
        if (!whole)
            return nullptr;
        image_ = std::move(whole);
    }
    wholeImage_.reset();
    return &image_->paintable();
}

void LiveLayerEdit::setLiveDrawingImage(const QImage& image)
{
    if (!image_ || image.size() != image_->size()) {
        image_.reset();
        return;
    }
    image_ = CopyOnWriteImage::whole(image);
    wholeImage_ = image;
}

void LiveLayerEdit::alignRows(int rows)
{
    rowAlignment_ = rows;
    if (image_)
        image_->setRowAlignment(rows);
}

void LiveLayerEdit::restoreBase()
{
    if (!lastDirty_.isEmpty())
        restore(lastDirty_);
}

QRectF LiveLayerEdit::restore(const QRectF& canvasRect)
{
    if (!image_)
        return QRectF();
    const auto [first, last] = rowsUnder(canvasRect);
    image_->restore(first, last);
    const double scale = canvasHeight_ > 0 ? image_->size().height() / canvasHeight_ : 1.0;
    return QRectF(0, first / scale, canvasWidth_, (last - first) / scale);
}

std::optional<PixelCache::EditEncoding> LiveLayerEdit::encoded()
{
    if (!image_)
        return std::nullopt;
    // A whole image handed over (a fill) is encoded as it is; the cache may know its bytes.
    if (wholeImage_ || !sourcePNG_) {
        image_->endEdit();
        if (!image_->complete(CopyOnWriteImage::Completion::atOnce))
            return std::nullopt;
        const QImage& image = image_->image();
        const std::optional<PngData> png = pixels_.encode(image, sourcePNG_);
        if (!png)
            return std::nullopt;
        return PixelCache::EditEncoding{*png, pixels_.decode(*png) == image, {{0, image.height()}}};
    }
    return pixels_.encodeEdit(image_, *sourcePNG_);
}
