#include "views/canvas/tools/ShapeTool.h"

#include "raster/LayerRasterService.h"
#include "stores/ProjectStore.h"
#include "views/canvas/CanvasDraftOverlays.h"
#include "views/canvas/DraftFrameOverlay.h"
#include "views/canvas/DraftHandle.h"
#include "views/canvas/tools/CanvasToolContext.h"

#include <algorithm>
#include <cmath>

namespace {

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

Qt::CursorShape resizeCursor(SelectionHandle handle)
{
    switch (handle) {
    case SelectionHandle::topLeft:
    case SelectionHandle::bottomRight:
        return Qt::SizeFDiagCursor;
    case SelectionHandle::topRight:
    case SelectionHandle::bottomLeft:
        return Qt::SizeBDiagCursor;
    case SelectionHandle::left:
    case SelectionHandle::right:
        return Qt::SizeHorCursor;
    case SelectionHandle::top:
    case SelectionHandle::bottom:
        return Qt::SizeVerCursor;
    }
    return Qt::ArrowCursor;
}

}

ShapeTool::ShapeTool(CanvasToolContext& context, CanvasDraftOverlays& overlays, QWidget* host)
    : StrokeTool(context)
    , overlays_(overlays)
{
    CanvasDraftOverlays& o = overlays_;
    o.shapeFrame = new DraftFrameOverlay({1.25, 5, 3, 0}, host);
    for (SelectionHandle handle : allSelectionHandles) {
        auto* h = new DraftHandle(DraftHandle::Look::square, QSizeF(8, 8), 5, 1, host);
        h->setObjectName(QStringLiteral("shapeHandle.") + selectionHandleID(handle));
        h->setCursor(resizeCursor(handle));
        h->setTooltip(QStringLiteral("Resize Shape"),
                      QStringLiteral("Drag this handle to resize the active shape. Hold Shift to preserve its proportions."));
        h->onChanged = [this, handle](QPointF t, Qt::KeyboardModifiers m) { resizeDraft(handle, t, m); };
        h->onEnded = [this] { resizeStartRect_.reset(); };
        h->onReleased = [this] { handleReleased(); };
        o.shapeHandles[size_t(handle)] = h;
    }

    lastConfiguration_ = configuration();
    const ProjectStore& settings = context_.settings();
    for (auto signal : {&ProjectStore::primaryColorChanged, &ProjectStore::secondaryColorChanged,
                        &ProjectStore::selectedShapeChanged, &ProjectStore::shapeDrawingModeChanged,
                        &ProjectStore::shapeOutlineWidthChanged})
        connect(&settings, signal, this, &ShapeTool::settingsChanged);
}

ShapeToolConfiguration ShapeTool::configuration() const
{
    const ProjectStore& s = context_.settings();
    return {s.selectedShape(), s.shapeDrawingMode(), s.shapeOutlineWidth(), s.primaryColor(), s.secondaryColor()};
}

// The next Shapes drag, even a plain click, commits the open draft first. The commit ends the
// draft's edit, not the drag that commits it: the drag keeps its colour.
void ShapeTool::beforeStep()
{
    if (!activeDraft_)
        return;
    const std::optional<ColorValue> dragColor = activeDrawingColor_;
    commitDraft();
    activeDrawingColor_ = dragColor;
}

// The preview during the drag: drawn with the right button, the outline takes the secondary
// colour and the fill the primary one.
void ShapeTool::style(PaintStroke& stroke) const
{
    const ProjectStore& settings = context_.settings();
    stroke.color = activeDrawingColor_.value_or(settings.primaryColor());
    stroke.secondaryColor = isRightMouseDrawing_ ? settings.primaryColor() : settings.secondaryColor();
    stroke.lineWidth = settings.shapeOutlineWidth();
    stroke.shape = settings.selectedShape();
    stroke.shapeDrawingMode = settings.shapeDrawingMode();
}

