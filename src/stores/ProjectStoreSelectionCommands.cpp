/*
 * Carries out the commands on a pixel selection: select all, drop, copy, cut and paste. The
 * selection lives in the project as a canvas flag, a rectangle and floating pixels that wait to be
 * merged into a layer. The editing commands announce the change, look the project up again by id,
 * edit a copy, store it and then record a history step. Cutting goes through copying first, and
 * the paste commands either fill a new project or end in one routine that merges, grows and places
 * the image.
 */
#include "stores/ProjectStore.h"

#include "models/CanvasLimits.h"
#include "models/pixels/PixelCache.h"
#include "services/platform/ClipboardImageService.h"
#include "raster/LayerRasterService.h"
#include "services/platform/PasteImageChoiceService.h"
#include "stores/ProjectStoreInternal.h"

#include <QPainter>
#include <QRectF>

#include <algorithm>
#include <cmath>

namespace {

QRectF rectOf(const PixelSelection& selection)
{
    return QRectF(selection.x, selection.y, selection.width, selection.height);
}

// The name the clipboard's PNG copy is given: the file's name without extension, else the title.
QString clipboardName(const PaintProject& project)
{
    return project.fileURL ? ProjectStoreInternal::fileBaseName(*project.fileURL) : project.title;
}

// A source position is used only when both coordinates are there and are numbers.
QPointF pasteOrigin(const PastedImage& image)
{
    // One coordinate alone, a NaN or an infinity sends the paste to the top-left corner; such a
    // value would otherwise end up in the selection's rectangle.
    if (image.sourceX && image.sourceY && std::isfinite(*image.sourceX) && std::isfinite(*image.sourceY))
        return QPointF(*image.sourceX, *image.sourceY);
    return QPointF(0, 0);
}

// Sizes from outside are checked before anything is allocated for them: why a paste is refused.
std::optional<QString> pasteSizeRefusal(const PastedImage& image)
{
    if (const std::optional<QString> refusal = CanvasLimits::refusal(image.width, image.height))
        return QStringLiteral("Paste failed: ") + *refusal;
    return std::nullopt;
}

// Grows every layer to the new size, anchored at the top-left corner, so that existing pixels
// keep their coordinates. A layer whose bytes do not decode keeps them: a blank would lose them.
bool growLayers(PixelCache& cache, PaintProject& project, double width, double height)
{
    // The work is done on a copy of the layers, so that a failure at the third layer leaves the
    // project with its first two as they were.
    std::vector<PaintLayer> grown = project.layers;
    for (PaintLayer& layer : grown) {
        const std::optional<QImage> pixels =
            LayerRasterService::detail::layerPixels(cache, layer, project.canvasWidth, project.canvasHeight);
        if (!pixels)
            continue;
        QImage canvas = LayerRasterService::transparentImage(width, height);
        if (canvas.isNull())
            return false;
        // A layer without a bitmap has nothing to draw, but still gets a transparent canvas of the
        // new size stored.
        if (layer.bitmapPNGData) {
            // The block ends the painter before the canvas is stored: QPainter has to be done with
            // an image before others use it.
            QPainter painter(&canvas);
            painter.drawImage(QPoint(0, 0), *pixels);
        }
        if (!LayerRasterService::detail::storePixels(cache, layer, canvas))
            return false;
    }
    // Layers and canvas size change together, and only after the loop has gone through without a
    // failure.
    project.layers = std::move(grown);
    project.canvasWidth = width;
    project.canvasHeight = height;
    return true;
}

// Floating pixels that a merge left floating although their layer is there: it failed.
bool floatingPixelsStay(const PaintProject& project)
{
    return project.floatingSelection && project.layer(project.floatingSelection->layerID);
}

}

bool ProjectStore::canDropSelection() const
{
    const std::optional<int> index = activeIndex();
    if (!index)
        return false;
    const PaintProject& project = openProjects_[size_t(*index)];
    return project.floatingSelection || project.isCanvasSelected || project.pixelSelection;
}

