// Moving and resizing the selection outline (Move Selection) or the selected pixels (Move
// Selected Pixels).
#include "views/canvas/tools/SelectionTool.h"

#include "models/pixels/PixelCache.h"
#include "raster/LayerRasterService.h"
#include "support/ImageRows.h"
#include "support/ParallelStrips.h"
#include "stores/ProjectStore.h"
#include "views/canvas/tools/CanvasToolContext.h"

#include <cmath>

namespace {

constexpr double handleHitSize = 12;

// Standardized, on whole pixels (halves away from zero), at least one pixel each way.
QRectF roundedPlacement(const QRectF& rect)
{
    const QRectF r = rect.normalized();
    return QRectF(std::round(r.x()), std::round(r.y()), std::max(std::round(r.width()), 1.0),
                  std::max(std::round(r.height()), 1.0));
}

QRectF rectOf(const PixelSelection& s) { return QRectF(s.x, s.y, s.width, s.height); }

}

std::optional<SelectionDragMode> SelectionTool::selectionDragMode(QPointF local, const PixelSelection& s) const
{
    const QPointF q = local - QPointF(context_.geometry().gutter, context_.geometry().gutter);
    const double z = context_.zoom();
    const QRectF r(s.x * z, s.y * z, s.width * z, s.height * z);
    // The boxes keep their size at every zoom; on a tiny selection the first handle wins.
    for (SelectionHandle handle : allSelectionHandles) {
        const QPointF c = selectionHandlePoint(handle, r);
        const QRectF box(c.x() - handleHitSize / 2, c.y() - handleHitSize / 2, handleHitSize, handleHitSize);
        if (box.contains(q))
            return SelectionDragMode::resize(handle);
    }
    if (r.normalized().contains(q))
        return SelectionDragMode::move();
    return std::nullopt;
}

bool SelectionTool::takesPressBeyondCanvasImage(PaintTool tool, QPointF local) const
{
    if (tool != PaintTool::moveSelectedPixels && tool != PaintTool::moveSelection)
        return false;
    const std::optional<PixelSelection> selection = currentSelection();
    const std::optional<SelectionDragMode> hit = selection ? selectionDragMode(local, *selection) : std::nullopt;
    // Off the canvas the pixel tool takes only a handle, as the drag's first step does.
    return hit && (tool == PaintTool::moveSelection || hit->isResize());
}

bool SelectionTool::isCanvasLocation(QPointF local) const
{
    const PaintProject* p = context_.project();
    if (!p)
        return false;
    const double z = context_.zoom();
    return QRectF(0, 0, p->canvasWidth * z, p->canvasHeight * z)
        .contains(local - QPointF(context_.geometry().gutter, context_.geometry().gutter));
}

void SelectionTool::selectFullCanvasForMove()
{
    resetSelectionTransform();
    magicWandSeed_.reset();
    const PaintProject* p = context_.project();
    if (p)
        context_.writeSelection(true, PixelSelection{0, 0, p->canvasWidth, p->canvasHeight, std::nullopt});
}

std::optional<PixelSelection> SelectionTool::placedSelection(const SelectionDragValue& v,
                                                          Qt::KeyboardModifiers flags) const
{
    const double z = context_.zoom();
    if (!selectionStartRect_ || !selectionDragMode_ || !(z > 0))
        return std::nullopt;
    // Always from the start selection and the total translation, so rounding never piles up.
    const QPointF t = v.translation() / z;
    const QRectF start = rectOf(*selectionStartRect_);
    const QRectF moved = selectionDragMode_->isResize()
        ? resizedRect(start, selectionDragMode_->handle, QSizeF(t.x(), t.y()), flags.testFlag(Qt::ShiftModifier))
        : start.translated(t);
    const QRectF r = roundedPlacement(moved);
    return PixelSelection{r.x(), r.y(), r.width(), r.height(), selectionStartRect_->maskPNGData};
}

void SelectionTool::transformSelectionOutline(const SelectionDragValue& v, Qt::KeyboardModifiers flags)
{
    const std::optional<PixelSelection> selection = currentSelection();
    if (!selection) {
        resetSelectionTransform();
        return;
    }
    if (!selectionDragMode_) {
        const std::optional<SelectionDragMode> hit = selectionDragMode(v.startLocation, *selection);
        if (!hit)
            return;
        selectionDragMode_ = hit;
        selectionStartRect_ = selection;
    }
    currentSelectionDragValue_ = v;
    if (const std::optional<PixelSelection> placed = placedSelection(v, flags)) {
        context_.writeSelection(true, placed);
        didTransformSelection_ = true;
    }
}

