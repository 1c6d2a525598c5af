#include "views/canvas/tools/CanvasToolContext.h"

#include "models/pixels/PixelCache.h"

const PaintLayer* CanvasToolContext::beginLiveEditOfSelectedLayer(CanvasTool* owner)
{
    commitFloatingSelection();
    const PaintProject* proj = project();
    const PaintLayer* layer = proj ? proj->layer(proj->selectedLayerID) : nullptr;
    if (!layer || !layer->isVisible || layer->isLocked)
        return nullptr;
    LiveLayerEdit& live = liveLayer();
    if (!live.isActive())
        live.begin(owner, *layer, proj->canvasWidth, proj->canvasHeight);
    return layer;
}

void CanvasToolContext::endLiveLayer()
{
    if (liveLayer().reset())
        requestRepaint();
    draftsChanged();
}

void CanvasToolContext::writeLiveLayer(const QString& historyTitle, const QString& historySymbol)
{
    LiveLayerEdit& live = liveLayer();
    const PaintProject* proj = project();
    std::optional<PixelCache::EditEncoding> encoded;
    // Only the strips of rows the edit touched are compressed again.
    if (live.didRasterizeDrawing() && proj && live.hasImage() && proj->layer(live.activeDrawingLayerID()))
        encoded = live.encoded();
    const QUuid layerID = live.activeDrawingLayerID();
    if (!encoded) {
        const bool drawn = live.didRasterizeDrawing() && proj && proj->layer(layerID);
        endLiveLayer();
        if (drawn)
            reportUnstoredEdit(historyTitle);
        return;
    }
    const PngData png = encoded->png;
    // Bytes decode to valid premultiplied pixels only: a colour above its alpha that a kernel
    // left in the image comes back otherwise, and the canvas draws the layer's pixels anew.
    if (!encoded->exact) {
        endLiveLayer();
        changeLayer(layerID, [&](PaintLayer& layer) { layer.bitmapPNGData = png; }, historyTitle, historySymbol);
        return;
    }
    // Ended before the write, so the write is not taken for a change under the edit. Nothing is
    // repainted here: the bytes decode to the very pixels the canvas shows for the edit.
    live.reset();
    draftsChanged();
    writeShownLayer(layerID, png, historyTitle, historySymbol);
}

void CanvasToolContext::reportUnstoredEdit(const QString& historyTitle)
{
    showFailure(historyTitle + QStringLiteral(" failed: the layer's new pixels could not be stored"));
}

void CanvasToolContext::reportUnpaintableEdit(const QString& historyTitle)
{
    showFailure(historyTitle + QStringLiteral(" failed: there is not enough memory to paint on the layer"));
}
