// The canvas's side of the tools: the table that names each tool's family, how pointer drags
// reach the families, and what the families may see and do through their context.
#include "views/canvas/CanvasView.h"

#include "stores/ProjectStore.h"
#include "views/canvas/tools/ColorPickerTool.h"
#include "views/canvas/tools/NavigationTool.h"
#include "views/canvas/tools/PaintBucketTool.h"
#include "views/canvas/tools/SelectionTool.h"
#include "views/canvas/tools/ShapeTool.h"
#include "views/canvas/tools/StrokeTool.h"
#include "views/canvas/tools/TextTool.h"

#include <QDateTime>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

void CanvasView::setUpTools()
{
    // The families see the view only as their context.
    CanvasToolContext& context = *this;
    toolTable_.assign(allDeclaredPaintTools().size(), nullptr);
    auto family = [this](std::unique_ptr<CanvasTool> object, std::initializer_list<PaintTool> tools) {
        for (PaintTool tool : tools)
            toolTable_[size_t(tool)] = object.get();
        toolFamilies_.push_back(std::move(object));
    };
    auto selection = std::make_unique<SelectionTool>(context);
    selectionTool_ = selection.get();
    family(std::move(selection), {PaintTool::rectangleSelect, PaintTool::lassoSelect, PaintTool::ellipseSelect,
                                  PaintTool::magicWand, PaintTool::moveSelectedPixels, PaintTool::moveSelection});
    family(std::make_unique<NavigationTool>(context), {PaintTool::zoom, PaintTool::pan});
    family(std::make_unique<ColorPickerTool>(context), {PaintTool::colorPicker});
    auto bucket = std::make_unique<PaintBucketTool>(context);
    paintBucketTool_ = bucket.get();
    family(std::move(bucket), {PaintTool::paintBucket});
    family(std::make_unique<StrokeTool>(context),
           {PaintTool::paintbrush, PaintTool::eraser, PaintTool::pencil, PaintTool::cloneStamp, PaintTool::recolor,
            PaintTool::gradient, PaintTool::lineCurve, PaintTool::rectangle, PaintTool::ellipse});
    auto shapes = std::make_unique<ShapeTool>(context, *draftOverlays_, viewport());
    shapeTool_ = shapes.get();
    family(std::move(shapes), {PaintTool::shapes});
    auto text = std::make_unique<TextTool>(context, *draftOverlays_, viewport());
    textTool_ = text.get();
    family(std::move(text), {PaintTool::text});
    placeDraftOverlays();
}

// --- the drafts' tools ---------------------------------------------------------------------------

const std::optional<CanvasTextDraft>& CanvasView::activeTextDraft() const
{
    static const std::optional<CanvasTextDraft> none;
    return textTool_ ? textTool_->activeDraft() : none;
}

const std::optional<PaintBucketSeed>& CanvasView::paintBucketSeed() const
{
    static const std::optional<PaintBucketSeed> none;
    return paintBucketTool_ ? paintBucketTool_->seed() : none;
}

const std::optional<CanvasShapeDraft>& CanvasView::activeShapeDraft() const
{
    static const std::optional<CanvasShapeDraft> none;
    return shapeTool_ ? shapeTool_->activeDraft() : none;
}

void CanvasView::commitActiveText()
{
    if (textTool_)
        textTool_->commitDraft();
}

void CanvasView::commitActiveShape()
{
    if (shapeTool_)
        shapeTool_->commitDraft();
}

CanvasTool* CanvasView::toolFor(PaintTool tool) const
{
    const auto index = size_t(tool);
    return index < toolTable_.size() ? toolTable_[index] : nullptr;
}

// --- drags --------------------------------------------------------------------------------------

bool CanvasView::isOnCanvasImage(QPointF viewportPos) const
{
    const CanvasGeometry g = geometryAt();
    const double z = effectiveZoom();
    return QRectF(0, 0, g.interactiveViewWidth(z), g.interactiveViewHeight(z)).contains(interactivePoint(viewportPos));
}

