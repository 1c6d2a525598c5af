#include "views/canvas/CanvasView.h"

#include "stores/ProjectStore.h"

#include <QPointer>
#include <QScrollBar>
#include <QTimer>

#include <cmath>

// The workspace is virtual: the scroll bars' values are the visible rectangle's top-left
// corner in workspace coordinates, their ranges follow the workspace size at a zoom.
void CanvasView::updateScrollBars(double zoom)
{
    if (isUpdatingScrollBars_)
        return;
    isUpdatingScrollBars_ = true;
    const QSizeF size = geometryAt().documentSize(zoom);
    const QSize view = viewport()->size();
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    h->setRange(0, std::max(0, int(std::ceil(size.width() - view.width() - 0.5))));
    h->setPageStep(std::max(1, view.width()));
    v->setRange(0, std::max(0, int(std::ceil(size.height() - view.height() - 0.5))));
    v->setPageStep(std::max(1, view.height()));
    isUpdatingScrollBars_ = false;
}

void CanvasView::applyZoomScrollOrigin(QPointF origin, double zoom)
{
    updateScrollBars(zoom);
    const QSizeF size = geometryAt().documentSize(zoom);
    const double maxX = std::max(size.width() - viewportSize_.width(), 0.0);
    const double maxY = std::max(size.height() - viewportSize_.height(), 0.0);
    const double x = std::min(std::max(origin.x(), 0.0), maxX);
    const double y = std::min(std::max(origin.y(), 0.0), maxY);
    horizontalScrollBar()->setValue(int(std::lround(x)));
    verticalScrollBar()->setValue(int(std::lround(y)));
    viewport()->update();
    followRestingPointer();
}

void CanvasView::scrollWorkspaceTo(QPointF origin) { applyZoomScrollOrigin(origin, effectiveZoom()); }

QPointF CanvasView::clearCentre() const
{
    // The middle of what the panels leave clear, where the viewport has such a part.
    const QRectF viewport(QPointF(0, 0), viewportSize_);
    const QRectF clear = store_.canvasClearArea().intersected(viewport);
    return clear.isEmpty() ? viewport.center() : clear.center();
}

void CanvasView::centerCanvasInViewport()
{
    const PaintProject* p = project();
    if (!p)
        return;
    const double z = effectiveZoom();
    const QPointF o = geometryAt().canvasDocumentOrigin(z);
    const int generation = ++zoomScrollGeneration_;
    const QPointF centre = clearCentre();
    const QPointF origin(p->canvasWidth * 0.5 * z + o.x() - centre.x(), p->canvasHeight * 0.5 * z + o.y() - centre.y());
    applyZoomScrollOrigin(origin, z);
    // Once more on the next turn, after a layout that the same update may still cause.
    QPointer<CanvasView> self(this);
    QTimer::singleShot(0, this, [self, generation, origin, z] {
        if (self && self->zoomScrollGeneration_ == generation)
            self->applyZoomScrollOrigin(origin, z);
    });
}
