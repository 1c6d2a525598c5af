#include "views/canvas/CanvasView.h"

#include "raster/LayerRasterService.h"
#include "stores/ProjectStore.h"

#include <QDateTime>

// The paint bucket reads the selected layer's own pixels: it fills once per drag and can redo
// its last fill at another match percentage.

void CanvasView::fillBucket(QPointF p, int layerIndex)
{
    const PaintProject* proj = project();
    if (!proj || layerIndex < 0 || size_t(layerIndex) >= proj->layers.size()
        || activeDrawingLayerID_ != proj->layers[size_t(layerIndex)].id)
        return;
    const PaintLayer& layer = proj->layers[size_t(layerIndex)];
    const ColorValue color = activeDrawingColor_.value_or(store_.primaryColor());
    paintBucketSeed_ = PaintBucketSeed{layer.id, CanvasPoint{p.x(), p.y()}, color, layer.bitmapPNGData};
    PaintLayer filled = layer;
    if (!LayerRasterService::fillSimilarPixels(filled, proj->canvasWidth, proj->canvasHeight, CanvasPoint{p.x(), p.y()},
                                               color, store_.paintBucketMatchPercentage())) {
        resetRasterDrawing();
        return;
    }
    liveDrawingImage_ = LayerRasterService::renderLayer(filled, proj->canvasWidth, proj->canvasHeight);
    liveDrawingRevision_ += 1;
    didRasterizeDrawing_ = true;
    viewport()->update();
    // The fill covers its region whatever was selected, and ends the selection.
    if (proj->isCanvasSelected || proj->pixelSelection) {
        writeProject([](PaintProject& project) {
            project.isCanvasSelected = false;
            project.pixelSelection.reset();
        });
    }
}

// The match percentage moved after a fill: the fill is done again from the pixels it started
// from, replacing the earlier one, and the fill's own history step stays the only one.
void CanvasView::refreshPaintBucketFillForMatchChange()
{
    if (store_.selectedTool() != PaintTool::paintBucket || !paintBucketSeed_)
        return;
    const PaintProject* proj = project();
    if (!proj)
        return;
    const PaintBucketSeed seed = *paintBucketSeed_;
    const PaintLayer* layer = nullptr;
    for (const PaintLayer& l : proj->layers) {
        if (l.id == seed.layerID)
            layer = &l;
    }
    if (!layer || !layer->isVisible || layer->isLocked)
        return;
    PaintLayer filled = *layer;
    filled.bitmapPNGData = seed.originalBitmapPNGData;
    if (!LayerRasterService::fillSimilarPixels(filled, proj->canvasWidth, proj->canvasHeight, seed.point, seed.color,
                                               store_.paintBucketMatchPercentage()))
        return;
    writeProject([&](PaintProject& project) {
        for (PaintLayer& l : project.layers) {
            if (l.id == seed.layerID)
                l = filled;
        }
        project.lastModified = QDateTime::currentDateTimeUtc();
    });
    if (!isDrawing()) {
        liveDrawingImage_ = QImage();
        liveDrawingRevision_ += 1;
    }
    viewport()->update();
}