bool CanvasView::beginDrag(QMouseEvent* event)
{
    const PaintTool tool = store_.selectedTool();
    CanvasTool* family = toolFor(tool);
    const QPointF pos = event->position();
    lastPointerViewportPos_ = pos;
    if (!family)
        return false;
    ToolDrag drag{family, tool, event->button(), false, pos};
    if (drag.button == Qt::RightButton) {
        // The painting families paint with the right button too, in the secondary colour, from
        // a press on the canvas itself.
        if (!family->takesSecondaryButton() || !rightButtonCanvasPoint(pos, false))
            return false;
    } else {
        // The eraser, gradient and region selections take drags across the whole workspace; the
        // other tools take them over the canvas image (canvas and gutter) only, but for what
        // their family draws beyond it.
        drag.onWorkspace = family->takesWorkspaceDrags(tool);
        if (!drag.onWorkspace && !isOnCanvasImage(pos)
            && !family->takesPressBeyondCanvasImage(tool, interactivePoint(pos)))
            return false;
    }
    drag_ = drag;
    heldDragMove_.reset();
    lastDragStep_.start();
    dragAbandoned_ = false;
    if (const std::optional<CanvasToolEvent> e = dragEvent(pos, false)) {
        setHovered(e->canvasPoint);
        family->press(*e);
    }
    return true;
}

void CanvasView::paceDragMove(QPointF viewportPos)
{
    heldDragMove_ = viewportPos;
    const bool paced = pacesDragsToScreen_ && drag_->family->followsOnlyTheLatestPoint(drag_->tool);
    if (paced && drivesDragFramesForTests_)
        return;
    const int interval = paced ? screenFrameInterval() : 0;
    const qint64 since = lastDragStep_.isValid() ? lastDragStep_.elapsed() : interval;
    if (since >= interval) {
        takeHeldDragMove();
        return;
    }
    // Sooner than the screen can show it: the move waits for the frame, unless a later one takes
    // its place.
    if (!heldDragMoveTimer_) {
        heldDragMoveTimer_ = new QTimer(this);
        heldDragMoveTimer_->setSingleShot(true);
        heldDragMoveTimer_->setTimerType(Qt::PreciseTimer);
        connect(heldDragMoveTimer_, &QTimer::timeout, this, &CanvasView::takeHeldDragMove);
    }
    if (!heldDragMoveTimer_->isActive())
        heldDragMoveTimer_->start(int(interval - since));
}

void CanvasView::takeHeldDragMove()
{
    if (heldDragMoveTimer_)
        heldDragMoveTimer_->stop();
    const std::optional<QPointF> held = std::exchange(heldDragMove_, std::nullopt);
    if (held && drag_) {
        lastDragStep_.start();
        continueDrag(*held);
    }
}

int CanvasView::screenFrameInterval() const
{
    const QScreen* screen = this->screen();
    const double rate = screen ? screen->refreshRate() : 60;
    return int(std::lround(1000 / std::clamp(std::isfinite(rate) ? rate : 60, 30.0, 240.0)));
}

void CanvasView::continueDrag(QPointF viewportPos)
{
    const std::optional<CanvasToolEvent> e = dragEvent(viewportPos, false);
    if (!e)
        return;
    setHovered(e->canvasPoint);
    if (!dragAbandoned_)
        drag_->family->move(*e);
}

void CanvasView::endDrag(QPointF viewportPos)
{
    // The move waiting for the frame comes first: the release lands where the drag was last.
    takeHeldDragMove();
    lastDragStep_.invalidate();
    const std::optional<CanvasToolEvent> e = dragEvent(viewportPos, true);
    const ToolDrag drag = *drag_;
    const bool abandoned = dragAbandoned_;
    // Over before the family hears of it: what the release sets off meets an idle canvas.
    drag_.reset();
    dragAbandoned_ = false;
    if (e) {
        setHovered(e->canvasPoint);
        if (!abandoned) {
            // The release's point counts for the workspace and right-button drags: it is also
            // their last step.
            if (drag.onWorkspace || drag.button == Qt::RightButton)
                drag.family->move(*e);
            drag.family->release(*e);
        }
    }
    recordMergeAwaitingStep();
}