void SelectionTool::transformSelectedPixels(const SelectionDragValue& v, Qt::KeyboardModifiers flags)
{
    const PaintProject* proj = context_.project();
    const std::optional<PixelSelection> selection = currentSelection();
    const PaintLayer* layer = proj ? proj->layer(proj->selectedLayerID) : nullptr;
    if (!selection || !layer || !layer->isVisible || layer->isLocked) {
        resetSelectionTransform();
        return;
    }
    const double w = proj->canvasWidth;
    const double h = proj->canvasHeight;
    if (!selectionDragMode_) {
        const std::optional<SelectionDragMode> hit = selectionDragMode(v.startLocation, *selection);
        std::optional<SelectionDragMode> mode;
        if (hit && hit->isResize())
            mode = hit;
        else if (isCanvasLocation(v.startLocation))
            mode = SelectionDragMode::move();
        if (!mode)
            return;
        selectionDragMode_ = mode;
        selectionStartRect_ = selection;
        activeSelectionLayerID_ = layer->id;
        selectionSourcePNG_ = layer->bitmapPNGData;
        // Floating pixels are drawn where the selection is: moving it moves them.
        dragsFloatingSelection_ = proj->floatingSelection && proj->floatingSelection->layerID == layer->id
            && context_.pixels().decode(proj->floatingSelection->pngData);
        if (!dragsFloatingSelection_) {
            // Lift the selected pixels: the layer's own decoded pixels, read through the mask.
            // Nothing is copied; the layer stays as it is until the drag ends.
            const QRectF work = LayerRasterService::detail::workRect(*selection, w, h);
            if (!LayerRasterService::detail::isEmptyRect(work)) {
                // A layer whose bytes do not decode keeps them: nothing is lifted.
                liftedLayer_ = LayerRasterService::detail::layerPixels(context_.pixels(), *layer, w, h).value_or(QImage());
                liftedRect_ = LayerRasterService::detail::bitmapRect(work);
                liftedMask_ = LayerRasterService::detail::placedSelectionMask(context_.pixels(), *selection, work);
                // The drop brings the layer's levels up to date and, for a move over many of the
                // layer's rows, makes the layer whole: their memory is made ready while the drag
                // goes on.
                if (!liftedLayer_.isNull() && layer->bitmapPNGData) {
                    dropMemory_.emplace(context_.pixels().imagesAnEditMakes(
                        *layer->bitmapPNGData, liftedLayer_.size(), (liftedRect_ & liftedLayer_.rect()).height()));
                }
            }
        }
        lastLiveSelectionTarget_ = QRectF();
    }
    currentSelectionDragValue_ = v;
    if (activeSelectionLayerID_ != layer->id || !selectionDragMode_ || !selectionStartRect_
        || (!dragsFloatingSelection_ && liftedLayer_.isNull()))
        return;
    const std::optional<PixelSelection> placed = placedSelection(v, flags);
    if (!placed)
        return;
    context_.writeSelection(true, placed);
    updateLiveSelectionImage(rectOf(*placed));
    didTransformSelection_ = true;
}

// The lifted pixels placed at the target, and the canvas repainted where they were and are. Lifted
// pixels keep their place within the selection's rectangle, part of which may lie off the canvas.
void SelectionTool::updateLiveSelectionImage(const QRectF& target)
{
    QRectF dirty = target;
    if (!dragsFloatingSelection_ && selectionStartRect_) {
        shownMove_.emplace(liftedLayer_, liftedRect_, liftedMask_,
                           LayerRasterService::detail::liftedPixelsTarget(*selectionStartRect_, QRectF(liftedRect_),
                                                                        target));
        if (lastLiveSelectionTarget_.isNull())
            dirty = dirty.united(QRectF(liftedRect_));
    }
    if (!lastLiveSelectionTarget_.isNull())
        dirty = dirty.united(lastLiveSelectionTarget_);
    lastLiveSelectionTarget_ = target;
    context_.repaintCanvasRect(dirty.adjusted(-1, -1, 1, 1));
}

