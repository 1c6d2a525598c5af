/*
 * Turns pointer drags into pixels on the selected layer. Drag events go to the selection gesture,
 * to a tool family, or to rasterizeDrawing, which paints into a live image made from the layer at
 * the drag's first step. Strokes add segments to that image, endpoint tools redraw a preview over
 * an untouched base, and the bucket fills once. finishRasterDrawing encodes the image into the
 * layer and records one history step; resetRasterDrawing drops it. The right button takes the same
 * path with the secondary colour.
 */
#include "views/canvas/CanvasView.h"

#include "models/codecs/PngCodec.h"
#include "raster/LayerRasterService.h"
#include "stores/ProjectStore.h"
#include "views/canvas/tools/CanvasTool.h"

#include <QDateTime>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <limits>

namespace {

// In canvas pixels; moves shorter than this add no segment to a stroke.
constexpr double minimumPointSpacing = 0.25;
// The cosine of a right angle comes out near 6e-17 rather than 0, so a direction part this small
// counts as none instead of being divided by.
constexpr double directionEpsilon = 0.000001;

// The pointer goes into the project's own layer vector, so it is good only until that vector
// changes. Null when no layer has the id.
const PaintLayer* layerWithID(const PaintProject& project, const QUuid& id)
{
    for (const PaintLayer& layer : project.layers) {
        if (layer.id == id)
            return &layer;
    }
    return nullptr;
}

bool paintsRaster(PaintTool tool)
{
    return drawsContinuousStroke(tool) || drawsFromEndpoints(tool) || tool == PaintTool::paintBucket;
}

// Canvas pixels that a stroke through the points can touch.
QRectF strokeBounds(const std::vector<CanvasPoint>& points, double lineWidth)
{
    // Needs at least one point, since front() on an empty vector is undefined.
    double minX = points.front().x, maxX = minX, minY = points.front().y, maxY = minY;
    for (const CanvasPoint& p : points) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    // Half the width plus 2 pixels of slack, with widths below 1 counted as 1. A stroke of width
    // 10 from (10, 10) to (20, 10) gets r = 7 and the bounds (3, 3) to (27, 17).
    const double r = std::max(lineWidth, 1.0) / 2 + 2;
    return QRectF(QPointF(minX - r, minY - r), QPointF(maxX + r, maxY + r));
}

}

// --- drag dispatch --------------------------------------------------------------------------

void CanvasView::dragChanged(QPointF local, Qt::KeyboardModifiers modifiers, bool isPress)
{
    const PaintTool tool = store_.selectedTool();
    const CanvasGeometry g = geometryAt();
    const double z = effectiveZoom();
    setHovered(tool == PaintTool::eraser ? g.unclampedCanvasPoint(local, z) : g.clampedCanvasPoint(local, z));
    // The order matters: a selection gesture takes the event before any family, and a family
    // before the painting below.
    if (routesToSelectionGesture(tool)) {
        updateSelectionGesture(local);
        return;
    }
    if (CanvasTool* family = toolFor(tool)) {
        const CanvasToolEvent event = toolEvent(local, modifiers);
        if (isPress)
            family->press(event);
        else
            family->move(event);
        return;
    }
    // After endUnfinishedWork has abandoned a drag, the moves still coming from the held button
    // must not start a new stroke.
    if (!paintsRaster(tool) || dragAbandoned_)
        return;
    // Fixed at the drag's first painted event, so a colour chosen while the button is held does
    // not change the stroke halfway. resetRasterDrawing clears it for the next drag.
    if (!activeDrawingColor_)
        activeDrawingColor_ = store_.primaryColor();
    rasterizeDrawing(tool == PaintTool::eraser ? g.unclampedCanvasPoint(local, z) : g.clampedCanvasPoint(local, z),
                     modifiers);
}