std::optional<CanvasToolEvent> CanvasView::dragEvent(QPointF viewportPos, bool isRelease) const
{
    const ToolDrag& drag = *drag_;
    const CanvasGeometry g = geometryAt();
    const double z = effectiveZoom();
    CanvasToolEvent e;
    e.local = interactivePoint(viewportPos);
    e.workspace = workspacePoint(viewportPos);
    e.translation = viewportPos - drag.startViewportPos;
    e.modifiers = currentModifiers_;
    e.button = drag.button;
    e.tool = drag.tool;
    e.onWorkspace = drag.onWorkspace;
    if (drag.button == Qt::RightButton) {
        // Released beyond the canvas, a right-button stroke ends at the nearest canvas point
        // instead of staying open until some later release.
        const std::optional<QPointF> c = rightButtonCanvasPoint(viewportPos, isRelease);
        if (!c)
            return std::nullopt;
        e.canvasPoint = *c;
    } else if (drag.onWorkspace) {
        // Workspace drags reach beyond the canvas: the eraser's ring follows the pointer there.
        e.canvasPoint = g.unclampedCanvasPointFromWorkspace(e.workspace, z);
    } else {
        e.canvasPoint = g.clampedCanvasPoint(e.local, z);
    }
    return e;
}

// A command is about to change the project (commit), or another project takes the view or a
// change from outside replaced what the work stood on (drop). An open draft holds its work
// between drags: it outlives changes from outside.
void CanvasView::endUnfinishedWork(bool commit)
{
    if (commit)
        takeHeldDragMove();
    else
        heldDragMove_.reset();
    if (drag_ && !dragAbandoned_ && drag_->family->interruptDrag(commit))
        dragAbandoned_ = true;
}

bool CanvasView::dragWorkStands() const
{
    if (!drag_ || dragAbandoned_)
        return true;
    // A write that was not announced: a stroke goes on only while its layer is still the one it
    // started from.
    if (liveLayer_.dragOwner() == drag_->family) {
        const PaintProject* p = project();
        const PaintLayer* layer = p ? p->layer(liveLayer_.activeDrawingLayerID()) : nullptr;
        if (!layer || !liveLayer_.startedFrom(*layer))
            return false;
    }
    return drag_->family->dragWorkStands();
}

std::optional<QPointF> CanvasView::rightButtonCanvasPoint(QPointF viewportPos, bool nearestWhenOutside) const
{
    const PaintProject* proj = project();
    if (!proj)
        return std::nullopt;
    const CanvasGeometry g = geometryAt();
    const double z = effectiveZoom();
    const QPointF l = interactivePoint(viewportPos);
    const QRectF canvas(selectionHandleGutter, selectionHandleGutter, proj->canvasWidth * z, proj->canvasHeight * z);
    if (canvas.contains(l) || nearestWhenOutside)
        return g.clampedCanvasPoint(l, z);
    return std::nullopt;
}

// --- the context -------------------------------------------------------------------------------

const ProjectStore& CanvasView::settings() const { return store_; }

PixelCache& CanvasView::pixels() const { return store_.pixels(); }

void CanvasView::changeProject(const QString& historyTitle, const QString& historySymbol,
                               const std::function<void(PaintProject&)>& change)
{
    const bool wasWriting = isWritingProject_;
    isWritingProject_ = true;
    writeProject([&](PaintProject& p) {
        if (change)
            change(p);
        p.lastModified = QDateTime::currentDateTimeUtc();
    });
    if (!historyTitle.isEmpty())
        store_.recordHistory(projectID_, historyTitle, historySymbol);
    isWritingProject_ = wasWriting;
}

void CanvasView::changeLayer(const QUuid& layerID, const std::function<void(PaintLayer&)>& change,
                             const QString& historyTitle, const QString& historySymbol)
{
    changeProject(historyTitle, historySymbol, [&](PaintProject& p) {
        if (PaintLayer* layer = p.layer(layerID))
            change(*layer);
    });
}

void CanvasView::writeShownLayer(const QUuid& layerID, const PngData& png, const QString& historyTitle,
                                 const QString& historySymbol)
{
    if (const PaintProject* p = project(); p && p->layer(layerID)) {
        shownProject_ = *p;
        shownProject_->layer(layerID)->bitmapPNGData = png;
    }
    isRepaintSpared_ = false;
    changeLayer(layerID, [&](PaintLayer& layer) { layer.bitmapPNGData = png; }, historyTitle, historySymbol);
    shownProject_.reset();
    // The live image is gone: whatever the write did not show as it was is drawn anew.
    if (!isRepaintSpared_)
        viewport()->update();
    isRepaintSpared_ = false;
}