Result<std::optional<PngData>> SelectionTool::composedMove(const PaintLayer& layer, const MovedPixels& moved)
{
    const PaintProject* proj = context_.project();
    if (!proj)
        return Failure{};
    const QRect changed = moved.changed() & moved.layer().rect();
    if (changed.isEmpty())
        return layer.bitmapPNGData;
    dropEdit_.begin(this, layer, proj->canvasWidth, proj->canvasHeight);
    if (dropEdit_.hasImage() && dropEdit_.imageSize() != moved.layer().size())
        return Failure{};
    // A move over many of the layer's rows takes every row at once, in parallel, into memory that
    // is ready (made so as the drag began, by the same rule), and composes the rows it changes
    // straight into it, whole, to be compressed later; a smaller one takes only the rows it
    // changes.
    const bool whole = dropEdit_.takesEveryRow(changed.height());
    QImage* image = dropEdit_.paintOnRows(changed.top(), changed.bottom() + 1, true);
    if (!image) {
        dropEdit_.reset();
        return Failure{{}, FailureKind::outOfMemory};
    }
    const int left = whole ? 0 : changed.left();
    const int right = whole ? moved.layer().width() : changed.right() + 1;
    const ImageRows rows(*image);
    ParallelStrips::runBands(changed.height(), 16, [&](int begin, int end) {
        for (int y = changed.top() + begin; y < changed.top() + end; ++y)
            moved.row(y, left, right, rows.row(y) + left);
    });
    const std::optional<PixelCache::EditEncoding> encoded = dropEdit_.encoded();
    dropEdit_.reset();
    if (!encoded)
        return Failure{};
    return std::optional<PngData>(encoded->png);
}

void SelectionTool::reportFailedMove(const QString& title, const Failure& failure)
{
    if (failure.kind == FailureKind::outOfMemory)
        context_.reportUnpaintableEdit(title);
    else
        context_.reportUnstoredEdit(title);
}

void SelectionTool::finishSelectionTransform()
{
    const PaintProject* proj = context_.project();
    const PaintLayer* layer = proj ? proj->layer(activeSelectionLayerID_) : nullptr;
    const bool resized = selectionDragMode_ && selectionDragMode_->isResize();
    if (didTransformSelection_ && layer && !lastLiveSelectionTarget_.isNull()
        && (dragsFloatingSelection_ || shownMove_)) {
        if (proj->floatingSelection && proj->floatingSelection->layerID == layer->id) {
            // The floating pixels stay floating, now shown at the placed rectangle.
            resetSelectionTransform();
            context_.changeProject(resized ? QStringLiteral("Resize Floating Pixels")
                                           : QStringLiteral("Move Floating Pixels"),
                                   resized ? QStringLiteral("arrow.up.left.and.arrow.down.right")
                                           : QStringLiteral("arrow.up.and.down.and.arrow.left.and.right"));
            return;
        }
        if (!shownMove_) {
            resetSelectionTransform();
            return;
        }
        // The layer is composed once, and only the strips of the rows the move changed are
        // compressed again.
        const Result<std::optional<PngData>> png = composedMove(*layer, *shownMove_);
        const QUuid layerID = layer->id;
        resetSelectionTransform();
        const QString title = resized ? QStringLiteral("Resize Selection") : QStringLiteral("Move Pixels");
        if (!png) {
            // The layer keeps its pixels rather than a half-written move.
            reportFailedMove(title, png.failure());
            return;
        }
        context_.changeProject(title,
                               resized ? QStringLiteral("arrow.up.left.and.arrow.down.right")
                                       : QStringLiteral("arrow.up.and.down.and.arrow.left.and.right"),
                               [&](PaintProject& p) {
                                   if (PaintLayer* l = p.layer(layerID))
                                       l->bitmapPNGData = *png;
                               });
        return;
    }
    if (didTransformSelection_ && dragTool_ == PaintTool::moveSelection) {
        resetSelectionTransform();
        context_.changeProject(resized ? QStringLiteral("Resize Selection Outline") : QStringLiteral("Move Selection"),
                               resized ? QStringLiteral("arrow.up.left.and.arrow.down.right")
                                       : QStringLiteral("cursorarrow"));
        return;
    }
    resetSelectionTransform();
}

void SelectionTool::resetSelectionTransform()
{
    const bool hadImage = !lastLiveSelectionTarget_.isNull() && (shownMove_ || dragsFloatingSelection_);
    shownMove_.reset();
    liftedLayer_ = QImage();
    liftedRect_ = QRect();
    liftedMask_.reset();
    dragsFloatingSelection_ = false;
    dropEdit_.reset();
    dropMemory_.reset();
    activeSelectionLayerID_ = QUuid();
    selectionDragMode_.reset();
    selectionStartRect_.reset();
    currentSelectionDragValue_.reset();
    selectionSourcePNG_.reset();
    lastLiveSelectionTarget_ = QRectF();
    didTransformSelection_ = false;
    if (hadImage)
        context_.requestRepaint();
}

const MovedPixels* SelectionTool::movedPixels() const
{
    if (!shownMove_ || lastLiveSelectionTarget_.isNull() || activeSelectionLayerID_.isNull())
        return nullptr;
    return &*shownMove_;
}
