/*
 * Fits a draft's rectangle, text box size or text position into a canvas of w by h. Shapes keep
 * their fractions; text values are rounded after clamping. The text size is limited by the room
 * right of and below its point, and the point by the size.
 */
#include "views/canvas/CanvasShapeDraft.h"
#include "views/canvas/CanvasTextDraft.h"

#include <algorithm>
#include <cmath>

QRectF clampedShapeDraftRect(const QRectF& rect, double w, double h)
{
    const QRectF s = rect.normalized();
    // Leaves room for one pixel: with w = 100, a span from 120 to 150 becomes x0 = 99, x1 = 100.
    const double x0 = std::min(std::max(s.left(), 0.0), std::max(w - 1, 0.0));
    const double y0 = std::min(std::max(s.top(), 0.0), std::max(h - 1, 0.0));
    const double x1 = std::min(std::max(x0 + 1, s.right()), w);
    const double y1 = std::min(std::max(y0 + 1, s.bottom()), h);
    return {x0, y0, x1 - x0, y1 - y0};
}

namespace CanvasTextDraftGeometry {

double rounded(double value) { return std::round(value); }

QSizeF requestedTextBoxSize(double fontSize)
{
    return {std::max(8 * fontSize, 160.0), std::max(3 * fontSize, 60.0)};
}

QSizeF clampedTextBoxSize(QSizeF size, CanvasPoint at, double w, double h)
{
    const double roomWidth = std::max(w - at.x, 1.0);
    const double roomHeight = std::max(h - at.y, 1.0);
    return {rounded(std::min(std::max(size.width(), std::min(48.0, roomWidth)), roomWidth)),
            rounded(std::min(std::max(size.height(), std::min(32.0, roomHeight)), roomHeight))};
}

CanvasPoint clampedTextPoint(CanvasPoint p, QSizeF s, double w, double h)
{
    return {rounded(std::min(std::max(p.x, 0.0), std::max(w - s.width(), 0.0))),
            rounded(std::min(std::max(p.y, 0.0), std::max(h - s.height(), 0.0)))};
}

}