void CanvasView::writeSelection(bool isCanvasSelected, const std::optional<PixelSelection>& selection)
{
    const PaintProject* p = project();
    if (!p || (p->isCanvasSelected == isCanvasSelected && p->pixelSelection == selection))
        return; // every write publishes the project: spare the observers a change of nothing
    // Without floating pixels, which are drawn where the selection is, a new selection changes
    // only the overlay: its outline and handles are repainted where they were and where they
    // are, not the whole canvas (a move writes one at every step of the pointer).
    const bool overlayOnly = !p->floatingSelection;
    const QRegion before = overlayOnly ? selectionOverlayDirtyRegion(true) : QRegion();
    const QPointF origin = canvasOriginInViewport();
    const bool wasOverlayOnly = std::exchange(isOverlayOnlyWrite_, overlayOnly);
    writeProject([&](PaintProject& project) {
        project.isCanvasSelected = isCanvasSelected;
        project.pixelSelection = selection;
    });
    isOverlayOnlyWrite_ = wasOverlayOnly;
    // A selection past the canvas's right or bottom edge widens the workspace, and a canvas
    // centred in the view moves with it, without a scroll: all of it is drawn at its new place.
    if (canvasOriginInViewport() != origin)
        viewport()->update();
    else if (overlayOnly)
        viewport()->update(before + selectionOverlayDirtyRegion(true));
}

void CanvasView::commitFloatingSelectionIfNeeded()
{
    const std::optional<int> index = projectIndex();
    if (!index || !store_.openProjects()[size_t(*index)].floatingSelection)
        return;
    // The store's merge announces the change; this view is the one making it.
    const bool wasWriting = isWritingProject_;
    isWritingProject_ = true;
    // No step of its own: the step the drag records holds the merge, or, should it record none,
    // the merge is recorded by itself when the drag ends.
    if (store_.commitFloatingSelectionIfNeeded(*index, false))
        mergeAwaitingStep_ = projectID_;
    isWritingProject_ = wasWriting;
}

void CanvasView::recordMergeAwaitingStep()
{
    if (const std::optional<QUuid> merged = std::exchange(mergeAwaitingStep_, std::nullopt))
        store_.recordFloatingMerge(*merged);
}

bool CanvasView::scrollDocument(QSizeF delta)
{
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    const QPointF o = scrollOrigin();
    const int x = std::clamp(int(std::lround(o.x() + delta.width())), h->minimum(), h->maximum());
    const int y = std::clamp(int(std::lround(o.y() + delta.height())), v->minimum(), v->maximum());
    if (x == h->value() && y == v->value())
        return false;
    h->setValue(x);
    v->setValue(y);
    return true;
}

void CanvasView::clearSelection()
{
    // Written only when there is a selection, so a stroke does not publish the project at
    // every step.
    const PaintProject* p = project();
    if (!p || !(p->isCanvasSelected || p->pixelSelection))
        return;
    writeProject([](PaintProject& project) {
        project.isCanvasSelected = false;
        project.pixelSelection.reset();
    });
}

void CanvasView::pickPrimaryColor(const ColorValue& color) { store_.setPrimaryColor(color); }

void CanvasView::setZoomScale(double zoom) { store_.setZoomScale(zoom); }

void CanvasView::showFailure(const QString& message) { store_.setStatusMessage(message, StatusKind::failure); }

void CanvasView::setScrollOrigin(QPointF origin)
{
    horizontalScrollBar()->setValue(int(std::lround(origin.x())));
    verticalScrollBar()->setValue(int(std::lround(origin.y())));
}

void CanvasView::requestRepaint() { viewport()->update(); }

void CanvasView::draftsChanged() { placeDraftOverlays(); }

void CanvasView::returnKeyboardFocus()
{
    if (hasAppeared_)
        viewport()->setFocus(Qt::OtherFocusReason);
}
