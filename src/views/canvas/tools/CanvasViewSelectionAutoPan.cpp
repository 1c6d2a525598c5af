// While a selection is dragged out near or past the edge of the visible area, the view scrolls
// that way by itself, one step per frame, and the selection follows the pointer.
#include "views/canvas/CanvasView.h"

#include "stores/ProjectStore.h"

#include <QPointer>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

QSizeF CanvasView::selectionAutoPanDelta(QPointF p, const QRectF& v, double e)
{
    // 4 points at the band's inner boundary, 24 at the visible edge, at most 40 further out.
    auto step = [e](double depth) { return 4 + 20 * std::min(std::max(depth, 0.0), 1.8); };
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

void CanvasView::updateSelectionAutoPan(QPointF documentPoint)
{
    lastSelectionAutoPanDocumentPoint_ = documentPoint;
    if (!isCreatingSelection()) {
        stopSelectionAutoPan();
        return;
    }
    const QSizeF d = selectionAutoPanDelta(documentPoint, QRectF(scrollOrigin(), viewportSize_),
                                           selectionAutoPanEdgeDistance);
    if (d.isNull())
        return; // a running chain ends by itself at its next tick
    selectionAutoPanGeneration_ += 1;
    scheduleSelectionAutoPan(selectionAutoPanGeneration_);
}

void CanvasView::scheduleSelectionAutoPan(int generation)
{
    QPointer<CanvasView> self(this);
    QTimer::singleShot(selectionAutoPanFrameIntervalMs, this, [self, generation] {
        if (self)
            self->runSelectionAutoPan(generation);
    });
}

void CanvasView::runSelectionAutoPan(int generation)
{
    if (generation != selectionAutoPanGeneration_ || !isCreatingSelection()
        || !createsSelectionRegion(store_.selectedTool()))
        return;
    std::optional<QPointF> p = currentMouseDocumentPoint();
    if (!p)
        p = lastSelectionAutoPanDocumentPoint_;
    if (!p)
        return;
    lastSelectionAutoPanDocumentPoint_ = p;
    const QSizeF d = selectionAutoPanDelta(*p, QRectF(scrollOrigin(), viewportSize_), selectionAutoPanEdgeDistance);
    if (d.isNull())
        return; // the pointer has left the band
    if (scrollDocument(d)) {
        const QPointF q = currentMouseDocumentPoint().value_or(*p + QPointF(d.width(), d.height()));
        lastSelectionAutoPanDocumentPoint_ = q;
        const CanvasGeometry g = geometryAt();
        const double z = effectiveZoom();
        const QPointF c = g.unclampedCanvasPointFromWorkspace(q, z);
        setHovered(c);
        updateSelectionCreation(CanvasPoint{c.x(), c.y()}, currentModifiers_);
    }
    // At a scroll limit the ticks go on, doing nothing, while the pointer stays in the band.
    scheduleSelectionAutoPan(generation);
}

void CanvasView::stopSelectionAutoPan()
{
    selectionAutoPanGeneration_ += 1;
    lastSelectionAutoPanDocumentPoint_.reset();
}

// The pointer does not move on screen while the view scrolls under it: its document point is
// its last viewport position plus the current scroll origin.
std::optional<QPointF> CanvasView::currentMouseDocumentPoint() const
{
    if (!selectionPointerViewportPos_)
        return std::nullopt;
    return *selectionPointerViewportPos_ + scrollOrigin();
}

bool CanvasView::scrollDocument(QSizeF delta)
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