void ShapeTool::finishShapeDrawing()
{
    const PaintProject* proj = context_.project();
    LiveLayerEdit& live = context_.liveLayer();
    if (!proj || !drawingStartPoint_ || !currentDrawingPoint_ || !live.isActive()) {
        resetRasterDrawing();
        return;
    }
    // Shift held at the release makes the box square.
    const QPointF s = *drawingStartPoint_;
    const QPointF e = endpointDrawingPoint(s, *currentDrawingPoint_, context_.modifiers());
    const QRectF box(std::min(s.x(), e.x()), std::min(s.y(), e.y()), std::abs(e.x() - s.x()), std::abs(e.y() - s.y()));
    if (box.width() < 1 || box.height() < 1) {
        resetRasterDrawing();
        return;
    }
    const ProjectStore& settings = context_.settings();
    const bool right = isRightMouseDrawing_;
    CanvasShapeDraft draft;
    draft.id = QUuid::createUuid();
    draft.rect = clampedShapeDraftRect(box, proj->canvasWidth, proj->canvasHeight);
    draft.layerID = live.activeDrawingLayerID();
    draft.shape = settings.selectedShape();
    draft.drawingMode = settings.shapeDrawingMode();
    draft.outlineWidth = settings.shapeOutlineWidth();
    draft.outlineColor = right ? settings.secondaryColor() : settings.primaryColor();
    draft.fillColor = right ? settings.primaryColor() : settings.secondaryColor();
    draft.usesSwappedColors = right;
    activeDraft_ = draft;
    clearDrag();
    live.endDrag();
    renderActiveShapeDraft();
    context_.draftsChanged();
    // A draft exists only while the Shapes tool is selected: a drag that ends under another
    // tool is committed at once, as the change of tool would have committed its draft.
    if (settings.selectedTool() != PaintTool::shapes)
        commitDraft();
}

void ShapeTool::resetRasterDrawing()
{
    activeDraft_.reset();
    resizeStartRect_.reset();
    StrokeTool::resetRasterDrawing();
}

void ShapeTool::renderActiveShapeDraft()
{
    const PaintProject* proj = context_.project();
    LiveLayerEdit& live = context_.liveLayer();
    if (!proj || !activeDraft_ || live.activeDrawingLayerID() != activeDraft_->layerID)
        return;
    const double w = proj->canvasWidth;
    const double h = proj->canvasHeight;
    const PaintStroke stroke = strokeOf(*activeDraft_);
    const double margin = std::max(stroke.lineWidth, 1.0) / 2 + 2;
    const QRectF dirty = activeDraft_->rect.adjusted(-margin, -margin, margin, margin);
    // The layer's pixels put back under the previous draw, then the rows the shape covers now.
    QImage* image = live.restoreBase() ? live.paintOn(dirty) : nullptr;
    if (!image) {
        // No memory to put the layer back or for the rows the shape covers now: the draft cannot
        // be shown or committed.
        resetRasterDrawing();
        context_.reportUnpaintableEdit(QStringLiteral("Shapes"));
        return;
    }
    LayerRasterService::drawStroke(stroke, *image, w, h);
    context_.repaintCanvasRect(dirty.united(live.lastDirty()));
    live.setLastDirty(dirty);
}

// The layer under an open draft changed from outside (an undo, a command from the menus): the
// draft stays and is shown, and later committed, over the layer as it is now, so committing
// never writes back pixels that the change replaced.
void ShapeTool::projectChanged()
{
    const PaintProject* proj = context_.project();
    // No Shapes drag runs while a draft is open (its first step commits the draft), so this
    // never pulls the base from under a drag.
    if (!proj || !activeDraft_)
        return;
    const PaintLayer* layer = proj->layer(activeDraft_->layerID);
    if (!layer)
        return; // the commit drops the draft
    LiveLayerEdit& live = context_.liveLayer();
    const bool sizeChanged = live.imageSize() != LayerRasterService::pixelSize(proj->canvasWidth, proj->canvasHeight);
    if (!sizeChanged && live.startedFrom(*layer))
        return;
    live.rebase(*layer, proj->canvasWidth, proj->canvasHeight);
    if (sizeChanged)
        activeDraft_->rect = clampedShapeDraftRect(activeDraft_->rect, proj->canvasWidth, proj->canvasHeight);
    renderActiveShapeDraft();
    context_.requestRepaint();
}

