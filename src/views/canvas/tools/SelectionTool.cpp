// Making selections with the rectangle, ellipse and lasso tools, and the routing of every
// selection-tool drag: which drag goes where, and how it ends.
#include "views/canvas/tools/SelectionTool.h"

#include "raster/LayerRasterService.h"
#include "stores/ProjectStore.h"
#include "views/canvas/tools/CanvasToolContext.h"

#include <algorithm>
#include <cmath>

SelectionTool::SelectionTool(CanvasToolContext& context)
    : context_(context)
    , dropEdit_(context.pixels())
{
    // Single shot: one start gives one call of runSelectionAutoPan, so continued panning needs the
    // timer started again.
    selectionAutoPanTimer_.setSingleShot(true);
    selectionAutoPanTimer_.setInterval(selectionAutoPanFrameInterval);
    connect(&selectionAutoPanTimer_, &QTimer::timeout, this, &SelectionTool::runSelectionAutoPan);
    connect(&context_.settings(), &ProjectStore::magicWandMatchPercentageChanged, this,
            &SelectionTool::refreshMagicWandSelectionForMatchChange);
}

// --- the drag ---------------------------------------------------------------------------------

void SelectionTool::press(const CanvasToolEvent& event)
{
    // The tool is fixed for the whole drag; the later steps route by dragTool_, not by the tool of
    // their own event.
    dragTool_ = event.tool;
    selectionDragStart_.reset();
    selectionDragLocation_.reset();
    move(event);
}

// Both paths keep their start in selectionDragStart_, one in workspace and the other in
// interactive-view coordinates, so a drag has to stay on the path it began on.
void SelectionTool::move(const CanvasToolEvent& event)
{
    if (event.onWorkspace)
        workspaceDrag(event.workspace, false);
    else
        interactiveDrag(event.local);
}

void SelectionTool::release(const CanvasToolEvent& event)
{
    if (event.onWorkspace)
        workspaceDrag(event.workspace, true);
    else
        endInteractiveDrag(event.local);
    selectionDragStart_.reset();
    selectionDragLocation_.reset();
    selectionPointerViewportPos_.reset();
}

void SelectionTool::workspaceDrag(QPointF workspace, bool ended)
{
    const std::optional<QPointF> previous = selectionDragLocation_;
    if (!selectionDragStart_)
        selectionDragStart_ = workspace;
    selectionDragLocation_ = workspace;
    selectionPointerViewportPos_ = workspace - context_.scrollOrigin();
    const SelectionDragValue value{*selectionDragStart_, workspace};
    // A repeated location is skipped, so a release where the last move ended does not build the
    // mask again. On the first step previous is empty, which differs from any point, so the region
    // is begun.
    if (previous != workspace && (createsSelectionRegion(dragTool_) || isCreatingSelection())) {
        const CanvasGeometry g = context_.geometry();
        const double z = context_.zoom();
        magicWandSeed_.reset();
        if (!isCreatingSelection()) {
            // Points stay unclamped here, so a drag may start beside the canvas; selectionRect
            // cuts the result. A rectangle from (-20, 10) to (30, 40) becomes x 0 to 30, y 10 to
            // 40.
            const QPointF s = g.unclampedCanvasPointFromWorkspace(value.startLocation, z);
            beginSelectionCreation(CanvasPoint{s.x(), s.y()}, context_.modifiers());
        }
        const QPointF p = g.unclampedCanvasPointFromWorkspace(workspace, z);
        updateSelectionCreation(CanvasPoint{p.x(), p.y()}, context_.modifiers());
        updateSelectionAutoPan(workspace);
    }
    if (!ended)
        return;
    stopSelectionAutoPan();
    const QPointF t = value.translation();
    finishSelectionGesture(std::hypot(t.x(), t.y()));
}

void SelectionTool::interactiveDrag(QPointF local)
{
    if (!selectionDragStart_)
        selectionDragStart_ = local;
    selectionDragLocation_ = local;
    updateSelectionGesture(SelectionDragValue{*selectionDragStart_, local});
}

void SelectionTool::endInteractiveDrag(QPointF local)
{
    // The release may come at a place the last move did not report.
    if (selectionDragLocation_ != local)
        interactiveDrag(local);
    // Without a recorded start the distance is 0.
    const QPointF t = local - selectionDragStart_.value_or(local);
    finishSelectionGesture(std::hypot(t.x(), t.y()));
}

