#include "views/canvas/tools/PaintBucketTool.h"

#include "raster/LayerRasterService.h"
#include "stores/ProjectStore.h"
#include "views/canvas/tools/CanvasToolContext.h"

PaintBucketTool::PaintBucketTool(CanvasToolContext& context)
    : context_(context)
{
    connect(&context_.settings(), &ProjectStore::paintBucketMatchPercentageChanged, this,
            &PaintBucketTool::refreshPaintBucketFillForMatchChange);
}

void PaintBucketTool::press(const CanvasToolEvent& event)
{
    const ProjectStore& settings = context_.settings();
    activeDrawingColor_ = event.button == Qt::RightButton ? settings.secondaryColor() : settings.primaryColor();
    move(event);
}

void PaintBucketTool::move(const CanvasToolEvent& event)
{
    if (!activeDrawingColor_)
        activeDrawingColor_ = context_.settings().primaryColor();
    // The fill hands over a whole new image: no row of the layer is copied for it.
    const PaintLayer* layer = context_.beginLiveEditOfSelectedLayer(this);
    if (!layer) {
        resetRasterDrawing();
        return;
    }
    // One fill per drag, at its first point.
    const LiveLayerEdit& live = context_.liveLayer();
    if (live.activeDrawingLayerID() == layer->id && !live.didRasterizeDrawing())
        fillBucket(event.canvasPoint, *layer);
}

void PaintBucketTool::release(const CanvasToolEvent&) { finishRasterDrawing(); }

bool PaintBucketTool::interruptDrag(bool keepsWork)
{
    if (context_.liveLayer().dragOwner() != this) {
        activeDrawingColor_.reset();
        return false;
    }
    if (keepsWork)
        finishRasterDrawing();
    else
        resetRasterDrawing();
    return true;
}

void PaintBucketTool::finishRasterDrawing()
{
    context_.writeLiveLayer(title(PaintTool::paintBucket), symbolName(PaintTool::paintBucket));
    activeDrawingColor_.reset();
}

void PaintBucketTool::resetRasterDrawing()
{
    activeDrawingColor_.reset();
    context_.endLiveLayer();
}

void PaintBucketTool::fillBucket(QPointF p, const PaintLayer& layer)
{
    const PaintProject* proj = context_.project();
    const ColorValue color = activeDrawingColor_.value_or(context_.settings().primaryColor());
    seed_ = PaintBucketSeed{layer.id, CanvasPoint{p.x(), p.y()}, color, layer.bitmapPNGData};
    LiveLayerEdit& live = context_.liveLayer();
    PaintLayer filled = layer;
    // A click fills at least the pixel under it: a fill fails only when the layer's pixels or the
    // memory to fill them cannot be had.
    const bool wasFilled = live.hasImage()
        && LayerRasterService::fillSimilarPixels(context_.pixels(), filled, proj->canvasWidth, proj->canvasHeight,
                                                 CanvasPoint{p.x(), p.y()}, color,
                                                 context_.settings().paintBucketMatchPercentage());
    if (wasFilled)
        live.setLiveDrawingImage(
            LayerRasterService::renderLayer(context_.pixels(), filled, proj->canvasWidth, proj->canvasHeight));
    if (!wasFilled || !live.hasImage()) {
        seed_.reset(); // no fill to do again
        resetRasterDrawing();
        context_.reportUnpaintableEdit(title(PaintTool::paintBucket));
        return;
    }
    live.markDrawingRasterized();
    context_.requestRepaint();
    // The fill covers its region whatever was selected, and ends the selection.
    context_.clearSelection();
}

// The match percentage moved after a fill: the fill is done again from the pixels it started
// from, replacing the earlier one, and the fill's own history step stays the only one.
void PaintBucketTool::refreshPaintBucketFillForMatchChange()
{
    if (context_.settings().selectedTool() != PaintTool::paintBucket || !seed_)
        return;
    const PaintProject* proj = context_.project();
    if (!proj)
        return;
    const PaintBucketSeed seed = *seed_;
    const PaintLayer* layer = proj->layer(seed.layerID);
    if (!layer || !layer->isVisible || layer->isLocked)
        return;
    PaintLayer filled = *layer;
    filled.bitmapPNGData = seed.originalBitmapPNGData;
    if (!LayerRasterService::fillSimilarPixels(context_.pixels(), filled, proj->canvasWidth, proj->canvasHeight,
                                               seed.point, seed.color, context_.settings().paintBucketMatchPercentage())) {
        // The earlier fill stays.
        context_.reportUnpaintableEdit(title(PaintTool::paintBucket));
        return;
    }
    context_.changeLayer(seed.layerID, [&](PaintLayer& l) { l = filled; });
    context_.requestRepaint();
}