void CanvasView::dragEnded(QPointF local, QPointF, Qt::KeyboardModifiers modifiers)
{
    const PaintTool tool = store_.selectedTool();
    const CanvasGeometry g = geometryAt();
    const double z = effectiveZoom();
    setHovered(tool == PaintTool::eraser ? g.unclampedCanvasPoint(local, z) : g.clampedCanvasPoint(local, z));
    // Asks whether a gesture is running, not what the tool would route to, so a gesture that was
    // begun gets its end. A painting drag draws no point here; it is only finished.
    if (isSelectionDrag_) {
        endSelectionGesture(local);
        return;
    }
    if (CanvasTool* family = toolFor(tool)) {
        family->release(toolEvent(local, modifiers));
    } else if (paintsRaster(tool) && !dragAbandoned_) {
        finishRasterDrawing();
    }
}

void CanvasView::workspaceDragChanged(QPointF workspace, bool ended, Qt::KeyboardModifiers modifiers)
{
    const PaintTool tool = store_.selectedTool();
    if (routesToSelectionGesture(tool)) {
        selectionWorkspaceDrag(workspace, ended);
        return;
    }
    // Of the painting tools, only these two go on beyond the canvas image, which is why the point
    // is left unclamped.
    if (tool != PaintTool::eraser && tool != PaintTool::gradient)
        return;
    const QPointF p = geometryAt().unclampedCanvasPointFromWorkspace(workspace, effectiveZoom());
    setHovered(p);
    if (dragAbandoned_)
        return;
    if (!activeDrawingColor_)
        activeDrawingColor_ = store_.primaryColor();
    // The point is drawn before the drag is finished, so the release position belongs to the
    // stroke.
    rasterizeDrawing(p, modifiers);
    if (ended)
        finishRasterDrawing();
}

// --- one step ----------------------------------------------------------------------------------

void CanvasView::rasterizeDrawing(QPointF p, Qt::KeyboardModifiers modifiers)
{
    const PaintTool tool = store_.selectedTool();
    // The next Shapes drag, even a plain click, commits the open draft first.
    if (tool == PaintTool::shapes && activeShapeDraft_)
        commitActiveShape();
    commitFloatingSelectionIfNeeded();
    if (tool != PaintTool::paintBucket)
        paintBucketSeed_.reset();
    // Fetched after the commits above, which may write the project; a layer pointer taken earlier
    // could be stale.
    const PaintProject* proj = project();
    const PaintLayer* layer = proj ? layerWithID(*proj, proj->selectedLayerID) : nullptr;
    if (!layer || !layer->isVisible || layer->isLocked) {
        resetRasterDrawing();
        return;
    }
    const double w = proj->canvasWidth;
    const double h = proj->canvasHeight;
    // A null id marks the drag's first step. The layer's id, its original bytes and its rendered
    // pixels are taken together here, and later steps build on them until the reset.
    if (activeDrawingLayerID_.isNull()) {
        activeDrawingLayerID_ = layer->id;
        drawingSourcePNG_ = layer->bitmapPNGData;
        liveDrawingImage_ = LayerRasterService::renderLayer(*layer, w, h);
        // Only the endpoint tools go back to the untouched layer; keeping a second reference
        // for the others would copy the whole canvas at their first dab.
        if (drawsFromEndpoints(tool))
            drawingBaseImage_ = liveDrawingImage_.copy();
        lastEndpointDirty_ = QRectF();
    }
    // Another layer was selected during the drag: the point is dropped, because the live image
    // belongs to the layer the drag began on.
    if (activeDrawingLayerID_ != layer->id)
        return;
    if (tool == PaintTool::paintBucket) {
        // One fill per drag, at its first point.
        if (!didRasterizeDrawing_)
            fillBucket(p, int(layer - proj->layers.data()));
        return;
    }
    if (drawsFromEndpoints(tool)) {
        // The start stays at the drag's first point while the current point follows the pointer;
        // the preview is drawn anew between the two.
        currentDrawingPoint_ = p;
        if (!drawingStartPoint_)
            drawingStartPoint_ = p;
        renderEndpointDrawingPreview(modifiers);
        return;
    }
    if (drawsContinuousStroke(tool)) {
        // The first point alone makes a dab; later ones draw a segment from the last drawn point.
        // A move from (10, 10) to (10.2, 10.1) covers about 0.22 and is skipped without moving the
        // last point, so slow movement adds up: at (10.3, 10.1) the distance is about 0.32 and the
        // segment is drawn from (10, 10).
        std::vector<CanvasPoint> points;
        if (!lastRasterPoint_) {
            points = {CanvasPoint{p.x(), p.y()}};
        } else {
            if (std::hypot(p.x() - lastRasterPoint_->x(), p.y() - lastRasterPoint_->y()) < minimumPointSpacing)
                return;
            points = {CanvasPoint{lastRasterPoint_->x(), lastRasterPoint_->y()}, CanvasPoint{p.x(), p.y()}};
        }
        drawLiveStroke(points);
        lastRasterPoint_ = p;
    }
}

