#include "views/canvas/SelectionDottedLine.h"

#include <QColor>
#include <QDateTime>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace SelectionDottedLine {

namespace {
// The reference date of the phase, 2001-01-01 00:00 UTC, in milliseconds since 1970.
constexpr qint64 referenceDateMs = 978307200000;
constexpr qint64 periodMs = 1250;
constexpr double dashPeriod = dashLength + gapLength;

void strokeDashed(QPainter& painter, const QPainterPath& path, const QColor& color, double width, double phase)
{
    QPen pen(color);
    pen.setWidthF(width);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setMiterLimit(10);
    // Qt measures dashes in pen widths; the pattern starts `-phase` points in.
    pen.setDashPattern({dashLength / width, gapLength / width});
    pen.setDashOffset(std::fmod(dashPeriod - phase, dashPeriod) / width);
    painter.strokePath(path, pen);
}

// One subpath of an outline made of straight lines across and down the screen.
struct AxisPolyline {
    std::vector<QPointF> points;
    bool closed = false;
};

// The path's subpaths when every element of it is a straight line across or down; nothing when
// any is a curve or a slanted line.
std::optional<std::vector<AxisPolyline>> axisAlignedPolylines(const QPainterPath& path)
{
    std::vector<AxisPolyline> lines;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        const QPointF p(e.x, e.y);
        if (e.isMoveTo()) {
            lines.push_back({{p}});
            continue;
        }
        if (!e.isLineTo() || lines.empty())
            return std::nullopt;
        const QPointF& from = lines.back().points.back();
        if (from.x() != p.x() && from.y() != p.y())
            return std::nullopt;
        lines.back().points.push_back(p);
    }
    for (AxisPolyline& line : lines)
        line.closed = line.points.size() > 2 && line.points.front() == line.points.back();
    return lines;
}

// Fills the dashes of the polyline as a dashed pen `width` wide with flat caps and mitred corners
// strokes them, each dash on its own. A dash is a rectangle per side it runs along; one that turns
// a corner reaches half the width past it, which is the mitred corner, and its rectangles are
// filled as one shape, so the corner is covered once. Filling each small dash apart costs a tenth
// of the antialiased fill of a whole dashed outline, which spans the outline's bounding box.
void fillDashes(QPainter& painter, const AxisPolyline& line, double width, double phase)
{
    QPainterPath dash;
    dash.setFillRule(Qt::WindingFill);
    QRectF onlyPiece;
    int pieces = 0;
    // In a closed outline, a dash on at the start goes on from the last side's dash.
    std::optional<QPainterPath> opening;
    bool atStart = true;
    const auto draw = [&](const QPainterPath& shape, int count, const QRectF& piece) {
        if (count == 1)
            painter.drawRect(piece);
        else if (count > 1)
            painter.drawPath(shape);
    };
    const auto endDash = [&] {
        if (pieces > 0) {
            if (atStart && line.closed)
                opening = dash;
            else
                draw(dash, pieces, onlyPiece);
        }
        dash = QPainterPath();
        dash.setFillRule(Qt::WindingFill);
        pieces = 0;
        atStart = false;
    };
    double pos = std::fmod(dashPeriod - phase, dashPeriod);
    if (!(pos >= 0 && pos < dashPeriod))
        pos = 0;
    if (pos >= dashLength)
        atStart = false;
    const size_t sides = line.points.size() - 1;
    for (size_t i = 0; i < sides; ++i) {
        const QPointF a = line.points[i];
        const QPointF b = line.points[i + 1];
        const double length = std::abs(b.x() - a.x()) + std::abs(b.y() - a.y());
        if (!(length > 0))
            continue;
        const QPointF direction = (b - a) / length;
        const bool across = a.y() == b.y();
        const bool turnsAfter = i + 1 < sides;
        for (double t = 0; t < length;) {
            const bool on = pos < dashLength;
            const double step = std::min(length - t, (on ? dashLength : dashPeriod) - pos);
            if (on) {
                QPointF start = a + direction * t;
                QPointF end = a + direction * (t + step);
                if (t + step >= length && pos + step < dashLength && turnsAfter)
                    end += direction * (width / 2);
                QRectF piece = QRectF(start, end).normalized();
                piece = across ? piece.adjusted(0, -width / 2, 0, width / 2) : piece.adjusted(-width / 2, 0, width / 2, 0);
                if (pieces++ == 0)
                    onlyPiece = piece;
                dash.addRect(piece);
            }
            t += step;
            pos += step;
            if (on && pos >= dashLength)
                endDash();
            if (pos >= dashPeriod)
                pos -= dashPeriod;
        }
    }
    if (opening && pieces > 0) {
        dash.addPath(*opening);
        draw(dash, 2, onlyPiece);
    } else {
        if (opening)
            draw(*opening, 2, QRectF());
        if (pieces > 0)
            draw(dash, pieces, onlyPiece);
    }
}

void drawDashed(QPainter& painter, const QPainterPath& path, const std::optional<std::vector<AxisPolyline>>& lines,
                const QColor& color, double width, double phase)
{
    if (!lines) {
        strokeDashed(painter, path, color, width, phase);
        return;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    for (const AxisPolyline& line : *lines)
        fillDashes(painter, line, width, phase);
}
}

double phase(qint64 msecsSinceEpoch)
{
    qint64 t = (msecsSinceEpoch - referenceDateMs) % periodMs;
    if (t < 0)
        t += periodMs;
    return double(t) / double(periodMs) * dashPeriod;
}

double currentPhase() { return phase(QDateTime::currentMSecsSinceEpoch()); }

void drawPath(QPainter& painter, const QPainterPath& path, double phase, const QColor& accent)
{
    // Outlines of rectangles and of masks run across and down only: their dashes are filled one
    // by one, the same shapes as the pen's. Anything else is stroked.
    const std::optional<std::vector<AxisPolyline>> lines = axisAlignedPolylines(path);
    painter.save();
    drawDashed(painter, path, lines, QColor::fromRgbF(1, 1, 1, 0.9), outerWidth, phase);
    drawDashed(painter, path, lines, accent, innerWidth, phase);
    painter.restore();
}

}