// Floating pixels are merged first as a history step of their own, so undoing the selection does
// not undo the merge with it.
void ProjectStore::selectAllCanvas()
{
    const std::optional<int> found = activeIndex();
    if (!found)
        return;
    const QUuid projectID = openProjects_[size_t(*found)].id;
    commitFloatingSelectionIfNeeded(*found, true);
    announceProjectChange(projectID);
    // The announcement can change the list of projects, so the earlier index no longer counts and
    // only the id is carried across.
    const std::optional<int> index = projectIndex(projectID);
    if (!index)
        return;
    PaintProject project = openProjects_[size_t(*index)];
    project.isCanvasSelected = true;
    project.pixelSelection = PixelSelection{0, 0, project.canvasWidth, project.canvasHeight, std::nullopt};
    // Stored before the step is recorded: recordHistory gets just the id, not the edited copy.
    setOpenProject(*index, std::move(project));
    setSelectedTool(PaintTool::rectangleSelect);
    setStatusMessage(QStringLiteral("Selected canvas pixels"));
    recordHistory(projectID, QStringLiteral("Select All"), QStringLiteral("selection.pin.in.out"));
}

// A successful merge already clears the selection and records its own step, so the command ends
// there. The rest is for a selection without floating pixels, or with ones whose layer no longer
// exists.
void ProjectStore::dropSelection()
{
    const std::optional<int> found = activeIndex();
    if (!found)
        return;
    const QUuid projectID = openProjects_[size_t(*found)].id;
    if (commitFloatingSelectionIfNeeded(*found, true))
        return;
    // Floating pixels that could not join their layer stay, as the layer does (the status line
    // says why): dropping the selection would lose them. Those whose layer is gone go.
    if (floatingPixelsStay(openProjects_[size_t(*found)]))
        return;
    if (!openProjects_[size_t(*found)].isCanvasSelected)
        return;
    announceProjectChange(projectID);
    const std::optional<int> index = projectIndex(projectID);
    if (!index)
        return;
    PaintProject project = openProjects_[size_t(*index)];
    project.isCanvasSelected = false;
    project.pixelSelection.reset();
    project.floatingSelection.reset();
    project.lastModified = QDateTime::currentDateTimeUtc();
    setOpenProject(*index, std::move(project));
    setStatusMessage(QStringLiteral("Deselected pixels"));
    recordHistory(projectID, QStringLiteral("Deselect"), QStringLiteral("xmark.square"));
}

// Gives three kinds of answer: an image, an empty value when there is nothing to copy, and a
// failure when pixels are there but cannot be had. Floating pixels come before those of the
// selected layer.
Result<std::optional<QImage>> ProjectStore::selectedPixelsImage(const PaintProject& project) const
{
    const Failure unreadable{QStringLiteral("the selected pixels could not be read")};
    const std::optional<PixelSelection> selection = activeSelection(project);
    if (!selection)
        return std::optional<QImage>();
    if (project.floatingSelection) {
        // The floating PNG carries its own transparency: no mask is applied to it.
        if (const std::optional<QImage> floating = pixels().decode(project.floatingSelection->pngData)) {
            // The selection rectangle may have another size than the floating PNG, and the copy
            // follows the rectangle: a PNG of 100 by 50 under a selection of 200 by 100 is copied
            // at 200 by 100.
            QImage image = LayerRasterService::resizedCopy(*floating, selection->width, selection->height);
            if (image.isNull())
                return unreadable;
            return std::optional<QImage>(std::move(image));
        }
    }
    const PaintLayer* layer = project.layer(project.selectedLayerID);
    if (!layer)
        return std::optional<QImage>();
    // A selection that holds no whole pixel of the canvas (past its edge, or without width or
    // height) has nothing to copy.
    const QRectF r = LayerRasterService::pixelAlignedRect(rectOf(*selection), project.canvasWidth, project.canvasHeight);
    if (r.width() <= 0 || r.height() <= 0)
        return std::optional<QImage>();
    std::optional<QImage> cropped =
        LayerRasterService::croppedPixels(pixels(), *layer, project.canvasWidth, project.canvasHeight, *selection);
    // Selections without a pixel on the canvas were sorted out above, so a missing crop is
    // reported as a failed read, not as nothing selected.
    if (!cropped)
        return unreadable;
    return cropped;
}

