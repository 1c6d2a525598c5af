#include "views/canvas/tools/LiveLayerEdit.h"

#include "models/pixels/PixelCache.h"
#include "raster/LayerRasterService.h"
#include "raster/PixelMemory.h"

#include <QPainter>

void LiveLayerEdit::begin(CanvasTool* owner, const PaintLayer& layer, double canvasWidth, double canvasHeight,
                          bool keepsBase)
{
    layerID_ = layer.id;
    dragOwner_ = owner;
    sourcePNG_ = layer.bitmapPNGData;
    // The layer's pixels are shared with the pixel cache and never drawn on: the base can be
    // them, and the working copy is made now into memory that is ready, not at the first dab.
    const QImage pixels = LayerRasterService::renderLayer(pixels_, layer, canvasWidth, canvasHeight);
    image_ = PixelMemory::copy(pixels);
    base_ = keepsBase ? pixels : QImage();
    isChanged_ = false;
    lastDirty_ = QRectF();
}

void LiveLayerEdit::rebase(const PaintLayer& layer, double canvasWidth, double canvasHeight)
{
    sourcePNG_ = layer.bitmapPNGData;
    base_ = LayerRasterService::renderLayer(pixels_, layer, canvasWidth, canvasHeight);
    image_ = PixelMemory::copy(base_);
    lastDirty_ = QRectF();
}

void LiveLayerEdit::endDrag()
{
    dragOwner_ = nullptr;
    isChanged_ = false;
}

bool LiveLayerEdit::reset()
{
    const bool hadImage = !image_.isNull();
    layerID_ = QUuid();
    dragOwner_ = nullptr;
    image_ = QImage();
    base_ = QImage();
    sourcePNG_.reset();
    isChanged_ = false;
    lastDirty_ = QRectF();
    return hadImage;
}

void LiveLayerEdit::restoreBase(double canvasWidth, double canvasHeight)
{
    if (!image_.isNull() && image_.size() == base_.size() && !lastDirty_.isEmpty()
        && !lastDirty_.contains(QRectF(0, 0, canvasWidth, canvasHeight))) {
        const QRect r = lastDirty_.toAlignedRect() & image_.rect();
        QPainter painter(&image_);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(r.topLeft(), base_, r);
    } else {
        image_ = PixelMemory::copy(base_);
    }
}

std::optional<PngData> LiveLayerEdit::encoded() const { return pixels_.encode(image_, sourcePNG_); }
