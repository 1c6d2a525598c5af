// The selection tools' place in the canvas: what they hand the renderer, the marching ants,
// the arrow keys, and their answers to changes from outside.
#include "views/canvas/CanvasView.h"

#include "stores/ProjectStore.h"
#include "views/canvas/SelectionArrowKeyHandlingView.h"
#include "views/canvas/SelectionOverlay.h"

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
    connect(&store_, &ProjectStore::openProjectsChanged, this, [this, refresh] {
        selectionProjectsChanged();
        refresh();
    });
    connect(&store_, &ProjectStore::activeProjectIDChanged, this, refresh);
    connect(&store_, &ProjectStore::selectedToolChanged, this, [this, refresh] {
        stopSelectionAutoPan();
        refresh();
    });
    connect(&store_, &ProjectStore::magicWandMatchPercentageChanged, this,
            &CanvasView::refreshMagicWandSelectionForMatchChange);
    refresh();
}

void CanvasView::applySelectionRenderInput(CanvasRenderer::Input& in) const
{
    if (in.liveImage || liveSelectionImage_.isNull() || activeSelectionLayerID_.isNull())
        return;
    in.liveImage = &liveSelectionImage_;
    in.liveLayerID = activeSelectionLayerID_;
}

void CanvasView::paintSelectionOverlay(QPainter& painter)
{
    const std::optional<PixelSelection> selection = currentSelection();
    const double z = effectiveZoom();
    if (!selection || !(z > 0))
        return;
    const QRectF visible = geometryAt().visibleCanvasScreenRect(QRectF(scrollOrigin(), viewportSize_), z);
    painter.save();
    painter.translate(canvasOriginInViewport());
    SelectionOverlay::paint(painter, *selection, z, visible, SelectionDottedLine::currentPhase(),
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

QRegion CanvasView::selectionOverlayDirtyRegion() const
{
    const std::optional<PixelSelection> selection = currentSelection();
    const double z = effectiveZoom();
    if (!selection || !(z > 0))
        return {};
    const QRectF visible = geometryAt().visibleCanvasScreenRect(QRectF(scrollOrigin(), viewportSize_), z);
    const QPointF o = canvasOriginInViewport();
    const QRegion region = SelectionOverlay::animatedRegion(*selection, z, visible)
                               .translated(int(std::floor(o.x())), int(std::floor(o.y())));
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

// A write that was not announced (and not this view's own) while pixels are lifted: the move
// goes on only while the layer still holds the pixels it lifted them from.
void CanvasView::selectionProjectsChanged()
{
    if (isWritingProject_ || activeSelectionLayerID_.isNull())
        return;
    const PaintProject* p = project();
    const PaintLayer* layer = p ? p->layer(activeSelectionLayerID_) : nullptr;
    if (!layer || layer->bitmapPNGData != selectionSourcePNG_)
        endSelectionWork(false);
}

// A command is about to change the project (commit), or another project takes the view (drop).
void CanvasView::endSelectionWork(bool commit)
{
    const bool hadWork = isCreatingSelection() || selectionDragMode_.has_value() || isSelectionDrag_;
    stopSelectionAutoPan();
    if (isCreatingSelection()) {
        if (commit)
            finishSelectionCreation(std::nullopt);
        else
            resetSelectionCreation();
    } else if (selectionDragMode_) {
        if (commit) {
            finishSelectionTransform();
        } else {
            // Put the outline back where the pixels still are.
            const std::optional<PixelSelection> start = selectionStartRect_;
            const bool movedPixels = !activeSelectionLayerID_.isNull();
            resetSelectionTransform();
            if (movedPixels && start && project() && project()->pixelSelection)
                writeSelection(true, start);
        }
    } else if (commit && store_.selectedTool() == PaintTool::magicWand && didCreateSelection_) {
        finishSelectionCreation(std::nullopt);
    }
    didCreateSelection_ = false;
    if (hadWork && isLeftDragging_)
        dragAbandoned_ = true;
}