void CanvasView::drawLiveStroke(const std::vector<CanvasPoint>& points)
{
    // Shared by strokes and endpoint previews: the settings are read from the store at each call,
    // so a change of size or hardness shows from the next segment on.
    const PaintProject* proj = project();
    if (liveDrawingImage_.isNull() || !proj)
        return;
    const PaintTool tool = store_.selectedTool();
    PaintStroke stroke;
    stroke.id = QUuid::createUuid();
    stroke.tool = tool;
    stroke.color = tool == PaintTool::eraser ? ColorValue{1, 1, 1, 1}
                                             : activeDrawingColor_.value_or(store_.primaryColor());
    // For shapes the right button swaps the pair: handleRightButton has already made the secondary
    // colour the active one, so the primary takes the second place.
    if (tool == PaintTool::gradient)
        stroke.secondaryColor = store_.secondaryColor();
    else if (tool == PaintTool::shapes)
        stroke.secondaryColor = isRightMouseDrawing_ ? store_.primaryColor() : store_.secondaryColor();
    stroke.lineWidth = tool == PaintTool::shapes ? store_.shapeOutlineWidth() : store_.brushSize();
    if (usesHardnessControl(tool))
        stroke.hardness = store_.pencilHardness();
    stroke.points = points;
    if (tool == PaintTool::shapes) {
        stroke.shape = store_.selectedShape();
        stroke.shapeDrawingMode = store_.shapeDrawingMode();
    }
    LayerRasterService::drawStroke(stroke, liveDrawingImage_, proj->canvasWidth, proj->canvasHeight);
    liveDrawingRevision_ += 1;
    didRasterizeDrawing_ = true;

    // A gradient is taken to touch the whole canvas, not just the strip between its endpoints.
    const QRectF dirty = tool == PaintTool::gradient ? QRectF(0, 0, proj->canvasWidth, proj->canvasHeight)
                                                     : strokeBounds(points, stroke.lineWidth);
    // The previous preview's area is included because its pixels were just put back and must be
    // shown again, even where the new preview does not reach. For continuous strokes that
    // rectangle is empty and adds nothing.
    repaintCanvasRect(dirty.united(lastEndpointDirty_));
    if (drawsFromEndpoints(tool))
        lastEndpointDirty_ = dirty;

    // Painting is not limited to a selection: it clears it (written only when there is one,
    // so a stroke does not publish the project at every step).
    if (proj->isCanvasSelected || proj->pixelSelection) {
        writeProject([](PaintProject& p) {
            p.isCanvasSelected = false;
            p.pixelSelection.reset();
        });
    }
}

