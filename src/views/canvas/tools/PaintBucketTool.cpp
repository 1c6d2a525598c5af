#include "views/canvas/tools/PaintBucketTool.h"

#include "models/pixels/PixelCache.h"
#include "raster/LayerRasterService.h"
#include "stores/ProjectStore.h"
#include "support/LargeImageAllocation.h"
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
    // No row of the layer is copied until the fill knows the rows it paints.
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
    const LiveLayerEdit& live = context_.liveLayer();
    const QSize size = live.imageSize();
    const bool filled = live.didRasterizeDrawing();
    context_.writeLiveLayer(title(PaintTool::paintBucket), symbolName(PaintTool::paintBucket));
    activeDrawingColor_.reset();
    // Another fill is likely to follow, and one over many rows copies the whole layer at once:
    // the memory it copies into is made ready meanwhile, as it would otherwise be faulted in page
    // by page while the window waits.
    const PaintProject* proj = context_.project();
    const PaintLayer* layer = filled && seed_ && proj ? proj->layer(seed_->layerID) : nullptr;
    if (layer && layer->bitmapPNGData && !size.isEmpty())
        LargeImageAllocation::makeReady(context_.pixels().imagesAnEditMakes(*layer->bitmapPNGData, size, size.height()));
}

void PaintBucketTool::resetRasterDrawing()
{
    activeDrawingColor_.reset();
    context_.endLiveLayer();
}

void PaintBucketTool::reportFailure(const Failure& failure)
{
    const QString historyTitle = title(PaintTool::paintBucket);
    if (failure.kind == FailureKind::outOfMemory)
        context_.reportUnpaintableEdit(historyTitle);
    else
        context_.showFailure(historyTitle + QStringLiteral(" failed: ") + failure.description);
}

void PaintBucketTool::fillBucket(QPointF p, const PaintLayer& layer)
{
    const PaintProject* proj = context_.project();
    const ColorValue color = activeDrawingColor_.value_or(context_.settings().primaryColor());
    seed_ = PaintBucketSeed{layer.id, CanvasPoint{p.x(), p.y()}, color, layer.bitmapPNGData};
    LiveLayerEdit& live = context_.liveLayer();
    // The fill is painted on the edit's rows, as a stroke is: only the rows it paints are copied
    // (every row at once, in memory that is ready, when it paints most of them), and it is stored
    // as a stroke is when the drag ends. A fill that changes no pixel takes no row: its step holds
    // the layer as it was. An edit without an image had no memory for it, but a layer whose bytes
    // do not decode says so, as the fill would with memory.
    const Result<std::optional<LayerRasterService::SimilarFill>> fill = live.hasImage()
        ? LayerRasterService::similarFill(context_.pixels(), layer, proj->canvasWidth, proj->canvasHeight,
                                          CanvasPoint{p.x(), p.y()}, color,
                                          context_.settings().paintBucketMatchPercentage())
        : Result<std::optional<LayerRasterService::SimilarFill>>(
              LayerRasterService::pixelsFailure(context_.pixels(), layer));
    if (fill && !*fill) {
        // There is nothing to fill (no region at the point): the drag paints and records nothing,
        // which is no failure. The seed stays; a change of the match finds no region either.
        resetRasterDrawing();
        return;
    }
    bool painted = bool(fill);
    if (painted && (*fill)->changesPixels) {
        const auto [first, last] = (*fill)->rows();
        QImage* image = live.paintOnRows(first, last);
        if (image)
            LayerRasterService::paintFill(*image, **fill);
        painted = image != nullptr;
    }
    if (!painted) {
        seed_.reset(); // no fill to do again
        resetRasterDrawing();
        reportFailure(fill ? LayerRasterService::EditOutcome::outOfMemory() : fill.failure());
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
    const LayerRasterService::EditOutcome outcome =
        LayerRasterService::fillSimilarPixels(context_.pixels(), filled, proj->canvasWidth, proj->canvasHeight,
                                              seed.point, seed.color, context_.settings().paintBucketMatchPercentage());
    if (!outcome) {
        // The earlier fill stays.
        if (outcome.failure())
            reportFailure(*outcome.failure());
        return;
    }
    context_.changeLayer(seed.layerID, [&](PaintLayer& l) { l = filled; });
    context_.requestRepaint();
}
