#include "views/canvas/CanvasView.h"

#include "stores/ProjectStore.h"

#include <QCoreApplication>
#include <QEvent>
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
    // A scroll bar repaints whenever its page step is set, changed or not, and this runs at
    // every step of a drag that moves a selection.
    const auto setPageStep = [](QScrollBar* bar, int step) {
        if (bar->pageStep() != step)
            bar->setPageStep(step);
    };
    h->setRange(0, std::max(0, int(std::ceil(size.width() - view.width() - 0.5))));
    setPageStep(h, std::max(1, view.width()));
    v->setRange(0, std::max(0, int(std::ceil(size.height() - view.height() - 0.5))));
    setPageStep(v, std::max(1, view.height()));
    isUpdatingScrollBars_ = false;
}

void CanvasView::layOutOnlyWhenAScrollBarComesOrGoes()
{
    // The scroll area lays itself out again whenever a scroll bar's range changes, and raising
    // the bars there repaints both, while a drag of a selection changes the range at every step.
    // The layout matters only when a bar is to appear or go; if the scroll area's own connection
    // cannot be undone, it stays, and only costs those repaints.
    for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()}) {
        if (!disconnect(bar, SIGNAL(rangeChanged(int, int)), this, SLOT(_q_showOrHideScrollBars())))
            continue;
        const Qt::Orientation orientation = bar->orientation();
        connect(bar, &QScrollBar::rangeChanged, this, [this, bar, orientation](int minimum, int maximum) {
            const Qt::ScrollBarPolicy policy =
                orientation == Qt::Horizontal ? horizontalScrollBarPolicy() : verticalScrollBarPolicy();
            if (policy == Qt::ScrollBarAsNeeded && (maximum > minimum) != bar->isVisibleTo(this))
                QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
        });
    }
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