void ShapeTool::resizeDraft(SelectionHandle handle, QPointF translation, Qt::KeyboardModifiers modifiers)
{
    const PaintProject* proj = context_.project();
    const double z = context_.zoom();
    if (!proj || !activeDraft_ || !(z > 0))
        return;
    if (!resizeStartRect_)
        resizeStartRect_ = activeDraft_->rect;
    const QSizeF d(translation.x() / z, translation.y() / z);
    const QRectF r = resizedRect(*resizeStartRect_, handle, d, modifiers.testFlag(Qt::ShiftModifier));
    activeDraft_->rect = clampedShapeDraftRect(r, proj->canvasWidth, proj->canvasHeight);
    renderActiveShapeDraft();
    context_.draftsChanged();
}

// A drag belongs to the tool it began with until its release: another tool chosen while a
// handle is held leaves the draft following the pointer, and the release commits it.
void ShapeTool::deactivate()
{
    if (!overlays_.holdsShapeHandle())
        commitDraft();
}

void ShapeTool::handleReleased()
{
    if (context_.settings().selectedTool() != PaintTool::shapes)
        commitDraft();
}

void ShapeTool::settingsChanged()
{
    const ShapeToolConfiguration current = configuration();
    if (current == lastConfiguration_)
        return;
    lastConfiguration_ = current;
    refreshActiveShapeStyle();
}

void ShapeTool::refreshActiveShapeStyle()
{
    if (!activeDraft_)
        return;
    const ProjectStore& settings = context_.settings();
    CanvasShapeDraft& d = *activeDraft_;
    d.shape = settings.selectedShape();
    d.drawingMode = settings.shapeDrawingMode();
    d.outlineWidth = settings.shapeOutlineWidth();
    d.outlineColor = d.usesSwappedColors ? settings.secondaryColor() : settings.primaryColor();
    d.fillColor = d.usesSwappedColors ? settings.primaryColor() : settings.secondaryColor();
    renderActiveShapeDraft();
}

void ShapeTool::commitDraft()
{
    if (!activeDraft_)
        return;
    renderActiveShapeDraft();
    if (!activeDraft_)
        return; // it could not be drawn, and is dropped
    const PaintProject* proj = context_.project();
    LiveLayerEdit& live = context_.liveLayer();
    const PaintLayer* layer = proj ? proj->layer(live.activeDrawingLayerID()) : nullptr;
    const bool writable = layer && layer->isVisible && !layer->isLocked;
    std::optional<PixelCache::EditEncoding> encoded;
    if (writable && live.hasImage())
        encoded = live.encoded();
    const QUuid layerID = live.activeDrawingLayerID();
    // Closed before the write, so the write is not taken for a change under an open draft.
    resetRasterDrawing();
    const QString title = QStringLiteral("Shapes");
    if (!encoded) {
        // A missing, hidden or locked layer drops the draft; a failed encoding keeps the layer.
        if (writable)
            context_.reportUnstoredEdit(title);
        return;
    }
    const PngData png = encoded->png;
    context_.changeLayer(layerID, [&](PaintLayer& l) { l.bitmapPNGData = png; }, title,
                         QStringLiteral("square.on.circle"));
}

void ShapeTool::placeOverlay()
{
    CanvasDraftOverlays& o = overlays_;
    const double z = context_.zoom();
    if (!activeDraft_ || !context_.project() || !(z > 0)) {
        o.shapeFrame->hide();
        for (const QPointer<DraftHandle>& h : o.shapeHandles)
            h->hide();
        return;
    }
    const QRectF& rect = activeDraft_->rect;
    const QRectF r(rect.left() * z, rect.top() * z, rect.width() * z, rect.height() * z);
    const double w = std::max(r.width(), 1.0);
    const double h = std::max(r.height(), 1.0);
    const QPointF centre = context_.canvasOriginInViewport() + r.center();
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
