// The magic wand, arrow-key nudges and the Shift key during a selection drag.
#include "views/canvas/tools/SelectionTool.h"

#include "models/pixels/PixelCache.h"
#include "raster/LayerRasterService.h"
#include "stores/ProjectStore.h"
#include "views/canvas/tools/CanvasToolContext.h"


#include <cmath>

// --- magic wand ------------------------------------------------------------------------------

namespace {

// A pick that could not be made (memory ran out) changes nothing: the status line says why.
void reportFailedPick(CanvasToolContext& context, const Failure& failure)
{
    context.showFailure(title(PaintTool::magicWand) + QStringLiteral(" failed: ") + failure.description);
}

}

void SelectionTool::selectMagicWandArea(CanvasPoint p)
{
    const PaintProject* proj = context_.project();
    if (!proj)
        return;
    // The wand always replaces the selection, reads hidden and locked layers alike and leaves
    // floating pixels alone.
    const PaintLayer* layer = proj->layer(proj->selectedLayerID);
    if (!layer) {
        context_.writeSelection(false, std::nullopt);
        didCreateSelection_ = false;
        return;
    }
    const Result<std::optional<PixelSelection>> region = LayerRasterService::magicWandSelection(
        context_.pixels(), *layer, proj->canvasWidth, proj->canvasHeight, p,
        context_.settings().magicWandMatchPercentage());
    if (!region) {
        reportFailedPick(context_, region.failure());
        return;
    }
    if (!*region) {
        context_.writeSelection(false, std::nullopt);
        didCreateSelection_ = false;
        return;
    }
    magicWandSeed_ = MagicWandSeed{layer->id, p};
    context_.writeSelection(true, *region);
    didCreateSelection_ = true;
}

void SelectionTool::refreshMagicWandSelectionForMatchChange()
{
    if (context_.settings().selectedTool() != PaintTool::magicWand || !magicWandSeed_)
        return;
    const PaintProject* proj = context_.project();
    const PaintLayer* layer = proj ? proj->layer(magicWandSeed_->layerID) : nullptr;
    if (!layer)
        return;
    const Result<std::optional<PixelSelection>> region = LayerRasterService::magicWandSelection(
        context_.pixels(), *layer, proj->canvasWidth, proj->canvasHeight, magicWandSeed_->point,
        context_.settings().magicWandMatchPercentage());
    if (!region) {
        reportFailedPick(context_, region.failure());
        return;
    }
    // No entry of its own: the next recorded step carries the re-picked selection.
    if (*region)
        context_.writeSelection(true, *region);
}

// --- nudging -----------------------------------------------------------------------------------

bool SelectionTool::canNudgeWithArrowKeys() const
{
    const PaintTool tool = context_.settings().selectedTool();
    return (tool == PaintTool::moveSelectedPixels || tool == PaintTool::moveSelection) && currentSelection();
}

void SelectionTool::nudge(QSizeF delta)
{
    const std::optional<PixelSelection> selection = currentSelection();
    const PaintProject* proj = context_.project();
    if (!selection || !proj)
        return;
    const QRectF r = QRectF(selection->x + delta.width(), selection->y + delta.height(), selection->width,
                            selection->height)
                         .normalized();
    const PixelSelection moved{std::round(r.x()), std::round(r.y()), std::max(std::round(r.width()), 1.0),
                               std::max(std::round(r.height()), 1.0), selection->maskPNGData};
    context_.writeSelection(true, moved);

    if (context_.settings().selectedTool() != PaintTool::moveSelectedPixels) {
        context_.changeProject(QStringLiteral("Move Selection"), QStringLiteral("cursorarrow"));
        return;
    }
    dropNudgedPixels(*selection, moved);
}

// A nudge of Move Selected Pixels is a drop: the layer composed once with the pixels lifted from
// `selection` and put down at `moved`.
void SelectionTool::dropNudgedPixels(const PixelSelection& selection, const PixelSelection& moved)
{
    const PaintProject* proj = context_.project();
    const PaintLayer* layer = proj ? proj->layer(proj->selectedLayerID) : nullptr;
    if (!layer || !layer->isVisible || layer->isLocked)
        return; // only the outline moved
    if (proj->floatingSelection && proj->floatingSelection->layerID == layer->id) {
        // Floating pixels are shown at the moved rectangle; they stay floating, unrecorded.
        context_.changeProject({}, {});
        return;
    }
    const double w = proj->canvasWidth;
    const double h = proj->canvasHeight;
    const QRectF work = LayerRasterService::detail::workRect(selection, w, h);
    if (LayerRasterService::detail::isEmptyRect(work))
        return;
    PixelCache& cache = context_.pixels();
    const QString title = QStringLiteral("Move Pixels");
    const std::optional<QImage> pixels = LayerRasterService::detail::layerPixels(cache, *layer, w, h);
    if (!pixels) {
        // A layer whose pixels cannot be had (no memory for them, or bytes that do not decode)
        // keeps its bytes.
        context_.reportUnstoredEdit(title);
        return;
    }
    const MovedPixels movedPixels(
        *pixels, LayerRasterService::detail::bitmapRect(work),
        LayerRasterService::detail::placedSelectionMask(cache, selection, work),
        LayerRasterService::detail::liftedPixelsTarget(selection, work, QRectF(moved.x, moved.y, moved.width, moved.height)));
    const Result<std::optional<PngData>> png = composedMove(*layer, movedPixels);
    if (!png) {
        reportFailedMove(title, png.failure());
        return;
    }
    const QUuid layerID = layer->id;
    context_.changeProject(title, QStringLiteral("arrow.up.and.down.and.arrow.left.and.right"),
                           [&](PaintProject& p) {
                               if (PaintLayer* l = p.layer(layerID))
                                   l->bitmapPNGData = *png;
                           });
    // Another nudge is likely to follow: the memory it writes is made ready meanwhile.
    if (*png) {
        const QRect lifted = movedPixels.lifted() & pixels->rect();
        LargeImageAllocation::makeReady(cache.imagesAnEditMakes(**png, pixels->size(), lifted.height()));
    }
}

// --- Shift during a drag -------------------------------------------------------------------------

void SelectionTool::refreshSelectionForModifierChange(Qt::KeyboardModifiers flags)
{
    const PaintTool tool = dragTool_;
    if (currentSelectionCreationPoint_) {
        updateSelectionCreation(*currentSelectionCreationPoint_, flags);
    } else if (currentSelectionDragValue_ && selectionDragMode_) {
        const SelectionDragValue value = *currentSelectionDragValue_;
        if (tool == PaintTool::moveSelection)
            transformSelectionOutline(value, flags);
        else
            transformSelectedPixels(value, flags);
    }
}
