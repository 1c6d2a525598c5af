/*
 * Places handles on a rectangle and works out the rectangle a handle drag produces. A handle is
 * reduced to the edges it touches, two for a corner and one for a side, so the same four clamps
 * serve all eight. Nothing is kept between calls: the translation is measured from the rectangle
 * passed in, not from an earlier result.
 */
#include "views/canvas/SelectionHandle.h"

#include <algorithm>
#include <cmath>

QString selectionHandleID(SelectionHandle handle)
{
    switch (handle) {
    case SelectionHandle::topLeft: return QStringLiteral("topLeft");
    case SelectionHandle::top: return QStringLiteral("top");
    case SelectionHandle::topRight: return QStringLiteral("topRight");
    case SelectionHandle::right: return QStringLiteral("right");
    case SelectionHandle::bottomRight: return QStringLiteral("bottomRight");
    case SelectionHandle::bottom: return QStringLiteral("bottom");
    case SelectionHandle::bottomLeft: return QStringLiteral("bottomLeft");
    case SelectionHandle::left: return QStringLiteral("left");
    }
    // Reached only by a value outside the enumerators, which gives a null string.
    return {};
}

QPointF selectionHandlePoint(SelectionHandle handle, const QRectF& r)
{
    const double midX = r.left() + r.width() / 2;
    const double midY = r.top() + r.height() / 2;
    switch (handle) {
    case SelectionHandle::topLeft: return {r.left(), r.top()};
    case SelectionHandle::top: return {midX, r.top()};
    case SelectionHandle::topRight: return {r.right(), r.top()};
    case SelectionHandle::right: return {r.right(), midY};
    case SelectionHandle::bottomRight: return {r.right(), r.bottom()};
    case SelectionHandle::bottom: return {midX, r.bottom()};
    case SelectionHandle::bottomLeft: return {r.left(), r.bottom()};
    case SelectionHandle::left: return {r.left(), midY};
    }
    return r.topLeft();
}

namespace {

bool onLeftEdge(SelectionHandle h)
{
    return h == SelectionHandle::topLeft || h == SelectionHandle::bottomLeft || h == SelectionHandle::left;
}
bool onRightEdge(SelectionHandle h)
{
    return h == SelectionHandle::topRight || h == SelectionHandle::right || h == SelectionHandle::bottomRight;
}
bool onTopEdge(SelectionHandle h)
{
    return h == SelectionHandle::topLeft || h == SelectionHandle::top || h == SelectionHandle::topRight;
}
bool onBottomEdge(SelectionHandle h)
{
    return h == SelectionHandle::bottomRight || h == SelectionHandle::bottom || h == SelectionHandle::bottomLeft;
}

}

QRectF resizedRect(const QRectF& r, SelectionHandle handle, QSizeF translation, bool keepsAspectRatio)
{
    const double dx = translation.width();
    const double dy = translation.height();
    double minX = r.left();
    double maxX = r.right();
    double minY = r.top();
    double maxY = r.bottom();
    // No handle moves two opposite edges, so each clamp can measure against the opposite edge's
    // original place: in a rectangle from 0 to 100, a left edge dragged by 150 stops at 99.
    if (onLeftEdge(handle))
        minX = std::min(minX + dx, r.right() - 1);
    if (onRightEdge(handle))
        maxX = std::max(maxX + dx, r.left() + 1);
    if (onTopEdge(handle))
        minY = std::min(minY + dy, r.bottom() - 1);
    if (onBottomEdge(handle))
        maxY = std::max(maxY + dy, r.top() + 1);
    double w = maxX - minX;
    double h = maxY - minY;
    // Without a positive width and height there is no ratio to keep, and the division below could
    // be by zero.
    if (!keepsAspectRatio || !(r.width() > 0) || !(r.height() > 0))
        return QRectF(minX, minY, w, h);

    const double aspect = r.width() / r.height();
    double x = minX;
    double y = minY;
    switch (handle) {
    case SelectionHandle::topLeft:
    case SelectionHandle::topRight:
    case SelectionHandle::bottomRight:
    case SelectionHandle::bottomLeft:
        // Width leads on a tie. Dragging bottomRight of a 100 × 50 rectangle by (20, 30) gives 120
        // × 80; height changed more, so width becomes 2 × 80 = 160.
        if (std::abs(h - r.height()) <= std::abs(w - r.width()))
            h = std::max(w / aspect, 1.0);
        else
            w = std::max(aspect * h, 1.0);
        // The size may have changed since the edges were placed, so the origin is worked out again
        // from the fixed edges.
        x = onLeftEdge(handle) ? r.right() - w : minX;
        y = onTopEdge(handle) ? r.bottom() - h : minY;
        break;
    case SelectionHandle::left:
    case SelectionHandle::right:
        // A 100 × 50 rectangle at the origin, its right edge dragged by 40, becomes 140 × 70 with
        // its top at 25 − 35 = −10. The minimum of 1 outranks the ratio.
        h = std::max(w / aspect, 1.0);
        y = r.center().y() - h / 2;
        x = handle == SelectionHandle::left ? r.right() - w : minX;
        break;
    case SelectionHandle::top:
    case SelectionHandle::bottom:
        w = std::max(aspect * h, 1.0);
        x = r.center().x() - w / 2;
        y = handle == SelectionHandle::top ? r.bottom() - h : minY;
        break;
    }
    return QRectF(x, y, w, h);
}
