/*
 * Draws a selection's dashed outline with its handles, and works out which parts of the screen
 * they occupy. The selection is first scaled by the zoom, then its outline, a plain rectangle or a
 * traced mask taken from the pixel cache, is cut down to the edges near the visible area. The
 * outline exists in two forms that share this culling: joined paths for painting, so dashes run
 * around corners, and loose segments for the repaint region. The moving outline and the still
 * handles have separate regions, so an animation step need not repaint the handles.
 */
#include "views/canvas/SelectionOverlay.h"

#include "models/pixels/PixelCache.h"
#include "views/canvas/SelectionHandle.h"

#include <QDateTime>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace SelectionOverlay {

namespace {

// Start and end may come in either order, as the bottom edge runs right to left, so the corners
// are sorted first. A positive margin also gives a flat line's box an area.
QRectF segmentBox(const SelectionScreenSegment& line, double margin)
{
    const QRectF box(QPointF(std::min(line.x1(), line.x2()), std::min(line.y1(), line.y2())),
                     QSizeF(std::abs(line.dx()), std::abs(line.dy())));
    return box.adjusted(-margin, -margin, margin, margin);
}

QRectF cullRect(const QRectF& visibleRect)
{
    return visibleRect.adjusted(-cullMargin, -cullMargin, cullMargin, cullMargin);
}

bool isNearVisible(const SelectionScreenSegment& line, const QRectF& cull)
{
    // A zero-area box still counts when it touches the area.
    const QRectF box = segmentBox(line, segmentMargin);
    // Compared by hand with inclusive bounds because QRectF::intersects refuses rectangles without
    // area. Both the segment margin and the cull margin count as slack.
    return box.left() <= cull.right() && box.right() >= cull.left() && box.top() <= cull.bottom()
        && box.bottom() >= cull.top();
}

// Adds the polyline through the points, skipping edges that stay far from the visible area.
void addVisiblePolyline(QPainterPath& path, const std::vector<QPointF>& points, const QRectF& cull)
{
    if (points.size() < 2)
        return;
    // True while the path ends at the start of the next edge. With points A, B, C, D and only B–C
    // far away, the path runs A to B, then moves to C and runs to D.
    bool drawing = false;
    // One skipped edge leaves the loop open; closing it then would draw a line straight across the
    // gap.
    bool whole = true;
    const qsizetype firstElement = path.elementCount();
    for (size_t i = 1; i < points.size(); ++i) {
        const SelectionScreenSegment edge(points[i - 1], points[i]);
        if (!isNearVisible(edge, cull)) {
            drawing = false;
            whole = false;
            continue;
        }
        if (!drawing)
            path.moveTo(edge.p1());
        path.lineTo(edge.p2());
        drawing = true;
    }
    // A loop drawn in one piece is closed, so its last corner is joined like the others.
    if (whole && points.front() == points.back() && path.elementCount() > firstElement)
        path.closeSubpath();
}

// The rectangle is already in screen units, so handles keep their size at every zoom.
QRectF handleBox(SelectionHandle handle, const QRectF& rect)
{
    const QPointF p = selectionHandlePoint(handle, rect);
    return QRectF(p.x() - handleSize / 2, p.y() - handleSize / 2, handleSize, handleSize);
}

}

QRectF screenRect(const PixelSelection& s, double zoom)
{
    return QRectF(s.x * zoom, s.y * zoom, s.width * zoom, s.height * zoom);
}

std::vector<SelectionScreenSegment> selectionRectOutline(const QRectF& r, const QRectF& visibleRect)
{
    const SelectionScreenSegment edges[] = {
        {r.left(), r.top(), r.right(), r.top()},
        {r.right(), r.top(), r.right(), r.bottom()},
        {r.right(), r.bottom(), r.left(), r.bottom()},
        {r.left(), r.bottom(), r.left(), r.top()},
    };
    const QRectF cull = cullRect(visibleRect);
    std::vector<SelectionScreenSegment> segments;
    for (const SelectionScreenSegment& edge : edges) {
        if (isNearVisible(edge, cull))
            segments.push_back(edge);
    }
    return segments;
}

std::vector<SelectionScreenSegment> selectionMaskOutline(const SelectionMaskOutlinePlan& plan, const QRectF& rect,
                                                         const QRectF& visibleRect)
{
    std::vector<SelectionScreenSegment> segments;
    // An unreadable mask has a 0 × 0 plan: it yields no outline, and the scales below never divide
    // by zero.
    if (plan.width <= 0 || plan.height <= 0)
        return segments;
    // The mask is stretched over the selection's rectangle, whatever its own resolution: a plan
    // 100 wide on a rectangle 200 wide has sx = 2, so boundary x = 10 lands 20 to the right of the
    // left edge.
    const double sx = rect.width() / plan.width;
    const double sy = rect.height() / plan.height;
    const QRectF cull = cullRect(visibleRect);
    for (const SelectionMaskOutlineSegment& s : plan.segments) {
        const SelectionScreenSegment line(rect.left() + sx * s.startX, rect.top() + sy * s.startY,
                                          rect.left() + sx * s.endX, rect.top() + sy * s.endY);
        if (isNearVisible(line, cull))
            segments.push_back(line);
    }
    return segments;
}