void CanvasView::renderEndpointDrawingPreview(Qt::KeyboardModifiers modifiers)
{
    const PaintProject* proj = project();
    if (!proj || !drawsFromEndpoints(store_.selectedTool()) || drawingBaseImage_.isNull() || !drawingStartPoint_
        || !currentDrawingPoint_)
        return;
    // Put back what the previous preview covered instead of copying the whole canvas.
    if (!liveDrawingImage_.isNull() && !lastEndpointDirty_.isEmpty()
        && !(lastEndpointDirty_.contains(QRectF(0, 0, proj->canvasWidth, proj->canvasHeight)))) {
        // Rounded outwards, so pixels the preview covered only in part are restored too, and cut
        // to the image.
        const QRect r = lastEndpointDirty_.toAlignedRect() & liveDrawingImage_.rect();
        QPainter painter(&liveDrawingImage_);
        // Source mode replaces pixels together with their alpha. The default mode would let the
        // old preview show through wherever the base is transparent.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(r.topLeft(), drawingBaseImage_, r);
    } else {
        // Taken for the drag's first preview and after one that covered the whole canvas, where
        // restoring a part would save nothing. The deep copy keeps the base untouched by the
        // drawing that follows.
        liveDrawingImage_ = drawingBaseImage_.copy();
    }
    const QPointF e = endpointDrawingPoint(*drawingStartPoint_, *currentDrawingPoint_, modifiers);
    drawLiveStroke({CanvasPoint{drawingStartPoint_->x(), drawingStartPoint_->y()}, CanvasPoint{e.x(), e.y()}});
}

QPointF CanvasView::endpointDrawingPoint(QPointF start, QPointF current, Qt::KeyboardModifiers modifiers) const
{
    const PaintProject* proj = project();
    if (!proj)
        return current;
    return endpointDrawingPoint(store_.selectedTool(), start, current, modifiers.testFlag(Qt::ShiftModifier),
                                proj->canvasWidth, proj->canvasHeight);
}

// Where a drag's end lands with Shift held: on the nearest 45-degree direction or on the corner of
// a square, shortened to fit the canvas. Without Shift, or for a tool with neither rule, the point
// comes back unchanged.
QPointF CanvasView::endpointDrawingPoint(PaintTool tool, QPointF s, QPointF c, bool shift, double w, double h)
{
    if (!shift)
        return c;
    const double dx = c.x() - s.x();
    const double dy = c.y() - s.y();
    if (snapsEndpointAngle(tool)) {
        const double len = std::hypot(dx, dy);
        if (!(len > 0))
            return c;
        // The angle in eighths of a turn, rounded. From (10, 10) to (20, 14) it is about 0.48, so
        // k = 0: the line goes level and keeps its length of about 10.77, ending near (20.77, 10)
        // if the canvas is wide enough.
        const double k = std::round(std::atan2(dy, dx) / (M_PI / 4));
        const double ux = std::cos(k * M_PI / 4);
        const double uy = std::sin(k * M_PI / 4);
        const double length = std::min(len, maximumEndpointLength(s, ux, uy, w, h));
        return {s.x() + length * ux, s.y() + length * uy};
    }
    if (constrainsEndpointAspectRatio(tool)) {
        // The longer side wins, then the room left in the drag's direction limits it. On a 100 by
        // 25 canvas, from (10, 10) to (40, 20): side 30, room 90 across and 15 down, so the end is
        // (25, 25). Both axes take the same length, which keeps the box square at an edge.
        const double side = std::max(std::abs(dx), std::abs(dy));
        if (!(side > 0))
            return c;
        const double sx = dx >= 0 ? 1 : -1;
        const double sy = dy >= 0 ? 1 : -1;
        const double roomX = dx >= 0 ? w - s.x() : s.x();
        const double roomY = dy >= 0 ? h - s.y() : s.y();
        const double length = std::min({side, roomX, roomY});
        return {s.x() + sx * length, s.y() + sy * length};
    }
    return c;
}

