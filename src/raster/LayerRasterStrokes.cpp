/*
 * Turns a recorded paint stroke into QPainter calls, choosing the drawing by the stroke's tool.
 * drawStroke obtains a painter for an image and hands over to drawStrokeContent, which sends
 * freehand tools to line drawing, and the gradient, fill and shape tools to the rectangle or line
 * between the first and last points. Pencil, line and eraser pass through a hardness test: hard
 * strokes are one line, soft ones a stack of narrowing translucent lines computed first and then
 * painted. Helpers that read the first or last point rely on their callers having rejected empty
 * strokes.
 */
#include "raster/LayerRasterStrokes.h"

#include "raster/LayerRasterFoundation.h"

#include <QLinearGradient>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace LayerRasterService {

namespace {

// Negative, infinite and NaN widths become 0, which Qt treats as a cosmetic pen: a line one pixel
// wide, not an invisible one.
double penWidth(double width)
{
    return std::isfinite(width) ? std::max(width, 0.0) : 0.0;
}

// Needs at least one point, since front() on an empty vector is undefined; strokeRoundLine's
// callers check this.
QPainterPath polyline(const std::vector<CanvasPoint>& points)
{
    QPainterPath path;
    path.moveTo(points.front().x, points.front().y);
    for (size_t i = 1; i < points.size(); ++i)
        path.lineTo(points[i].x, points[i].y);
    return path;
}

bool allAtOnePoint(const std::vector<CanvasPoint>& points)
{
    return std::all_of(points.begin(), points.end(), [&](const CanvasPoint& p) { return p == points.front(); });
}

void fillDisc(QPainter& painter, const CanvasPoint& centre, double radius, const QColor& color)
{
    QPainterPath disc;
    disc.addEllipse(QPointF(centre.x, centre.y), radius, radius);
    painter.fillPath(disc, color);
}

// A round-capped, round-joined line through the points; a single point, or a line that never
// leaves its first point, is a disc of the line's diameter.
void strokeRoundLine(QPainter& painter, const std::vector<CanvasPoint>& points, double width, const QColor& color)
{
    if (points.size() == 1 || allAtOnePoint(points)) {
        // The radius has a floor of 0.5, so a dot from a 0.4-wide stroke is still one unit across.
        fillDisc(painter, points.front(), std::max(width / 2, 0.5), color);
        return;
    }
    QPen pen(color, penWidth(width), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.strokePath(polyline(points), pen);
}

// The rectangle with corners at the first and last points.
QRectF spanRect(const std::vector<CanvasPoint>& points)
{
    // Points between the ends are ignored, and min with abs makes the drag direction irrelevant:
    // (8, 2) to (3, 6) gives x 3, y 2, width 5, height 4.
    const CanvasPoint& first = points.front();
    const CanvasPoint& last = points.back();
    return QRectF(std::min(first.x, last.x), std::min(first.y, last.y), std::abs(last.x - first.x),
                  std::abs(last.y - first.y));
}

// This test and the next each exclude one mode, so a mode that is neither outline nor fill gets
// both.
bool modeFills(ShapeDrawingMode mode) { return mode != ShapeDrawingMode::outline; }
bool modeOutlines(ShapeDrawingMode mode) { return mode != ShapeDrawingMode::fill; }

void drawGradient(const PaintStroke& stroke, QPainter& painter, const QColor& start, double canvasWidth,
                  double canvasHeight)
{
    const CanvasPoint& first = stroke.points.front();
    const CanvasPoint& last = stroke.points.back();
    const double length = std::hypot(last.x - first.x, last.y - first.y);
    // Coinciding ends give the gradient no direction, so nothing is painted; the negated test also
    // stops a NaN length.
    if (!(length > 0))
        return;
    QLinearGradient gradient(QPointF(first.x, first.y), QPointF(last.x, last.y));
    gradient.setSpread(QGradient::PadSpread); // the end colours continue past both ends
    gradient.setColorAt(0, start);
    gradient.setColorAt(1, stroke.secondaryColor ? stroke.secondaryColor->toQColor() : start);
    // The fill covers the whole canvas, not just the span between the points, which only set where
    // the colours change.
    painter.fillRect(QRectF(0, 0, canvasWidth, canvasHeight), QBrush(gradient));
}

void drawShape(const PaintStroke& stroke, QPainter& painter, const QColor& color)
{
    const QPainterPath path = detail::shapePath(stroke.shape.value_or(CanvasShape::rectangle), spanRect(stroke.points));
    const ShapeDrawingMode mode = stroke.shapeDrawingMode.value_or(ShapeDrawingMode::outline);
    // The fill goes first so that the inner half of the outline, which straddles the path, stays
    // visible on top of it. Without a secondary colour the fill takes the stroke's own.
    if (modeFills(mode))
        painter.fillPath(path, stroke.secondaryColor ? stroke.secondaryColor->toQColor() : color);
    if (modeOutlines(mode))
        painter.strokePath(path, QPen(color, penWidth(stroke.lineWidth), Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
}

// The legacy outline tools keep the classic drawing defaults: mitred corners, flat caps.
QPen legacyOutlinePen(const QColor& color, double width)
{
    QPen pen(color, penWidth(width), Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    return pen;
}

}

void drawStroke(const PaintStroke& stroke, QImage& image, double canvasWidth, double canvasHeight)
{
    draw(image, canvasWidth, canvasHeight,
         [&](QPainter& p) { detail::drawStrokeContent(stroke, p, canvasWidth, canvasHeight); });
}

namespace detail {

void drawStrokeContent(const PaintStroke& stroke, QPainter& painter, double canvasWidth, double canvasHeight)
{
    // Guards every branch below: the span, gradient and line helpers all read the first point
    // without checking.
    if (stroke.points.empty())
        return;
    const QColor color = stroke.color.toQColor();
    switch (stroke.tool) {
    case PaintTool::paintbrush:
    case PaintTool::cloneStamp:
    case PaintTool::recolor:
        strokeRoundLine(painter, stroke.points, stroke.lineWidth, color);
        break;
    case PaintTool::pencil:
    case PaintTool::lineCurve:
        drawHardnessStroke(stroke, painter, color);
        break;
    case PaintTool::eraser: {
        const QPainter::CompositionMode before = painter.compositionMode();
        // Destination-out removes existing pixels in proportion to the source's alpha, so opaque
        // black erases fully at the core whatever the stroke's own colour or alpha. The painter
        // belongs to the caller, hence the mode is put back afterwards.
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        drawHardnessStroke(stroke, painter, QColor(0, 0, 0, 255));
        painter.setCompositionMode(before);
        break;
    }
    case PaintTool::gradient:
        drawGradient(stroke, painter, color, canvasWidth, canvasHeight);
        break;
    case PaintTool::paintBucket:
        painter.fillRect(spanRect(stroke.points), color);
        break;
    case PaintTool::shapes:
        drawShape(stroke, painter, color);
        break;
    case PaintTool::rectangle: {
        QPainterPath outline;
        outline.addRect(spanRect(stroke.points));
        painter.strokePath(outline, legacyOutlinePen(color, stroke.lineWidth));
        break;
    }
    case PaintTool::ellipse: {
        QPainterPath outline;
        outline.addEllipse(spanRect(stroke.points));
        painter.strokePath(outline, legacyOutlinePen(color, stroke.lineWidth));
        break;
    }
    // These tools leave no pixels here. They are listed instead of using a default label, so a
    // compiler that checks enum switches can point out a tool added later.
    case PaintTool::rectangleSelect:
    case PaintTool::lassoSelect:
    case PaintTool::ellipseSelect:
    case PaintTool::magicWand:
    case PaintTool::moveSelectedPixels:
    case PaintTool::moveSelection:
    case PaintTool::zoom:
    case PaintTool::pan:
    case PaintTool::colorPicker:
    case PaintTool::text:
        break;
    }
}

bool isHardStroke(std::optional<double> hardness)
{
    if (!hardness || std::isnan(*hardness))
        return true;
    return *hardness >= 100 || *hardness / 100 >= 0.995;
}

// Samples widths from the outside in and works out the alpha each pass needs on top of those
// before it. For width 10, hardness 50 and alpha 1 there are 20 samples; the first is 9.75 wide
// with alpha 0.00725, and the eleventh, 4.75 wide, completes the coverage, so the rest are
// skipped.
std::vector<SoftStrokePass> softStrokePasses(double lineWidth, double hardness, double colorAlpha)
{
    const double f = hardness < 0 ? 0.0 : hardness / 100;
    const double twiceWidth = std::isfinite(lineWidth) ? std::ceil(2 * lineWidth) : 56.0;
    // Two samples per unit of width, within 14 to 56: width 5 gives 14, width 20 gives 40, and 28
    // or more gives 56.
    const int n = int(std::clamp(twiceWidth, 14.0, 56.0));
    const double core = std::clamp(f, 0.0, 0.98);
    const double edge = std::max(1 - core, 0.001);
    std::vector<SoftStrokePass> passes;
    double covered = 0;
    for (int i = 0; i < n; ++i) {
        // t is the sample's fraction of the full width, taken mid-step, so it falls from just
        // under 1 to just above 0.
        const double t = 1 - (i + 0.5) / n;
        double target = 1;
        if (t > core) {
            const double u = std::clamp((1 - t) / edge, 0.0, 1.0);
            // Smoothstep from 0 at the outer edge to 1 at the core, with no visible kink at either
            // end.
            target = u * u * (3 - 2 * u);
        }
        // Skips passes that would add 0.001 coverage or less. covered is left alone, so small
        // gains add up until a later sample is worth drawing.
        if (!(covered + 0.001 < target))
            continue;
        // Solves covered + (1 - covered) * a = target for a, then scales by the colour's alpha. In
        // the example above the second target is 0.06075, so a = 0.0535 / 0.99275, about 0.054.
        // The floor keeps the divisor from reaching zero.
        const double alpha = colorAlpha * (target - covered) / std::max(1 - covered, 0.001);
        passes.push_back({std::max(lineWidth * t, 0.75), alpha});
        covered = target;
    }
    return passes;
}

void drawHardnessStroke(const PaintStroke& stroke, QPainter& painter, const QColor& color)
{
    if (stroke.points.empty())
        return;
    if (isHardStroke(stroke.hardness)) {
        strokeRoundLine(painter, stroke.points, stroke.lineWidth, color);
        return;
    }
    // Dereferencing hardness is valid here because isHardStroke returns true when it is absent.
    const std::vector<SoftStrokePass> passes = softStrokePasses(stroke.lineWidth, *stroke.hardness, color.alphaF());
    // The fallback cannot paint twice, as the direct version draws nothing when it returns false.
    if (!drawSoftStrokeDirect(painter, stroke.points, passes, color))
        drawSoftStrokePasses(painter, stroke.points, passes, color);
}

void drawSoftStrokePasses(QPainter& painter, const std::vector<CanvasPoint>& points,
                          const std::vector<SoftStrokePass>& passes, const QColor& color)
{
    if (points.empty())
        return;
    for (const SoftStrokePass& pass : passes) {
        QColor passColor = color;
        // Replaces the colour's alpha instead of multiplying it, because softStrokePasses has
        // already included it.
        passColor.setAlphaF(float(std::clamp(pass.alpha, 0.0, 1.0)));
        strokeRoundLine(painter, points, pass.width, passColor);
    }
}

QPainterPath shapePath(CanvasShape shape, const QRectF& rect)
{
    const double left = rect.left(), right = rect.right(), top = rect.top(), bottom = rect.bottom();
    const double midX = rect.center().x(), midY = rect.center().y();
    // At width 100 a trapezoid's top edge runs from 20 to 80 across.
    const double inset = 0.2 * rect.width(); // from the width, also for tall rectangles
    QPainterPath path;
    switch (shape) {
    case CanvasShape::rectangle:
        path.addRect(rect);
        return path;
    case CanvasShape::roundedRectangle: {
        // Taken from the shorter side, so a 100 by 40 rectangle gets a radius of 8.
        const double radius = 0.2 * std::min(rect.width(), rect.height());
        path.addRoundedRect(rect, radius, radius);
        return path;
    }
    case CanvasShape::ellipse:
        path.addEllipse(rect);
        return path;
    case CanvasShape::diamond:
        return closedPath({{midX, top}, {right, midY}, {midX, bottom}, {left, midY}});
    case CanvasShape::trapezoid:
        return closedPath({{left + inset, top}, {right - inset, top}, {right, bottom}, {left, bottom}});
    case CanvasShape::parallelogram:
        return closedPath({{left + inset, top}, {right, top}, {right - inset, bottom}, {left, bottom}});
    case CanvasShape::triangle:
        return closedPath({{midX, top}, {right, bottom}, {left, bottom}});
    case CanvasShape::rightTriangle:
        return closedPath({{left, top}, {right, bottom}, {left, bottom}});
    }
    // Reached only by a value outside the listed shapes, which yields an empty path.
    return path;
}

QPainterPath closedPath(const std::vector<QPointF>& points)
{
    QPainterPath path;
    if (points.empty())
        return path;
    path.moveTo(points.front());
    for (size_t i = 1; i < points.size(); ++i)
        path.lineTo(points[i]);
    // Closing the subpath, unlike a line back to the start, makes the pen join the first corner
    // instead of leaving two caps there.
    path.closeSubpath();
    return path;
}

}
}