std::vector<SelectionScreenSegment> outlineSegments(const PixelSelection& selection, PixelCache& pixels, double zoom,
                                                    const QRectF& visibleRect)
{
    const QRectF rect = screenRect(selection, zoom);
    // The temporary pointer keeps the plan alive until the call returns, and the segments are
    // returned by value.
    if (selection.maskPNGData)
        return selectionMaskOutline(*pixels.maskOutline(*selection.maskPNGData), rect, visibleRect);
    return selectionRectOutline(rect, visibleRect);
}

QPainterPath outlinePath(const PixelSelection& selection, PixelCache& pixels, double zoom, const QRectF& visibleRect)
{
    const QRectF rect = screenRect(selection, zoom);
    const QRectF cull = cullRect(visibleRect);
    QPainterPath path;
    if (!selection.maskPNGData) {
        // The first corner is repeated at the end, which is how addVisiblePolyline recognises a
        // loop it may close.
        addVisiblePolyline(path, {rect.topLeft(), rect.topRight(), rect.bottomRight(), rect.bottomLeft(), rect.topLeft()},
                           cull);
        return path;
    }
    // Held in a local so the plan outlives the loop over it; the reference below does not own it.
    const std::shared_ptr<const SelectionMaskOutlinePlan> outline = pixels.maskOutline(*selection.maskPNGData);
    const SelectionMaskOutlinePlan& plan = *outline;
    if (plan.width <= 0 || plan.height <= 0)
        return path;
    const double sx = rect.width() / plan.width;
    const double sy = rect.height() / plan.height;
    std::vector<QPointF> points;
    for (const std::vector<QPoint>& loop : plan.loops) {
        points.clear();
        points.reserve(loop.size());
        for (const QPoint& p : loop)
            points.emplace_back(rect.left() + sx * p.x(), rect.top() + sy * p.y());
        addVisiblePolyline(path, points, cull);
    }
    return path;
}

// Handles come after the outline so that they cover the dashes running beneath them. The painter's
// state is restored at the end.
void paint(QPainter& painter, const PixelSelection& selection, PixelCache& pixels, double zoom, const QRectF& visibleRect,
           double phase, const QColor& accent)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QPainterPath path = outlinePath(selection, pixels, zoom, visibleRect);
    if (!path.isEmpty())
        SelectionDottedLine::drawPath(painter, path, phase, accent);
    // Handles are drawn for every selection, shaped or not, also when its outline is out of view.
    const QRectF rect = screenRect(selection, zoom);
    QPen border(accent);
    border.setWidthF(1);
    painter.setPen(border);
    painter.setBrush(Qt::white);
    for (SelectionHandle handle : allSelectionHandles)
        painter.drawRect(handleBox(handle, rect));
    painter.restore();
}

QRegion handlesRegion(const PixelSelection& selection, double zoom)
{
    const QRectF rect = screenRect(selection, zoom);
    QRegion region;
    // The border is 1 wide and centred on the box's edge, so it reaches 0.5 outside; growing by 1
    // and rounding outwards covers it with its antialiased rim.
    for (SelectionHandle handle : allSelectionHandles)
        region += handleBox(handle, rect).adjusted(-1, -1, 1, 1).toAlignedRect();
    return region;
}

// An outline entirely out of view gives an empty region.
QRegion animatedRegion(const PixelSelection& selection, PixelCache& pixels, double zoom, const QRectF& visibleRect)
{
    // Beyond this many strips a region costs more to build than the pixels it saves.
    constexpr size_t stripLimit = 64;
    // Half the wider stroke plus 2 to spare: 4.4 / 2 + 2 = 4.2 on each side of the line.
    constexpr double strokeReach = SelectionDottedLine::outerWidth / 2 + 2;
    const std::vector<SelectionScreenSegment> segments = outlineSegments(selection, pixels, zoom, visibleRect);
    QRegion region;
    // With 64 segments each gets its own strip; with 65 a single box around them all is used,
    // which may take in much of the selection's inside.
    if (segments.size() <= stripLimit) {
        for (const SelectionScreenSegment& line : segments)
            region += segmentBox(line, strokeReach).toAlignedRect();
    } else {
        // Starts null, and uniting with a null rectangle gives the other one, so the origin is not
        // drawn into the box.
        QRectF bounds;
        for (const SelectionScreenSegment& line : segments)
            bounds |= segmentBox(line, strokeReach);
        region += bounds.toAlignedRect();
    }
    // The handles stand still; where a strip crosses one, the repaint draws it again.
    return region;
}

}
