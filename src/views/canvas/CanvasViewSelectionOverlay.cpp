// The selection's place in the canvas: what the selection tools hand the renderer, the
// marching ants and the arrow keys.
#include "views/canvas/CanvasView.h"

#include "stores/ProjectStore.h"
#include "views/canvas/SelectionArrowKeyHandlingView.h"
#include "views/canvas/SelectionOverlay.h"
#include "views/canvas/tools/SelectionTool.h"

#include <QPainter>
#include <QTimer>

#include <cmath>

void CanvasView::setUpSelectionTools()
{
    selectionAnimationTimer_ = new QTimer(this);
    selectionAnimationTimer_->setInterval(selectionAnimationIntervalMs);
    connect(selectionAnimationTimer_, &QTimer::timeout, this, &CanvasView::selectionAnimationTick);
    arrowKeyView_ = new SelectionArrowKeyHandlingView(this, [this](QSizeF delta) { nudgeSelection(delta); }, this);
    auto refresh = [this] {
        if (arrowKeyView_)
            arrowKeyView_->setEnabled(canNudgeSelectionWithArrowKeys());
        updateSelectionAnimation();
    };
    connect(&store_, &ProjectStore::openProjectsChanged, this, refresh);
    connect(&store_, &ProjectStore::activeProjectIDChanged, this, refresh);
    connect(&store_, &ProjectStore::selectedToolChanged, this, [this, refresh] {
        selectionTool_->stopSelectionAutoPan();
        refresh();
    });
    refresh();
}



std::optional<PixelSelection> CanvasView::currentSelection() const { return selectionTool_->currentSelection(); }

bool CanvasView::canNudgeSelectionWithArrowKeys() const { return selectionTool_->canNudgeWithArrowKeys(); }

void CanvasView::nudgeSelection(QSizeF delta)
{
    // While a button is held the drag has the selection, as it keeps the tool it began with and
    // ignores the other button: the key is taken and does nothing, so the drag stays one step
    // and ends where the pointer puts it.
    if (drag_)
        return;
    selectionTool_->nudge(delta);
}

const std::optional<SelectionTool::MagicWandSeed>& CanvasView::magicWandSeed() const
{
    return selectionTool_->magicWandSeed();
}

bool CanvasView::isCreatingSelection() const { return selectionTool_->isCreatingSelection(); }

bool CanvasView::isTransformingSelection() const { return selectionTool_->isTransformingSelection(); }

bool CanvasView::hasPendingSelectionAutoPan() const { return selectionTool_->hasPendingSelectionAutoPan(); }

void CanvasView::paintSelectionOverlay(QPainter& painter)
{
    const std::optional<PixelSelection> selection = currentSelection();
    const double z = effectiveZoom();
    if (!selection || !(z > 0))
        return;
    const QRectF visible = geometryAt().visibleCanvasScreenRect(QRectF(scrollOrigin(), viewportSize_), z);
    painter.save();
    painter.translate(canvasOriginInViewport());
    SelectionOverlay::paint(painter, *selection, store_.pixels(), z, visible, SelectionDottedLine::currentPhase(),
                            palette().color(QPalette::Highlight));
    painter.restore();
}

bool CanvasView::isSelectionAnimationRunning() const
{
    return selectionAnimationTimer_ && selectionAnimationTimer_->isActive();
}

// The ants march only while a selection is on screen.
void CanvasView::updateSelectionAnimation()
{
    if (!selectionAnimationTimer_)
        return;
    const bool wanted = hasAppeared_ && isVisible() && currentSelection().has_value();
    if (wanted && !selectionAnimationTimer_->isActive())
        selectionAnimationTimer_->start();
    else if (!wanted && selectionAnimationTimer_->isActive())
        selectionAnimationTimer_->stop();
}

QRegion CanvasView::selectionOverlayDirtyRegion(bool withHandles) const
{
    const std::optional<PixelSelection> selection = currentSelection();
    const double z = effectiveZoom();
    if (!selection || !(z > 0))
        return {};
    const QRectF visible = geometryAt().visibleCanvasScreenRect(QRectF(scrollOrigin(), viewportSize_), z);
    const QPointF o = canvasOriginInViewport();
    QRegion overlay = SelectionOverlay::animatedRegion(*selection, store_.pixels(), z, visible);
    if (withHandles)
        overlay += SelectionOverlay::handlesRegion(*selection, z);
    const QRegion region = overlay.translated(int(std::floor(o.x())), int(std::floor(o.y())));
    // One more pixel for the fraction the whole-pixel shift dropped.
    QRegion grown;
    for (const QRect& r : region)
        grown += r.adjusted(-1, -1, 1, 1);
    return grown & QRegion(viewport()->rect());
}

void CanvasView::selectionAnimationTick()
{
    const QRegion region = selectionOverlayDirtyRegion();
    if (region.isEmpty()) {
        updateSelectionAnimation();
        return;
    }
    viewport()->update(region);
}
