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
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <initializer_list>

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

CanvasToolEvent CanvasView::toolEvent(QPointF local, Qt::KeyboardModifiers modifiers) const
{
    const QPointF viewportPos = lastPointerViewportPos_.value_or(leftDragStartPos_);
    const CanvasGeometry g = geometryAt();
    const double z = effectiveZoom();
    // The eraser's ring follows the pointer beyond the canvas.
    const QPointF canvasPoint = store_.selectedTool() == PaintTool::eraser ? g.unclampedCanvasPoint(local, z)
                                                                          : g.clampedCanvasPoint(local, z);
    return CanvasToolEvent{local, workspacePoint(viewportPos), viewportPos - leftDragStartPos_, modifiers, canvasPoint};
}

CanvasToolEvent CanvasView::rightButtonEvent(QPointF canvasPoint, Qt::KeyboardModifiers modifiers) const
{
    const QPointF viewportPos = lastPointerViewportPos_.value_or(QPointF());
    return CanvasToolEvent{interactivePoint(viewportPos), workspacePoint(viewportPos), {}, modifiers, canvasPoint,
                           Qt::RightButton};
}

// --- drags ---------------------------------------------------------------------------------------

void CanvasView::dragChanged(QPointF local, Qt::KeyboardModifiers modifiers, bool isPress)
{
    const PaintTool tool = store_.selectedTool();
    const CanvasToolEvent event = toolEvent(local, modifiers);
    setHovered(event.canvasPoint);
    // A selection drag stays the selection tools' whatever tool is chosen during it.
    if (selectionTool_->routesDrag(tool)) {
        selectionTool_->interactiveDrag(local);
        return;
    }
    CanvasTool* family = toolFor(tool);
    if (!family || dragAbandoned_)
        return;
    if (isPress)
        family->press(event);
    else
        family->move(event);
}

void CanvasView::dragEnded(QPointF local, Qt::KeyboardModifiers modifiers)
{
    const CanvasToolEvent event = toolEvent(local, modifiers);
    setHovered(event.canvasPoint);
    if (selectionTool_->isDragging()) {
        selectionTool_->endInteractiveDrag(local);
        return;
    }
    if (CanvasTool* family = toolFor(store_.selectedTool()); family && !dragAbandoned_)
        family->release(event);
}

// The eraser, gradient and region selections take drags across the whole workspace; the
// release's point counts for them.
void CanvasView::workspaceDragChanged(QPointF workspace, bool isPress, bool ended, Qt::KeyboardModifiers modifiers)
{
    const PaintTool tool = store_.selectedTool();
    if (selectionTool_->routesDrag(tool)) {
        selectionTool_->workspaceDrag(workspace, ended);
        return;
    }
    CanvasTool* family = toolFor(tool);
    if (!family || !usesWorkspaceLayer())
        return;
    CanvasToolEvent event = toolEvent(interactivePoint(workspace - scrollOrigin()), modifiers);
    event.canvasPoint = geometryAt().unclampedCanvasPointFromWorkspace(workspace, effectiveZoom());
    setHovered(event.canvasPoint);
    if (dragAbandoned_)
        return;
    if (isPress)
        family->press(event);
    else
        family->move(event);
    if (ended)
        family->release(event);
}

// A command is about to change the project (commit), or another project takes the view or a
// change from outside replaced what the work stood on (drop).
void CanvasView::endUnfinishedWork(bool commit)
{
    // An open draft holds the live edit between drags: it outlives changes from outside.
    CanvasTool* owner = liveLayer_.dragOwner();
    const bool wasDrawing = owner || isRightMouseDrawing_;
    if (owner) {
        if (commit)
            owner->commit();
        else
            owner->cancel();
    }
    if (wasDrawing && (isLeftDragging_ || isRightMouseDrawing_))
        dragAbandoned_ = true;
    isRightMouseDrawing_ = false;
    selectionTool_->endWork(commit);
}

// --- right button ------------------------------------------------------------------------------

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

// The painting families paint with the right button too, in the secondary colour.
bool CanvasView::handleRightButton(QMouseEvent* event)
{
    const QPointF pos = event->position();
    CanvasTool* family = toolFor(store_.selectedTool());
    if (family && !family->takesSecondaryButton())
        family = nullptr;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        if (!family || isLeftDragging_)
            return false;
        const std::optional<QPointF> c = rightButtonCanvasPoint(pos, false);
        if (!c)
            return false;
        setHovered(*c);
        isRightMouseDrawing_ = true;
        dragAbandoned_ = false;
        family->press(rightButtonEvent(*c, event->modifiers()));
        return true;
    }
    case QEvent::MouseMove: {
        if (!isRightMouseDrawing_)
            return false;
        const std::optional<QPointF> c = rightButtonCanvasPoint(pos, false);
        if (!c)
            return false;
        setHovered(*c);
        if (family)
            family->move(rightButtonEvent(*c, event->modifiers()));
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (!isRightMouseDrawing_) {
            dragAbandoned_ = false;
            return false;
        }
        // Released beyond the canvas: the stroke ends at the nearest canvas point instead of
        // staying open until some later release.
        const std::optional<QPointF> c = rightButtonCanvasPoint(pos, true);
        if (c) {
            setHovered(*c);
            if (family)
                family->move(rightButtonEvent(*c, event->modifiers()));
        }
        if (family)
            family->release(rightButtonEvent(c.value_or(QPointF()), event->modifiers()));
        isRightMouseDrawing_ = false;
        return true;
    }
    default:
        return false;
    }
}

// --- the context -------------------------------------------------------------------------------

const ProjectStore& CanvasView::settings() const { return store_; }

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

void CanvasView::writeSelection(bool isCanvasSelected, const std::optional<PixelSelection>& selection)
{
    const PaintProject* p = project();
    if (!p || (p->isCanvasSelected == isCanvasSelected && p->pixelSelection == selection))
        return; // every write publishes the project: spare the observers a change of nothing
    writeProject([&](PaintProject& project) {
        project.isCanvasSelected = isCanvasSelected;
        project.pixelSelection = selection;
    });
}

void CanvasView::commitFloatingSelectionIfNeeded()
{
    const std::optional<int> index = projectIndex();
    if (!index || !store_.openProjects()[size_t(*index)].floatingSelection)
        return;
    // The store's merge announces the change; this view is the one making it.
    const bool wasWriting = isWritingProject_;
    isWritingProject_ = true;
    store_.commitFloatingSelectionIfNeeded(*index, false);
    isWritingProject_ = wasWriting;
}

bool CanvasView::scrollBy(QSizeF delta)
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

void CanvasView::abandonDrag()
{
    if (isLeftDragging_)
        dragAbandoned_ = true;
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

void CanvasView::setPrimaryColor(const ColorValue& color) { store_.setPrimaryColor(color); }

void CanvasView::setZoomScale(double zoom) { store_.setZoomScale(zoom); }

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
