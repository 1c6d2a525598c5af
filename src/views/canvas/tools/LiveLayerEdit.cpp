#include "views/canvas/tools/LiveLayerEdit.h"

#include "models/pixels/PixelCache.h"
#include "raster/LayerRasterService.h"
#include "raster/PixelMemory.h"

#include <QPainter>

void LiveLayerEdit::begin(CanvasTool* owner, const PaintLayer& layer, double canvasWidth, double canvasHeight,
                          bool keepsBase, bool paintsOnCopy)
{
    activeDrawingLayerID_ = layer.id;
    dragOwner_ = owner;
    sourcePNG_ = layer.bitmapPNGData;
    // The layer's pixels are shared with the pixel cache and never drawn on: the base can be
    // them, and the working copy is made now into memory that is ready, not at the first dab.
    const QImage pixels = LayerRasterService::renderLayer(pixels_, layer, canvasWidth, canvasHeight);
    liveDrawingImage_ = paintsOnCopy ? PixelMemory::copy(pixels) : pixels;
    drawingBaseImage_ = keepsBase ? pixels : QImage();
    didRasterizeDrawing_ = false;
    lastDirty_ = QRectF();
}

void LiveLayerEdit::rebase(const PaintLayer& layer, double canvasWidth, double canvasHeight)
{
    sourcePNG_ = layer.bitmapPNGData;
    drawingBaseImage_ = LayerRasterService::renderLayer(pixels_, layer, canvasWidth, canvasHeight);
    liveDrawingImage_ = PixelMemory::copy(drawingBaseImage_);
    lastDirty_ = QRectF();
}

void LiveLayerEdit::endDrag()
{
    dragOwner_ = nullptr;
    didRasterizeDrawing_ = false;
}

bool LiveLayerEdit::reset()
{
    const bool hadImage = !liveDrawingImage_.isNull();
    activeDrawingLayerID_ = QUuid();
    dragOwner_ = nullptr;
    liveDrawingImage_ = QImage();
    drawingBaseImage_ = QImage();
    sourcePNG_.reset();
    didRasterizeDrawing_ = false;
    lastDirty_ = QRectF();
    return hadImage;
}

void LiveLayerEdit::restoreBase(double canvasWidth, double canvasHeight)
{
    if (!liveDrawingImage_.isNull() && liveDrawingImage_.size() == drawingBaseImage_.size() && !lastDirty_.isEmpty()
        && !lastDirty_.contains(QRectF(0, 0, canvasWidth, canvasHeight))) {
        const QRect r = lastDirty_.toAlignedRect() & liveDrawingImage_.rect();
        QPainter painter(&liveDrawingImage_);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(r.topLeft(), drawingBaseImage_, r);
    } else {
        liveDrawingImage_ = PixelMemory::copy(drawingBaseImage_);
    }
}

std::optional<PngData> LiveLayerEdit::encoded() const { return pixels_.encode(liveDrawingImage_, sourcePNG_); }