// Leaves the project and its history alone. The outcome keeps "nothing selected" apart from
// "failed" because cutting is quiet about the first and reports the second; the status line is set
// here on success only.
ProjectStore::CopyOutcome ProjectStore::copySelection()
{
    const std::optional<int> index = activeIndex();
    if (!index)
        return CopyOutcome::nothingSelected;
    const PaintProject& project = openProjects_[size_t(*index)];
    const std::optional<PixelSelection> selection = activeSelection(project);
    const Result<std::optional<QImage>> image = selectedPixelsImage(project);
    if (!image)
        return CopyOutcome::failed;
    if (!selection || !*image)
        return CopyOutcome::nothingSelected;
    if (!ClipboardImageService::writePNGImage(pixels(), **image, clipboardName(project),
                                              QPointF(selection->x, selection->y)))
        return CopyOutcome::failed;
    setStatusMessage(QStringLiteral("Copied selected pixels"));
    return CopyOutcome::copied;
}

// Both other outcomes become false here; a caller that has to tell them apart uses copySelection.
bool ProjectStore::copySelectedCanvasPixels() { return copySelection() == CopyOutcome::copied; }

// Copies before it removes anything, so a clipboard failure leaves the pixels in the project.
// Returns true only once the cut is stored and recorded.
bool ProjectStore::cutSelectedCanvasPixels()
{
    const std::optional<int> found = activeIndex();
    if (!found)
        return false;
    const QUuid projectID = openProjects_[size_t(*found)].id;
    {
        // The block keeps this reference from being used after the announcement below, which can
        // change the project list.
        const PaintProject& project = openProjects_[size_t(*found)];
        if (!activeSelection(project))
            return false;
        // The lock matters only when the layer itself loses pixels; a cut of floating pixels does
        // not touch the layer, so it goes ahead over a locked one.
        if (!project.floatingSelection) {
            const PaintLayer* layer = project.layer(project.selectedLayerID);
            if (!layer || layer->isLocked)
                return false;
        }
    }
    switch (copySelection()) {
    case CopyOutcome::copied:
        break;
    case CopyOutcome::nothingSelected:
        // Not a pixel to cut: the command ends as one without a selection does, quietly.
        return false;
    case CopyOutcome::failed:
        setStatusMessage(QStringLiteral("Cut failed: the selected pixels could not be copied"), StatusKind::failure);
        return false;
    }

    announceProjectChange(projectID);
    const std::optional<int> index = projectIndex(projectID);
    if (!index)
        return false;
    // Clearing works on this copy, so returning early after a failure leaves the stored project
    // unchanged.
    PaintProject project = openProjects_[size_t(*index)];
    if (project.floatingSelection) {
        // The floating pixels go to the clipboard; the layer beneath them stays as it was.
        project.isCanvasSelected = false;
        project.pixelSelection.reset();
    } else if (const std::optional<PixelSelection> selection = activeSelection(project)) {
        // Layer and lock are checked a second time because the project was looked up anew after
        // the announcement.
        PaintLayer* layer = project.layer(project.selectedLayerID);
        if (!layer || layer->isLocked)
            return false;
        // The pixels are on the clipboard, but the layer keeps them: no step is made.
        const LayerRasterService::EditOutcome cleared =
            LayerRasterService::clearLayerPixels(pixels(), *layer, project.canvasWidth, project.canvasHeight, *selection);
        if (cleared.failure()) {
            reportFailedEdit(QStringLiteral("Cut"), *cleared.failure());
            return false;
        }
    }
    // After a cut from the layer, the canvas flag and the rectangle stay set, so the same area
    // remains selected; a cut of floating pixels has cleared both above.
    project.floatingSelection.reset();
    project.lastModified = QDateTime::currentDateTimeUtc();
    setOpenProject(*index, std::move(project));
    setStatusMessage(QStringLiteral("Cut selected pixels"));
    recordHistory(projectID, QStringLiteral("Cut"), QStringLiteral("scissors"));
    return true;
}

// Without an active project the image becomes a new one, and expandsCanvas has no effect. The size
// is checked here for that path only, as pasteImageIntoProject makes the same check itself.
std::optional<PaintProject> ProjectStore::pasteImageIntoActiveProject(const PastedImage& image, bool expandsCanvas)
{
    if (const std::optional<int> active = activeIndex())
        return pasteImageIntoProject(openProjects_[size_t(*active)].id, image, expandsCanvas);
    if (const std::optional<QString> refusal = pasteSizeRefusal(image)) {
        setStatusMessage(*refusal, StatusKind::failure);
        return std::nullopt;
    }
    return createProject(image, QStringLiteral("clipboard"));
}