// One change of a selection-tool drag on the canvas image (interactive-view coordinates).
void SelectionTool::updateSelectionGesture(const SelectionDragValue& v)
{
    // The order of the tests matters: a region or transform already under way is continued before
    // anything is decided from the start point, so what the first step chose holds for the rest of
    // the drag.
    const PaintTool tool = dragTool_;
    const CanvasGeometry g = context_.geometry();
    const double z = context_.zoom();
    const Qt::KeyboardModifiers flags = context_.modifiers();
    auto clamped = [&](QPointF p) {
        const QPointF c = g.clampedCanvasPoint(p, z);
        return CanvasPoint{c.x(), c.y()};
    };
    if (tool == PaintTool::magicWand) {
        selectMagicWandArea(clamped(v.location));
        return;
    }
    if (isCreatingSelection()) {
        updateSelectionCreation(clamped(v.location), flags);
        return;
    }
    // Once a mode is set, the start point is not tested against the selection again, which by now
    // may have moved away from it.
    if (tool == PaintTool::moveSelectedPixels && selectionDragMode_) {
        transformSelectedPixels(v, flags);
        return;
    }
    if (tool == PaintTool::moveSelection && selectionDragMode_) {
        transformSelectionOutline(v, flags);
        return;
    }
    if (tool == PaintTool::moveSelectedPixels) {
        const std::optional<PixelSelection> selection = currentSelection();
        if (!selection) {
            // With nothing selected, a drag that starts on the canvas selects all of it and moves
            // that; one that starts outside does nothing.
            if (isCanvasLocation(v.startLocation)) {
                selectFullCanvasForMove();
                transformSelectedPixels(v, flags);
            }
            return;
        }
        // The start may be off the canvas if it hits the selection, and anywhere on the canvas
        // otherwise.
        if (selectionDragMode(v.startLocation, *selection) || isCanvasLocation(v.startLocation))
            transformSelectedPixels(v, flags);
        return;
    }
    if (tool == PaintTool::moveSelection) {
        const std::optional<PixelSelection> selection = currentSelection();
        // Stricter than the pixel move above: the drag has to start on the selection itself, and
        // without a selection nothing happens.
        if (selection && selectionDragMode(v.startLocation, *selection))
            transformSelectionOutline(v, flags);
        return;
    }
    if (createsSelectionRegion(tool)) {
        magicWandSeed_.reset();
        beginSelectionCreation(clamped(v.startLocation), flags);
        updateSelectionCreation(clamped(v.location), flags);
    }
}

// --- writing the selection ------------------------------------------------------------------

std::optional<PixelSelection> SelectionTool::currentSelection() const
{
    const PaintProject* p = context_.project();
    return p ? context_.settings().activeSelection(*p) : std::nullopt;
}

// With no base this writes an empty selection, which is how a replacing drag clears the old one;
// with a base it puts that selection back.
void SelectionTool::writeSelectionBase()
{
    context_.writeSelection(selectionCombineBase_.has_value(), selectionCombineBase_);
}

// --- creation ---------------------------------------------------------------------------------

void SelectionTool::beginSelectionCreation(CanvasPoint p, Qt::KeyboardModifiers flags)
{
    // Floating pixels are merged first; that also ends the selection they were shown in.
    context_.commitFloatingSelection();
    std::optional<SelectionCombineOperation> operation;
    // Alt is tested first, so with Alt and Ctrl both held the drag subtracts.
    if (flags.testFlag(Qt::AltModifier))
        operation = SelectionCombineOperation::subtract;
    else if (flags.testFlag(Qt::ControlModifier))
        operation = SelectionCombineOperation::add;
    // Read after the commit above, so the base is the selection as the merge left it. It may be
    // empty even when an operation is set; selectionAfterCombining handles that case.
    const PaintProject* proj = context_.project();
    selectionCombineBase_.reset();
    if (operation && proj)
        selectionCombineBase_ = proj->pixelSelection;
    resetSelectionTransform();
    selectionCreationStartPoint_ = p;
    currentSelectionCreationPoint_ = p;
    selectionCreationPath_ = {p};
    selectionCombineOperation_ = operation;
    didCreateSelection_ = false;
    // A replacing drag clears the selection at once; a combining one keeps it showing.
    writeSelectionBase();
}