// How far one can go from s along the unit direction before meeting a canvas edge. From (90, 50)
// at 45 degrees down and right on a 100 by 100 canvas, the right edge is about 14.1 away and the
// bottom about 70.7, so 14.1 is returned. An axis the direction does not move along sets no limit.
double CanvasView::maximumEndpointLength(QPointF s, double ux, double uy, double w, double h)
{
    constexpr double greatest = std::numeric_limits<double>::max();
    // Keeps a quotient that overflowed to infinity at the largest finite double.
    auto limit = [&](double q) { return std::isnan(q) ? q : std::min(q, greatest); };
    double tx = greatest;
    if (ux > directionEpsilon)
        tx = limit((w - s.x()) / ux);
    else if (ux < -directionEpsilon)
        tx = limit((0 - s.x()) / ux);
    double ty = greatest;
    if (uy > directionEpsilon)
        ty = limit((h - s.y()) / uy);
    else if (uy < -directionEpsilon)
        ty = limit((0 - s.y()) / uy);
    const double t = std::min(tx, ty);
    // A negative distance means the start already lies past the edge it heads for. It becomes 0,
    // as NaN does, and the line shrinks to its start.
    return t >= 0 ? t : 0;
}

// --- the end of a drag ------------------------------------------------------------------------

void CanvasView::finishRasterDrawing()
{
    // A shape is not written at once like a stroke; its own finishing step takes over.
    if (store_.selectedTool() == PaintTool::shapes) {
        finishShapeDrawing();
        return;
    }
    const PaintProject* proj = project();
    // With nothing drawn, or with the layer gone from the project, the drag ends without a write
    // or a history step.
    if (!didRasterizeDrawing_ || !proj || liveDrawingImage_.isNull() || !layerWithID(*proj, activeDrawingLayerID_)) {
        resetRasterDrawing();
        return;
    }
    // Only the strips of rows the stroke touched are compressed again.
    const std::optional<PngData> png = PngCodec::encode(liveDrawingImage_, drawingSourcePNG_);
    if (!png) {
        // The layer keeps its pixels; the stroke is dropped rather than half written.
        resetRasterDrawing();
        return;
    }
    // Both are copied first: resetRasterDrawing clears the layer id, and the tool names the
    // history step at the end.
    const PaintTool tool = store_.selectedTool();
    const QUuid layerID = activeDrawingLayerID_;
    // The flag stays up through the write, the reset and the history step, then returns to its
    // earlier value, so an enclosing write that had set it keeps it.
    const bool wasWriting = isWritingProject_;
    isWritingProject_ = true;
    writeProject([&](PaintProject& p) {
        for (PaintLayer& layer : p.layers) {
            if (layer.id == layerID)
                layer.bitmapPNGData = *png;
        }
        p.lastModified = QDateTime::currentDateTimeUtc();
    });
    // After the write, so the live image goes only once the layer holds the new bytes.
    resetRasterDrawing();
    store_.recordHistory(projectID_, title(tool), symbolName(tool));
    isWritingProject_ = wasWriting;
}

// Ends the drag's state without writing anything, and drops an open shape draft along with it. A
// shape that is to be kept must be committed before this.
void CanvasView::resetRasterDrawing()
{
    // Asked before the image is cleared below, since it decides whether a repaint is needed.
    const bool hadImage = !liveDrawingImage_.isNull();
    drawingStartPoint_.reset();
    currentDrawingPoint_.reset();
    lastRasterPoint_.reset();
    activeDrawingLayerID_ = QUuid();
    drawingBaseImage_ = QImage();
    liveDrawingImage_ = QImage();
    drawingSourcePNG_.reset();
    lastEndpointDirty_ = QRectF();
    activeShapeDraft_.reset();
    shapeResizeStartRect_.reset();
    activeDrawingColor_.reset();
    liveDrawingRevision_ += 1;
    didRasterizeDrawing_ = false;
    // After the draft is cleared, so its widgets and the Escape key follow the new state.
    placeDraftOverlays();
    if (hadImage)
        viewport()->update();
}

