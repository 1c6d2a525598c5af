#include "views/canvas/CanvasView.h"

#include "models/codecs/PngCodec.h"
#include "raster/LayerRasterService.h"
#include "stores/ProjectStore.h"
#include "views/canvas/CanvasDraftOverlays.h"
#include "views/canvas/DraftFrameOverlay.h"
#include "views/canvas/DraftHandle.h"

#include <QDateTime>
#include <QPainter>

#include <algorithm>
#include <cmath>

// A Shapes drag ends in a draft: the shape painted on the working image of its layer, with a
// frame and eight resize handles, and written into the layer only when it is committed.

namespace {

const PaintLayer* layerWithID(const PaintProject& project, const QUuid& id)
{
    for (const PaintLayer& layer : project.layers) {
        if (layer.id == id)
            return &layer;
    }
    return nullptr;
}

PaintStroke strokeOf(const CanvasShapeDraft& draft)
{
    PaintStroke stroke;
    stroke.id = QUuid::createUuid();
    stroke.tool = PaintTool::shapes;
    stroke.color = draft.outlineColor;
    stroke.secondaryColor = draft.fillColor;
    stroke.lineWidth = draft.outlineWidth;
    stroke.points = {CanvasPoint{draft.rect.left(), draft.rect.top()},
                     CanvasPoint{draft.rect.right(), draft.rect.bottom()}};
    stroke.shape = draft.shape;
    stroke.shapeDrawingMode = draft.drawingMode;
    return stroke;
}

}

ShapeToolConfiguration CanvasView::shapeToolConfiguration() const
{
    return {store_.selectedShape(), store_.shapeDrawingMode(), store_.shapeOutlineWidth(), store_.primaryColor(),
            store_.secondaryColor()};
}

void CanvasView::finishShapeDrawing()
{
    const PaintProject* proj = project();
    if (!proj || !drawingStartPoint_ || !currentDrawingPoint_ || activeDrawingLayerID_.isNull()) {
        resetRasterDrawing();
        return;
    }
    // Shift held at the release makes the box square.
    const QPointF s = *drawingStartPoint_;
    const QPointF e = endpointDrawingPoint(s, *currentDrawingPoint_, currentModifiers_);
    const QRectF box(std::min(s.x(), e.x()), std::min(s.y(), e.y()), std::abs(e.x() - s.x()), std::abs(e.y() - s.y()));
    if (box.width() < 1 || box.height() < 1) {
        resetRasterDrawing();
        return;
    }
    const bool right = isRightMouseDrawing_;
    CanvasShapeDraft draft;
    draft.id = QUuid::createUuid();
    draft.rect = clampedShapeDraftRect(box, proj->canvasWidth, proj->canvasHeight);
    draft.layerID = activeDrawingLayerID_;
    draft.shape = store_.selectedShape();
    draft.drawingMode = store_.shapeDrawingMode();
    draft.outlineWidth = store_.shapeOutlineWidth();
    draft.outlineColor = right ? store_.secondaryColor() : store_.primaryColor();
    draft.fillColor = right ? store_.primaryColor() : store_.secondaryColor();
    draft.usesSwappedColors = right;
    activeShapeDraft_ = draft;
    drawingStartPoint_.reset();
    currentDrawingPoint_.reset();
    lastRasterPoint_.reset();
    activeDrawingColor_.reset();
    didRasterizeDrawing_ = false;
    renderActiveShapeDraft();
    placeDraftOverlays();
}

void CanvasView::renderActiveShapeDraft()
{
    const PaintProject* proj = project();
    if (!proj || !activeShapeDraft_ || drawingBaseImage_.isNull() || activeDrawingLayerID_ != activeShapeDraft_->layerID)
        return;
    const double w = proj->canvasWidth;
    const double h = proj->canvasHeight;
    // Put back what the previous rendering covered instead of copying the whole canvas.
    if (!liveDrawingImage_.isNull() && liveDrawingImage_.size() == drawingBaseImage_.size()
        && !lastEndpointDirty_.isEmpty() && !lastEndpointDirty_.contains(QRectF(0, 0, w, h))) {
        const QRect r = lastEndpointDirty_.toAlignedRect() & liveDrawingImage_.rect();
        QPainter painter(&liveDrawingImage_);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(r.topLeft(), drawingBaseImage_, r);
    } else {
        liveDrawingImage_ = drawingBaseImage_.copy();
    }
    const PaintStroke stroke = strokeOf(*activeShapeDraft_);
    LayerRasterService::drawStroke(stroke, liveDrawingImage_, w, h);
    const double margin = std::max(stroke.lineWidth, 1.0) / 2 + 2;
    const QRectF dirty = activeShapeDraft_->rect.adjusted(-margin, -margin, margin, margin);
    repaintCanvasRect(dirty.united(lastEndpointDirty_));
    lastEndpointDirty_ = dirty;
    liveDrawingRevision_ += 1;
}