// The combine operation was fixed when the region began. The modifiers passed here only reach
// selectionRect, where Shift can be pressed or let go in mid-drag.
void SelectionTool::updateSelectionCreation(CanvasPoint p, Qt::KeyboardModifiers flags)
{
    if (!selectionCreationStartPoint_)
        return;
    currentSelectionCreationPoint_ = p;
    const PaintTool tool = dragTool_;
    // back() is valid because beginSelectionCreation puts the start point in the path.
    if (tool == PaintTool::lassoSelect && !(selectionCreationPath_.back() == p))
        selectionCreationPath_.push_back(p);
    const QRectF r = selectionRect(*selectionCreationStartPoint_, p, flags);
    // A drag pulled back to less than a pixel undoes what its earlier steps showed, and clearing
    // didCreateSelection_ keeps finishSelectionCreation from recording it.
    if (r.width() < 1 || r.height() < 1) {
        writeSelectionBase();
        didCreateSelection_ = false;
        return;
    }
    // Stays empty for a rectangle, which its bounds describe fully.
    std::optional<PngData> mask;
    if (tool == PaintTool::lassoSelect)
        mask = LayerRasterService::lassoSelectionMask(context_.pixels(), selectionCreationPath_, r);
    else if (tool == PaintTool::ellipseSelect)
        mask = LayerRasterService::ellipseSelectionMask(context_.pixels(), r.width(), r.height());
    const PixelSelection candidate{r.x(), r.y(), r.width(), r.height(), mask};
    const std::optional<PixelSelection> result = selectionAfterCombining(candidate);
    context_.writeSelection(result.has_value(), result);
    // Set even when combining left no selection: removing everything is a change to record as
    // well.
    didCreateSelection_ = true;
}

// With Shift the longer side sets a square, shortened to the room left on the canvas. On a 100 x
// 80 canvas, start (70, 60) and pointer (95, 65) ask for side 25; the room is 30 across and 20
// down, so the side is 20 and the end point (90, 80).
CanvasPoint SelectionTool::selectionCreationEndPoint(CanvasPoint s, CanvasPoint p, Qt::KeyboardModifiers flags) const
{
    const PaintProject* proj = context_.project();
    if (!flags.testFlag(Qt::ShiftModifier) || !proj)
        return p;
    double side = std::max(std::abs(p.x - s.x), std::abs(p.y - s.y));
    if (side == 0)
        return p;
    const double dirX = p.x < s.x ? -1 : 1;
    const double dirY = p.y < s.y ? -1 : 1;
    const double roomX = dirX < 0 ? s.x : proj->canvasWidth - s.x;
    const double roomY = dirY < 0 ? s.y : proj->canvasHeight - s.y;
    side = std::min({side, roomX, roomY});
    return CanvasPoint{s.x + side * dirX, s.y + side * dirY};
}

namespace {

// Whole pixels covering the span, clamped to the canvas.
QRectF wholePixelRect(double minX, double minY, double maxX, double maxY, double canvasWidth, double canvasHeight)
{
    // Rounds outwards: a span from 10.3 to 20.1 becomes 10 to 21, width 11. A span wholly off the
    // canvas gives size 0, not a negative one, and updateSelectionCreation then treats it as no
    // region.
    const double left = std::max(std::floor(minX), 0.0);
    const double top = std::max(std::floor(minY), 0.0);
    const double right = std::min(std::ceil(maxX), canvasWidth);
    const double bottom = std::min(std::ceil(maxY), canvasHeight);
    return QRectF(left, top, std::max(right - left, 0.0), std::max(bottom - top, 0.0));
}

}

QRectF SelectionTool::selectionRect(CanvasPoint s, CanvasPoint p, Qt::KeyboardModifiers flags) const
{
    // The lasso goes by its whole path, so the start point, the pointer and Shift have no effect
    // on its bounds.
    if (dragTool_ == PaintTool::lassoSelect)
        return lassoSelectionRect();
    const PaintProject* proj = context_.project();
    if (!proj)
        return {};
    const CanvasPoint e = selectionCreationEndPoint(s, p, flags);
    // The end point may lie left of or above the start, so the corners are sorted first.
    return wholePixelRect(std::min(s.x, e.x), std::min(s.y, e.y), std::max(s.x, e.x), std::max(s.y, e.y),
                          proj->canvasWidth, proj->canvasHeight);
}

QRectF SelectionTool::lassoSelectionRect() const
{
    const PaintProject* proj = context_.project();
    if (selectionCreationPath_.empty() || !proj)
        return {};
    const CanvasPointBounds b = pointBounds(selectionCreationPath_);
    return wholePixelRect(b.minX, b.minY, b.maxX, b.maxY, proj->canvasWidth, proj->canvasHeight);
}

