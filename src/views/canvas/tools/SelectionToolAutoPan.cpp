// While a selection is dragged out near or past the edge of the visible area, the view scrolls
// that way by itself, one step per frame, and the selection follows the pointer.
#include "views/canvas/tools/SelectionTool.h"

#include "stores/ProjectStore.h"
#include "views/canvas/tools/CanvasToolContext.h"

#include <algorithm>
#include <cmath>

QSizeF SelectionTool::selectionAutoPanDelta(QPointF p, const QRectF& v, double e)
{
    // 4 points at the band's inner boundary, 24 at the visible edge, at most 40 further out.
    auto step = [](double depth) { return 4 + 20 * std::min(std::max(depth, 0.0), 1.8); };
    double dx = 0;
    if (p.x() < v.left() + e)
        dx = -step((v.left() + e - p.x()) / e);
    else if (p.x() > v.right() - e)
        dx = step((p.x() - (v.right() - e)) / e);
    double dy = 0;
    if (p.y() < v.top() + e)
        dy = -step((v.top() + e - p.y()) / e);
    else if (p.y() > v.bottom() - e)
        dy = step((p.y() - (v.bottom() - e)) / e);
    return QSizeF(dx, dy);
}

void SelectionTool::updateSelectionAutoPan(QPointF documentPoint)
{
    lastSelectionAutoPanDocumentPoint_ = documentPoint;
    if (!isCreatingSelection()) {
        stopSelectionAutoPan();
        return;
    }
    const QSizeF d = selectionAutoPanDelta(documentPoint, QRectF(context_.scrollOrigin(), context_.viewportSize()),
                                           selectionAutoPanEdgeDistance);
    if (d.isNull())
        return; // a running chain ends by itself at its next tick
    // The next tick comes a frame after this move.
    selectionAutoPanTimer_.start();
}

void SelectionTool::runSelectionAutoPan()
{
    if (!isCreatingSelection() || !createsSelectionRegion(context_.settings().selectedTool()))
        return;
    std::optional<QPointF> p = currentMouseDocumentPoint();
    if (!p)
        p = lastSelectionAutoPanDocumentPoint_;
    if (!p)
        return;
    lastSelectionAutoPanDocumentPoint_ = p;
    const QRectF visible(context_.scrollOrigin(), context_.viewportSize());
    const QSizeF d = selectionAutoPanDelta(*p, visible, selectionAutoPanEdgeDistance);
    if (d.isNull())
        return; // the pointer has left the band
    if (context_.scrollDocument(d)) {
        const QPointF q = currentMouseDocumentPoint().value_or(*p + QPointF(d.width(), d.height()));
        lastSelectionAutoPanDocumentPoint_ = q;
        const CanvasGeometry g = context_.geometry();
        const double z = context_.zoom();
        const QPointF c = g.unclampedCanvasPointFromWorkspace(q, z);
        context_.setHovered(c);
        updateSelectionCreation(CanvasPoint{c.x(), c.y()}, context_.modifiers());
    }
    // At a scroll limit the ticks go on, doing nothing, while the pointer stays in the band.
    selectionAutoPanTimer_.start();
}

void SelectionTool::stopSelectionAutoPan()
{
    selectionAutoPanTimer_.stop();
    lastSelectionAutoPanDocumentPoint_.reset();
}

// The pointer does not move on screen while the view scrolls under it: its document point is
// its last viewport position plus the current scroll origin.
std::optional<QPointF> SelectionTool::currentMouseDocumentPoint() const
{
    if (!selectionPointerViewportPos_)
        return std::nullopt;
    return *selectionPointerViewportPos_ + context_.scrollOrigin();
}
