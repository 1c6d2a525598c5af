// The magic wand, arrow-key nudges and the Shift key during a selection drag.
#include "views/canvas/CanvasView.h"

#include "models/codecs/PngCodec.h"
#include "raster/LayerRasterService.h"
#include "stores/ProjectStore.h"

#include <QDateTime>

#include <cmath>

// --- magic wand ------------------------------------------------------------------------------

void CanvasView::selectMagicWandArea(CanvasPoint p)
{
    // The pick runs on the selected layer alone. With no such layer, or when the pick yields no
    // region, the current selection is cleared rather than kept.
    const PaintProject* proj = project();
    if (!proj)
        return;
    // The wand always replaces the selection, reads hidden and locked layers alike and leaves
    // floating pixels alone.
    const PaintLayer* layer = proj->layer(proj->selectedLayerID);
    if (!layer) {
        writeSelection(false, std::nullopt);
        didCreateSelection_ = false;
        return;
    }
    const std::optional<PixelSelection> region = LayerRasterService::magicWandSelection(
        *layer, proj->canvasWidth, proj->canvasHeight, p, store_.magicWandMatchPercentage());
    if (!region) {
        writeSelection(false, std::nullopt);
        didCreateSelection_ = false;
        return;
    }
    // The seed holds the layer's id and the picked point, so
    // refreshMagicWandSelectionForMatchChange can repeat the same pick with another percentage.
    magicWandSeed_ = MagicWandSeed{layer->id, p};
    writeSelection(true, region);
    didCreateSelection_ = true;
}

// Repeats the last pick with the current match percentage. It reads the layer of the seed, even if
// another one has been selected since. A pick that yields nothing leaves the selection as it was,
// unlike in selectMagicWandArea.
void CanvasView::refreshMagicWandSelectionForMatchChange()
{
    if (store_.selectedTool() != PaintTool::magicWand || !magicWandSeed_)
        return;
    const PaintProject* proj = project();
    const PaintLayer* layer = proj ? proj->layer(magicWandSeed_->layerID) : nullptr;
    if (!layer)
        return;
    const std::optional<PixelSelection> region = LayerRasterService::magicWandSelection(
        *layer, proj->canvasWidth, proj->canvasHeight, magicWandSeed_->point, store_.magicWandMatchPercentage());
    // No entry of its own: the next recorded step carries the re-picked selection.
    if (region)
        writeSelection(true, region);
}

// --- nudging -----------------------------------------------------------------------------------

bool CanvasView::canNudgeSelectionWithArrowKeys() const
{
    const PaintTool tool = store_.selectedTool();
    return (tool == PaintTool::moveSelectedPixels || tool == PaintTool::moveSelection) && currentSelection();
}

// Moves the outline by delta in canvas units and, with moveSelectedPixels, the pixels under it as
// well. Any other tool counts as an outline move here, so the choice of tool is left to
// canNudgeSelectionWithArrowKeys.
void CanvasView::nudgeSelection(QSizeF delta)
{
    const std::optional<PixelSelection> selection = currentSelection();
    const PaintProject* proj = project();
    if (!selection || !proj)
        return;
    // Normalizing turns a negative size into a positive one: x 10 and width -4, nudged by 1,
    // become x 7 and width 4.
    const QRectF r = QRectF(selection->x + delta.width(), selection->y + delta.height(), selection->width,
                            selection->height)
                         .normalized();
    // The result lies on whole pixels and never shrinks to nothing: x 11.4 becomes 11, and a width
    // of 0.3 rounds to 0 and is raised to 1. The mask travels along unchanged.
    const PixelSelection moved{std::round(r.x()), std::round(r.y()), std::max(std::round(r.width()), 1.0),
                               std::max(std::round(r.height()), 1.0), selection->maskPNGData};
    // Written before the pixels are looked at, so the outline moves even when they cannot. The
    // local selection still holds the old place, which the lifting and clearing below rely on.
    writeSelection(true, moved);

    if (store_.selectedTool() != PaintTool::moveSelectedPixels) {
        recordSelectionHistory(QStringLiteral("Move Selection"), QStringLiteral("cursorarrow"));
        return;
    }
    proj = project();
    const PaintLayer* layer = proj ? proj->layer(proj->selectedLayerID) : nullptr;
    if (!layer || !layer->isVisible || layer->isLocked)
        return; // only the outline moved
    if (proj->floatingSelection && proj->floatingSelection->layerID == layer->id) {
        // Floating pixels are shown at the moved rectangle; they stay floating, unrecorded.
        writeProject([](PaintProject& p) { p.lastModified = QDateTime::currentDateTimeUtc(); });
        return;
    }
    const double w = proj->canvasWidth;
    const double h = proj->canvasHeight;
    const QRectF work = LayerRasterService::detail::workRect(*selection, w, h);
    if (LayerRasterService::detail::isEmptyRect(work))
        return;
    const std::optional<QImage> lifted = LayerRasterService::croppedPixels(*layer, w, h, *selection);
    const std::optional<QImage> pixels = LayerRasterService::detail::layerPixels(*layer, w, h);
    if (!lifted || !pixels)
        return; // a layer whose bytes do not decode keeps them
    // The clearing works on a copy, so the layer keeps its pixels until the new picture has been
    // encoded.
    QImage base = *pixels;
    LayerRasterService::detail::clearSelectedPixels(base, w, h, work,
                                                    LayerRasterService::detail::fittedSelectionMask(*selection, work));
    // The old place must be cleared before the lifted pixels are put down. A 10 pixel wide
    // selection nudged by 1 shares 9 columns with its old place, and clearing afterwards would
    // erase them.
    const QImage placed = LayerRasterService::compositedTransformedImage(
        *lifted, base, w, h, QRectF(moved.x, moved.y, moved.width, moved.height));
    const std::optional<PngData> png = PngCodec::encode(placed, layer->bitmapPNGData);
    if (!png)
        return;
    // The lambda finds the layer by id in the project it is handed, since the const pointer above
    // belongs to the earlier read.
    const QUuid layerID = layer->id;
    recordSelectionHistory(QStringLiteral("Move Pixels"), QStringLiteral("arrow.up.and.down.and.arrow.left.and.right"),
                           [&](PaintProject& p) {
                               if (PaintLayer* l = p.layer(layerID))
                                   l->bitmapPNGData = *png;
                           });
}

// --- Shift during a drag -------------------------------------------------------------------------

void CanvasView::refreshSelectionForModifierChange(Qt::KeyboardModifiers flags)
{
    // Applies the last known point or drag value again with the new modifiers, so pressing or
    // releasing Shift shows at once, without a pointer move. A selection being created goes before
    // one being dragged.
    const PaintTool tool = store_.selectedTool();
    if (!usesSelectionGesture(tool) || dragAbandoned_)
        return;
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