// Leaves the image floating above the selected layer, or above a new one if that layer is missing
// or locked. Size refusals come before any change; later failures put the earlier project back
// where a merge may already have been stored. Returns the project as it stands after the paste, or
// nothing if the paste did not happen.
std::optional<PaintProject> ProjectStore::pasteImageIntoProject(const QUuid& projectID, const PastedImage& image,
                                                                bool expandsCanvas)
{
    if (const std::optional<QString> refusal = pasteSizeRefusal(image)) {
        setStatusMessage(*refusal, StatusKind::failure);
        return std::nullopt;
    }
    const std::optional<int> found = projectIndex(projectID);
    if (!found) {
        setStatusMessage(QStringLiteral("Paste failed: the project has been closed"), StatusKind::failure);
        return std::nullopt;
    }

    const QPointF origin = pasteOrigin(image);
    const PaintProject& current = openProjects_[size_t(*found)];
    // The canvas grows only to the right and downward and does not shrink: on a canvas 800 wide,
    // an image 300 wide at x 600 gives 900, while at x 100 or -50 the width stays 800.
    const double newWidth = expandsCanvas ? std::max(current.canvasWidth, origin.x() + image.width) : current.canvasWidth;
    const double newHeight =
        expandsCanvas ? std::max(current.canvasHeight, origin.y() + image.height) : current.canvasHeight;
    // An image within the limits can still push the canvas past them through its origin, so the
    // resulting size needs a check of its own.
    if (const std::optional<QString> refusal = CanvasLimits::refusal(newWidth, newHeight)) {
        setStatusMessage(QStringLiteral("Paste failed: the canvas would grow too large. ") + *refusal,
                         StatusKind::failure);
        return std::nullopt;
    }

    announceProjectChange(projectID);
    std::optional<int> index = projectIndex(projectID);
    if (!index)
        return std::nullopt;
    // Pixels that already float are merged into their layer first, inside this one step:
    // replacing them would lose them from the project.
    const PaintProject original = openProjects_[size_t(*index)];
    // No history step is recorded for this merge, as it belongs to the paste's step. The call also
    // returns false when nothing was floating, so only pixels that remain with their layer present
    // stop the paste.
    if (!commitFloatingSelectionIfNeeded(*index, false) && floatingPixelsStay(openProjects_[size_t(*index)]))
        return std::nullopt; // they would be lost; the status line says why they could not be merged
    // Read again because the merge stores its result in the open projects, not in the copy taken
    // before it.
    PaintProject project = openProjects_[size_t(*index)];

    if (newWidth != project.canvasWidth || newHeight != project.canvasHeight) {
        if (!growLayers(pixels(), project, newWidth, newHeight)) {
            // growLayers leaves its project untouched on failure, but the merge has been stored by
            // now; putting the original back undoes that too.
            setOpenProject(*index, original);
            setStatusMessage(QStringLiteral("Paste failed: the canvas could not be expanded"), StatusKind::failure);
            return std::nullopt;
        }
    }

    PaintLayer* target = project.layer(project.selectedLayerID);
    if (!target || target->isLocked) {
        // The limit matters only on this branch: pasting above an unlocked selected layer adds no
        // layer.
        if (project.layers.size() >= size_t(CanvasLimits::maxLayers)) {
            setOpenProject(*index, original);
            setStatusMessage(QStringLiteral("Paste failed: ") + CanvasLimits::layerLimitReached(), StatusKind::failure);
            return std::nullopt;
        }
        // The new layer starts without a bitmap; the pasted pixels reach it when the floating
        // selection is merged.
        PaintLayer layer{QUuid::createUuid(), QStringLiteral("Pasted Image"), true, false, 1, std::nullopt};
        project.selectedLayerID = layer.id;
        project.layers.push_back(std::move(layer));
    }
    // The layer is referred to by id, not through target, which is null, locked or left dangling
    // by push_back when a layer was added. Nothing is drawn yet: commitFloatingSelectionIfNeeded
    // finds the layer by this id later.
    project.floatingSelection = FloatingPixelSelection{image.pngData, image.width, image.height, project.selectedLayerID};
    project.isCanvasSelected = true;
    // The rectangle has the image's own size, so the pixels start out unscaled; a later change to
    // it moves or scales them without touching the PNG.
    project.pixelSelection = PixelSelection{origin.x(), origin.y(), image.width, image.height, std::nullopt};
    project.lastModified = QDateTime::currentDateTimeUtc();
    setOpenProject(*index, std::move(project));
    setSelectedTool(PaintTool::moveSelectedPixels);
    if (expandsCanvas) {
        setStatusMessage(QStringLiteral("Pasted image as selected pixels and expanded canvas"));
        recordHistory(projectID, QStringLiteral("Expand Canvas"), QStringLiteral("arrow.up.left.and.arrow.down.right"));
    } else {
        setStatusMessage(QStringLiteral("Pasted image as selected pixels"));
        recordHistory(projectID, QStringLiteral("Paste"), QStringLiteral("doc.on.clipboard"));
    }
    // Looked up once more, so that the caller gets the project as stored after the step was
    // recorded.
    index = projectIndex(projectID);
    return index ? std::optional<PaintProject>(openProjects_[size_t(*index)]) : std::nullopt;
}