// The layer under an open draft changed from outside (an undo, a command from the menus): the
// draft stays and is shown, and later committed, over the layer as it is now, so committing
// never writes back pixels that the change replaced.
void CanvasView::rebaseShapeDraftOnChangedLayer()
{
    const PaintProject* proj = project();
    // No Shapes drag runs while a draft is open (its first step commits the draft), so this
    // never pulls the base from under a drag.
    if (!proj || !activeShapeDraft_)
        return;
    const PaintLayer* layer = layerWithID(*proj, activeShapeDraft_->layerID);
    if (!layer)
        return; // the commit drops the draft
    const bool sizeChanged
        = drawingBaseImage_.size() != LayerRasterService::pixelSize(proj->canvasWidth, proj->canvasHeight);
    if (!sizeChanged && layer->bitmapPNGData == drawingSourcePNG_)
        return;
    drawingSourcePNG_ = layer->bitmapPNGData;
    drawingBaseImage_ = LayerRasterService::renderLayer(*layer, proj->canvasWidth, proj->canvasHeight);
    liveDrawingImage_ = drawingBaseImage_.copy();
    lastEndpointDirty_ = QRectF();
    if (sizeChanged)
        activeShapeDraft_->rect = clampedShapeDraftRect(activeShapeDraft_->rect, proj->canvasWidth, proj->canvasHeight);
    renderActiveShapeDraft();
    viewport()->update();
}

void CanvasView::resizeShapeDraft(SelectionHandle handle, QPointF translation, Qt::KeyboardModifiers modifiers)
{
    const PaintProject* proj = project();
    const double z = effectiveZoom();
    if (!proj || !activeShapeDraft_ || !(z > 0))
        return;
    if (!shapeResizeStartRect_)
        shapeResizeStartRect_ = activeShapeDraft_->rect;
    const QSizeF d(translation.x() / z, translation.y() / z);
    const QRectF r = resizedRect(*shapeResizeStartRect_, handle, d, modifiers.testFlag(Qt::ShiftModifier));
    activeShapeDraft_->rect = clampedShapeDraftRect(r, proj->canvasWidth, proj->canvasHeight);
    renderActiveShapeDraft();
    placeDraftOverlays();
}

void CanvasView::refreshActiveShapeStyle()
{
    if (!activeShapeDraft_)
        return;
    CanvasShapeDraft& d = *activeShapeDraft_;
    d.shape = store_.selectedShape();
    d.drawingMode = store_.shapeDrawingMode();
    d.outlineWidth = store_.shapeOutlineWidth();
    d.outlineColor = d.usesSwappedColors ? store_.secondaryColor() : store_.primaryColor();
    d.fillColor = d.usesSwappedColors ? store_.primaryColor() : store_.secondaryColor();
    renderActiveShapeDraft();
}

void CanvasView::commitActiveShape()
{
    if (!activeShapeDraft_)
        return;
    renderActiveShapeDraft();
    const PaintProject* proj = project();
    const PaintLayer* layer = proj ? layerWithID(*proj, activeDrawingLayerID_) : nullptr;
    std::optional<PngData> png;
    if (layer && layer->isVisible && !layer->isLocked && !liveDrawingImage_.isNull())
        png = PngCodec::encode(liveDrawingImage_, drawingSourcePNG_);
    const QUuid layerID = activeDrawingLayerID_;
    // Closed before the write, so the write is not taken for a change under an open draft.
    resetRasterDrawing();
    if (!png)
        return; // a missing, hidden or locked layer drops the draft; a failed encoding keeps the layer
    const bool wasWriting = isWritingProject_;
    isWritingProject_ = true;
    writeProject([&](PaintProject& p) {
        for (PaintLayer& l : p.layers) {
            if (l.id == layerID)
                l.bitmapPNGData = *png;
        }
        p.lastModified = QDateTime::currentDateTimeUtc();
    });
    store_.recordHistory(projectID_, QStringLiteral("Shapes"), QStringLiteral("square.on.circle"));
    isWritingProject_ = wasWriting;
}

void CanvasView::placeShapeOverlay()
{
    CanvasDraftOverlays& o = *draftOverlays_;
    const double z = effectiveZoom();
    if (!activeShapeDraft_ || !project() || !(z > 0)) {
        o.shapeFrame->hide();
        for (const QPointer<DraftHandle>& h : o.shapeHandles)
            h->hide();
        return;
    }
    const QRectF& rect = activeShapeDraft_->rect;
    const QRectF r(rect.left() * z, rect.top() * z, rect.width() * z, rect.height() * z);
    const double w = std::max(r.width(), 1.0);
    const double h = std::max(r.height(), 1.0);
    const QPointF centre = canvasOriginInViewport() + r.center();
    const QRectF frame(centre - QPointF(w / 2, h / 2), QSizeF(w, h));
    o.shapeFrame->setFrameRect(frame);
    // Raised only when shown: raising repaints, and this runs on every repaint of the canvas.
    const bool showing = o.shapeFrame->isHidden();
    if (showing) {
        o.shapeFrame->show();
        o.shapeFrame->raise();
    }
    for (SelectionHandle handle : allSelectionHandles) {
        DraftHandle* widget = o.shapeHandles[size_t(handle)];
        widget->centreOn(frame.topLeft() + selectionHandlePoint(handle, QRectF(0, 0, r.width(), r.height())));
        if (showing) {
            widget->show();
            widget->raise();
        }
    }
}