// Without an operation the candidate replaces the selection. With an operation but no base, adding
// gives the candidate and subtracting gives nothing, since there is nothing to take from.
std::optional<PixelSelection> SelectionTool::selectionAfterCombining(const PixelSelection& candidate) const
{
    if (!selectionCombineOperation_)
        return candidate;
    if (selectionCombineBase_)
        return LayerRasterService::combinedSelection(context_.pixels(), *selectionCombineBase_, candidate,
                                                     *selectionCombineOperation_);
    if (*selectionCombineOperation_ == SelectionCombineOperation::add)
        return candidate;
    return std::nullopt;
}

// dragDistance is empty when the drag was interrupted or its length does not matter; such a drag
// never counts as a click, however short.
void SelectionTool::finishSelectionCreation(std::optional<double> dragDistance)
{
    const bool isClick = createsSelectionRegion(dragTool_) && dragDistance
        && *dragDistance < selectionClickDistanceThreshold;
    // Tested before didCreateSelection_, because a very short drag may already have made a small
    // region. The base replaces it, so a click without modifiers deselects.
    if (isClick) {
        writeSelectionBase();
    } else if (didCreateSelection_) {
        const PaintProject* proj = context_.project();
        if (proj && !proj->pixelSelection)
            context_.writeSelection(false, std::nullopt);
        // Called after the selection has been written, and only in this branch: a click or an
        // empty drag does not reach changeProject.
        context_.changeProject(QStringLiteral("Select"), QStringLiteral("selection.pin.in.out"));
    } else {
        const bool keepsBase = selectionCombineOperation_.has_value();
        context_.writeSelection(keepsBase && selectionCombineBase_.has_value(),
                       keepsBase ? selectionCombineBase_ : std::nullopt);
    }
    // Has to come last, since the branches above still read the base and the operation.
    resetSelectionCreation();
}

void SelectionTool::resetSelectionCreation()
{
    selectionCreationStartPoint_.reset();
    currentSelectionCreationPoint_.reset();
    selectionCreationPath_.clear();
    selectionCombineBase_.reset();
    selectionCombineOperation_.reset();
    didCreateSelection_ = false;
}

void SelectionTool::finishSelectionGesture(std::optional<double> dragDistance)
{
    if (isCreatingSelection())
        finishSelectionCreation(dragDistance);
    else if (dragTool_ == PaintTool::magicWand && didCreateSelection_)
        finishSelectionCreation(dragDistance); // a wand pick is never a click
    else
        finishSelectionTransform();
}

// --- changes from outside -------------------------------------------------------------------------

bool SelectionTool::dragWorkStands() const
{
    // No source layer is recorded, so there are no stored bytes that an outside change could have
    // made stale.
    if (activeSelectionLayerID_.isNull())
        return true;
    const PaintProject* p = context_.project();
    const PaintLayer* layer = p ? p->layer(activeSelectionLayerID_) : nullptr;
    // A layer that was deleted, or whose bytes differ from those recorded for the drag, makes the
    // work invalid.
    return layer && layer->bitmapPNGData == selectionSourcePNG_;
}

bool SelectionTool::interruptDrag(bool commit)
{
    // Worked out first, because the branches below clear the state it reads. A press that has
    // begun neither a region nor a transform counts too, through selectionDragStart_.
    const bool hadWork = isCreatingSelection() || selectionDragMode_.has_value() || selectionDragStart_.has_value();
    stopSelectionAutoPan();
    if (isCreatingSelection()) {
        // Without a distance the region is kept even if the pointer has hardly moved.
        if (commit)
            finishSelectionCreation(std::nullopt);
        else
            resetSelectionCreation();
    } else if (selectionDragMode_) {
        if (commit) {
            finishSelectionTransform();
        } else {
            // Put the outline back where the pixels still are.
            const std::optional<PixelSelection> start = selectionStartRect_;
            // This and the start outline are copied before resetSelectionTransform, which ends the
            // state they come from. The outline is written back only if a source layer was
            // recorded and the project still has a selection.
            const bool movedPixels = !activeSelectionLayerID_.isNull();
            resetSelectionTransform();
            const PaintProject* p = context_.project();
            if (movedPixels && start && p && p->pixelSelection)
                context_.writeSelection(true, start);
        }
    } else if (commit && dragTool_ == PaintTool::magicWand && didCreateSelection_) {
        finishSelectionCreation(std::nullopt);
    }
    // Cleared on each path, so a pick that was not committed cannot be recorded by a later
    // finishSelectionGesture.
    didCreateSelection_ = false;
    return hadWork;
}