// The pointer to the current project, null when none is active, serves only the question; the
// paste that follows looks up the active project again.
std::optional<PaintProject> ProjectStore::pasteImageWithPlacementChoice(const PastedImage& image)
{
    const std::optional<int> index = activeIndex();
    const PaintProject* current = index ? &openProjects_[size_t(*index)] : nullptr;
    switch (PasteImageChoiceService::choosePasteAction(*questions_, image, current)) {
    case PasteImageChoice::cancel:
        return std::nullopt;
    case PasteImageChoice::openAsNewProject:
        // This choice goes straight to createProject, so it needs its own size check; the two
        // canvas choices are checked on their way through pasteImageIntoActiveProject.
        if (const std::optional<QString> refusal = CanvasLimits::refusal(image.width, image.height)) {
            setStatusMessage(QStringLiteral("Paste failed: ") + *refusal, StatusKind::failure);
            return std::nullopt;
        }
        return createProject(image, QStringLiteral("clipboard"));
    case PasteImageChoice::expandCanvas:
        return pasteImageIntoActiveProject(image, true);
    case PasteImageChoice::keepCanvasSize:
        return pasteImageIntoActiveProject(image, false);
    }
    return std::nullopt;
}

// Finds the box around the opaque floating pixels, in canvas coordinates and cut to the canvas.
// The answer is empty when nothing floats, the PNG cannot be decoded or scaled, no opaque pixel is
// found, or the box lies wholly off the canvas.
std::optional<QRectF> ProjectStore::floatingSelectionBounds(const PaintProject& project) const
{
    if (!project.floatingSelection)
        return std::nullopt;
    const std::optional<QImage> floating = pixels().decode(project.floatingSelection->pngData);
    if (!floating)
        return std::nullopt;
    const QRectF placement = project.pixelSelection
        ? rectOf(*project.pixelSelection)
        : QRectF(0, 0, project.floatingSelection->width, project.floatingSelection->height);
    // Scaled to the placement before measuring, so that the bounds come out in canvas pixels
    // rather than in those of the PNG.
    const QImage scaled = LayerRasterService::resizedCopy(*floating, placement.width(), placement.height());
    if (scaled.isNull())
        return std::nullopt;
    const std::optional<QRect> bounds =
        LayerRasterService::opaquePixelBounds(scaled, QRectF(0, 0, scaled.width(), scaled.height()));
    if (!bounds)
        return std::nullopt;
    // The bounds are relative to the scaled image. A box of 10 by 10 at (5, 5) under a placement
    // at (790, 20) moves to (795, 25), and a canvas of 800 by 600 leaves 5 by 10 of it visible.
    const QRectF moved = QRectF(*bounds).translated(placement.topLeft());
    const QRectF visible = moved.intersected(QRectF(0, 0, project.canvasWidth, project.canvasHeight));
    if (visible.isEmpty())
        return std::nullopt;
    return visible;
}