// Closes a drag that something else interrupts: with commit, what was drawn is written as a
// finished step; without it, or when nothing was drawn, it is dropped.
void CanvasView::endUnfinishedWork(bool commit)
{
    // An open shape draft is no drag in progress: it outlives changes from outside.
    const bool strokeInProgress = isDrawing() && !activeShapeDraft_;
    // Worked out before the stroke is finished or reset, since both clear the state it is read
    // from.
    const bool wasDrawing = strokeInProgress || isRightMouseDrawing_;
    if (strokeInProgress) {
        if (commit && didRasterizeDrawing_)
            finishRasterDrawing();
        else
            resetRasterDrawing();
    }
    // The button is still down, so the rest of its events are to be ignored rather than begin a
    // second stroke.
    if (wasDrawing && (isLeftDragging_ || isRightMouseDrawing_))
        dragAbandoned_ = true;
    isRightMouseDrawing_ = false;
    endSelectionWork(commit);
}

// Pressing or letting go of Shift without moving the pointer sends no new point, so the preview is
// redrawn at the last one under the new modifiers.
void CanvasView::refreshEndpointPreviewForModifierChange(Qt::KeyboardModifiers modifiers)
{
    const PaintTool tool = store_.selectedTool();
    if (!(constrainsEndpointAspectRatio(tool) || snapsEndpointAngle(tool)))
        return;
    if (currentDrawingPoint_ && drawingStartPoint_ && !drawingBaseImage_.isNull() && isDrawing())
        renderEndpointDrawingPreview(modifiers);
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
    // The canvas image in interactive-view coordinates, inset by the handle gutter: a 100 by 50
    // canvas at zoom 2 is 200 by 100, starting one gutter in from each side.
    const QRectF canvas(selectionHandleGutter, selectionHandleGutter, proj->canvasWidth * z, proj->canvasHeight * z);
    if (canvas.contains(l) || nearestWhenOutside)
        return g.clampedCanvasPoint(l, z);
    return std::nullopt;
}

// Returns true when the event was used for painting. False leaves it to the caller, as for a tool
// that does not paint, a left drag under way or a press off the canvas.
bool CanvasView::handleRightButton(QMouseEvent* event)
{
    const QPointF pos = event->position();
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        if (!paintsRaster(store_.selectedTool()) || isLeftDragging_)
            return false;
        const std::optional<QPointF> c = rightButtonCanvasPoint(pos, false);
        if (!c)
            return false;
        setHovered(*c);
        // Flag and colour are set before the first step, which reads both; rasterizeDrawing does
        // not choose a colour itself.
        isRightMouseDrawing_ = true;
        dragAbandoned_ = false;
        activeDrawingColor_ = store_.secondaryColor();
        rasterizeDrawing(*c, event->modifiers());
        return true;
    }
    case QEvent::MouseMove: {
        if (!isRightMouseDrawing_)
            return false;
        // Moves off the canvas add nothing. A continuous stroke that comes back in is joined by a
        // straight segment from its last point inside.
        const std::optional<QPointF> c = rightButtonCanvasPoint(pos, false);
        if (!c)
            return false;
        setHovered(*c);
        rasterizeDrawing(*c, event->modifiers());
        return true;
    }
    case QEvent::MouseButtonRelease: {
        // Also the release of a drag abandoned midway, whose painting flag is already down:
        // clearing the mark here lets the next drag paint.
        if (!isRightMouseDrawing_) {
            dragAbandoned_ = false;
            return false;
        }
        // Released beyond the canvas: the stroke ends at the nearest canvas point instead of
        // staying open until some later release.
        const std::optional<QPointF> c = rightButtonCanvasPoint(pos, true);
        if (c) {
            setHovered(*c);
            rasterizeDrawing(*c, event->modifiers());
        }
        finishRasterDrawing();
        // Lowered only after the last point is drawn, because drawLiveStroke picks a shape's
        // second colour by this flag.
        isRightMouseDrawing_ = false;
        return true;
    }
    default:
        return false;
    }
}
