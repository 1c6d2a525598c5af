/*
 * Turns the pointer events of a drag into paint on the live edit of the selected layer. Press and
 * move both lead to rasterizeDrawing, which either adds a segment to what is already painted or,
 * for tools drawn between two endpoints, puts the layer back and draws the whole stroke again.
 * Both ways meet in drawLiveStroke, and the release writes the live layer and clears the drag. The
 * tool, button and colour taken at the press steer the later steps, and a step that cannot be
 * painted ends the drag until the next press.
 */
#include "views/canvas/tools/StrokeTool.h"

#include "raster/LayerRasterService.h"
#include "stores/ProjectStore.h"
#include "views/canvas/tools/CanvasToolContext.h"

#include <cmath>
#include <limits>

namespace {

constexpr double minimumPointSpacing = 0.25;
// Cosines and sines of right angles come out as tiny numbers instead of 0. Without this threshold
// a vertical line starting on the right edge would get 0 / tiny = 0 as its room and shrink to
// nothing.
constexpr double directionEpsilon = 0.000001;

// Canvas pixels that a stroke through the points can touch.
QRectF strokeBounds(const std::vector<CanvasPoint>& points, double lineWidth)
{
    const CanvasPointBounds b = pointBounds(points);
    // Half the width plus 2 pixels on each side: a width of 10 gives 7, and widths below 1 count
    // as 1 and give 2.5.
    const double r = std::max(lineWidth, 1.0) / 2 + 2;
    return QRectF(QPointF(b.minX - r, b.minY - r), QPointF(b.maxX + r, b.maxY + r));
}

}

StrokeTool::StrokeTool(CanvasToolContext& context)
    : context_(context)
{
}

void StrokeTool::press(const CanvasToolEvent& event)
{
    tool_ = event.tool;
    dragFailed_ = false;
    isRightMouseDrawing_ = event.button == Qt::RightButton;
    const ProjectStore& settings = context_.settings();
    activeDrawingColor_ = isRightMouseDrawing_ ? settings.secondaryColor() : settings.primaryColor();
    rasterizeDrawing(event.canvasPoint, event.modifiers);
}

void StrokeTool::move(const CanvasToolEvent& event)
{
    if (!activeDrawingColor_)
        activeDrawingColor_ = context_.settings().primaryColor();
    rasterizeDrawing(event.canvasPoint, event.modifiers);
}

void StrokeTool::release(const CanvasToolEvent&) { finishRasterDrawing(); }

bool StrokeTool::interruptDrag(bool keepsWork)
{
    // A live edit that belongs to another owner is left alone; only this tool's own drag state
    // goes.
    if (context_.liveLayer().dragOwner() != this) {
        clearDrag();
        return false;
    }
    if (keepsWork && context_.liveLayer().didRasterizeDrawing())
        finishRasterDrawing();
    else
        resetRasterDrawing();
    return true;
}

void StrokeTool::rasterizeDrawing(QPointF p, Qt::KeyboardModifiers modifiers)
{
    if (dragFailed_)
        return;
    const PaintTool tool = tool_;
    // Must run before the live edit is begun, since an override may commit earlier work and close
    // the live edit that holds it.
    beforeStep();
    const PaintLayer* layer = context_.beginLiveEditOfSelectedLayer(this);
    if (!layer) {
        resetRasterDrawing();
        return;
    }
    // If the selected layer is no longer the one being painted, the step is skipped and the drag
    // stays open.
    if (context_.liveLayer().activeDrawingLayerID() != layer->id)
        return;
    if (drawsFromEndpoints(tool)) {
        currentDrawingPoint_ = p;
        if (!drawingStartPoint_)
            drawingStartPoint_ = p;
        renderEndpointDrawingPreview(modifiers);
        return;
    }
    if (drawsContinuousStroke(tool)) {
        std::vector<CanvasPoint> points;
        if (!lastRasterPoint_) {
            points = {CanvasPoint{p.x(), p.y()}};
        } else {
            // The last point is not moved on a skip, so small moves add up: steps of 0.1 in one
            // direction paint on the third, at 0.3.
            if (std::hypot(p.x() - lastRasterPoint_->x(), p.y() - lastRasterPoint_->y()) < minimumPointSpacing)
                return;
            points = {CanvasPoint{lastRasterPoint_->x(), lastRasterPoint_->y()}, CanvasPoint{p.x(), p.y()}};
        }
        drawLiveStroke(points);
        lastRasterPoint_ = p;
    }
}

void StrokeTool::drawLiveStroke(const std::vector<CanvasPoint>& points)
{
    const PaintProject* proj = context_.project();
    LiveLayerEdit& live = context_.liveLayer();
    if (!proj)
        return;
    if (!live.hasImage()) {
        abandonDrag();
        return;
    }
    const PaintTool tool = tool_;
    PaintStroke stroke;
    stroke.id = QUuid::createUuid();
    stroke.tool = tool;
    stroke.points = points;
    style(stroke);
    // A gradient covers the whole layer; anything else the rows under the stroke's bounds.
    const bool whole = tool == PaintTool::gradient;
    const QRectF dirty = whole ? QRectF(0, 0, proj->canvasWidth, proj->canvasHeight)
                               : strokeBounds(points, stroke.lineWidth);
    QImage* image = whole ? live.paintOnWhole() : live.paintOn(dirty);
    if (!image) {
        abandonDrag();
        return;
    }
    LayerRasterService::drawStroke(stroke, *image, proj->canvasWidth, proj->canvasHeight);
    live.markDrawingRasterized();

    // The previous preview's area is repainted too, or the tail of a line that just got shorter
    // would stay on screen. Only endpoint tools record their area, because the segments of a
    // continuous stroke are never taken back.
    context_.repaintCanvasRect(dirty.united(live.lastDirty()));
    if (drawsFromEndpoints(tool))
        live.setLastDirty(dirty);
    context_.clearSelection();
}

void StrokeTool::style(PaintStroke& stroke) const
{
    const ProjectStore& settings = context_.settings();
    const PaintTool tool = stroke.tool;
    stroke.color = tool == PaintTool::eraser ? ColorValue{1, 1, 1, 1}
                                             : activeDrawingColor_.value_or(settings.primaryColor());
    if (tool == PaintTool::gradient)
        stroke.secondaryColor = settings.secondaryColor();
    stroke.lineWidth = settings.brushSize();
    if (usesHardnessControl(tool))
        stroke.hardness = settings.pencilHardness();
}

void StrokeTool::renderEndpointDrawingPreview(Qt::KeyboardModifiers modifiers)
{
    const PaintProject* proj = context_.project();
    LiveLayerEdit& live = context_.liveLayer();
    if (!proj || !drawsFromEndpoints(tool_) || !drawingStartPoint_ || !currentDrawingPoint_)
        return;
    // Each preview starts from the layer's own pixels; otherwise every pointer move would leave
    // its line under the next one.
    if (!live.restoreBase()) {
        // The layer's pixels could not be put back: the edit is dropped, the layer shown again.
        context_.requestRepaint();
        abandonDrag();
        return;
    }
    const QPointF e = endpointDrawingPoint(*drawingStartPoint_, *currentDrawingPoint_, modifiers);
    drawLiveStroke({CanvasPoint{drawingStartPoint_->x(), drawingStartPoint_->y()}, CanvasPoint{e.x(), e.y()}});
}

void StrokeTool::refreshEndpointPreviewForModifierChange(Qt::KeyboardModifiers modifiers)
{
    if (!(constrainsEndpointAspectRatio(tool_) || snapsEndpointAngle(tool_)))
        return;
    const LiveLayerEdit& live = context_.liveLayer();
    if (currentDrawingPoint_ && drawingStartPoint_ && live.hasImage() && live.isActive())
        renderEndpointDrawingPreview(modifiers);
}

void StrokeTool::finishRasterDrawing()
{
    context_.writeLiveLayer(title(tool_), symbolName(tool_));
    clearDrag();
}

void StrokeTool::abandonDrag()
{
    const PaintTool tool = tool_;
    // clearDrag leaves this flag set, so the remaining moves of the drag return early and the
    // failure is reported once.
    dragFailed_ = true;
    resetRasterDrawing();
    context_.reportUnpaintableEdit(title(tool));
}

void StrokeTool::resetRasterDrawing()
{
    clearDrag();
    context_.endLiveLayer();
}

void StrokeTool::clearDrag()
{
    drawingStartPoint_.reset();
    currentDrawingPoint_.reset();
    lastRasterPoint_.reset();
    activeDrawingColor_.reset();
}

QPointF StrokeTool::endpointDrawingPoint(QPointF start, QPointF current, Qt::KeyboardModifiers modifiers) const
{
    const PaintProject* proj = context_.project();
    if (!proj)
        return current;
    return endpointDrawingPoint(tool_, start, current,
                                modifiers.testFlag(Qt::ShiftModifier), proj->canvasWidth, proj->canvasHeight);
}

QPointF StrokeTool::endpointDrawingPoint(PaintTool tool, QPointF s, QPointF c, bool shift, double w, double h)
{
    if (!shift)
        return c;
    const double dx = c.x() - s.x();
    const double dy = c.y() - s.y();
    if (snapsEndpointAngle(tool)) {
        const double len = std::hypot(dx, dy);
        if (!(len > 0))
            return c;
        // Rounds to the nearest multiple of 45 degrees and keeps the drag's length. From (0, 0) to
        // (10, 4) the angle is about 21.8 degrees, so k is 0 and the end is about (10.77, 0).
        const double k = std::round(std::atan2(dy, dx) / (M_PI / 4));
        const double ux = std::cos(k * M_PI / 4);
        const double uy = std::sin(k * M_PI / 4);
        const double length = std::min(len, maximumEndpointLength(s, ux, uy, w, h));
        return {s.x() + length * ux, s.y() + length * uy};
    }
    if (constrainsEndpointAspectRatio(tool)) {
        const double side = std::max(std::abs(dx), std::abs(dy));
        if (!(side > 0))
            return c;
        const double sx = dx >= 0 ? 1 : -1;
        const double sy = dy >= 0 ? 1 : -1;
        const double roomX = dx >= 0 ? w - s.x() : s.x();
        const double roomY = dy >= 0 ? h - s.y() : s.y();
        // The longer side wins, cut to the room left on the canvas so the box stays square. From
        // (10, 10) to (40, 25) the side is 30, but a canvas 30 high leaves 20, giving (30, 30).
        const double length = std::min({side, roomX, roomY});
        return {s.x() + sx * length, s.y() + sy * length};
    }
    return c;
}

// Distance from the start to the first canvas edge along a unit direction. From (80, 50) on a 100
// by 100 canvas, heading diagonally down and right, the right edge is 28.3 away and the bottom
// 70.7, so 28.3 is returned.
double StrokeTool::maximumEndpointLength(QPointF s, double ux, double uy, double w, double h)
{
    constexpr double greatest = std::numeric_limits<double>::max();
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
    // A start already past the edge it heads for gives a negative distance; 0 keeps the endpoint
    // at the start instead of sending it backwards.
    return t >= 0 ? t : 0;
}
