#include "stores/ProjectStore.h"

#include "models/CanvasLimits.h"
#include "models/pixels/PixelCache.h"
#include "raster/LayerRasterService.h"
#include "stores/ProjectStoreEditing.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <functional>

using ProjectStoreEditing::wholeNumberText;
namespace Raster = LayerRasterService;

namespace {

// Redraws every layer of a canvas into new pixels, all or nothing: a layer whose bytes do not
// decode would otherwise come out blank, and one that cannot be encoded would be lost, so
// either case leaves every layer as it was and answers false. A layer without pixels stays
// without (it is transparent at any size).
bool redrawLayers(PixelCache& cache, std::vector<PaintLayer>& layers, double oldWidth, double oldHeight,
                  const std::function<QImage(const QImage&)>& redraw)
{
    std::vector<std::optional<PngData>> redrawn(layers.size());
    for (size_t i = 0; i < layers.size(); ++i) {
        if (!layers[i].bitmapPNGData)
            continue;
        const std::optional<QImage> pixels = Raster::detail::layerPixels(cache, layers[i], oldWidth, oldHeight);
        if (!pixels)
            return false;
        const QImage image = redraw(*pixels);
        if (image.isNull())
            return false;
        redrawn[i] = Raster::pngData(cache, image);
        if (!redrawn[i])
            return false;
    }
    for (size_t i = 0; i < layers.size(); ++i) {
        if (redrawn[i])
            layers[i].bitmapPNGData = std::move(redrawn[i]);
    }
    return true;
}

// Where the old image's top-left corner lands in the new canvas for each anchor.
QPointF anchorOffset(CanvasAnchor anchor, double dx, double dy)
{
    switch (anchor) {
    case CanvasAnchor::topLeft: return {0, 0};
    case CanvasAnchor::top: return {dx / 2, 0};
    case CanvasAnchor::topRight: return {dx, 0};
    case CanvasAnchor::left: return {0, dy / 2};
    case CanvasAnchor::center: return {dx / 2, dy / 2};
    case CanvasAnchor::right: return {dx, dy / 2};
    case CanvasAnchor::bottomLeft: return {0, dy};
    case CanvasAnchor::bottom: return {dx / 2, dy};
    case CanvasAnchor::bottomRight: return {dx, dy};
    }
    return {0, 0};
}

// The new canvas after a resize or canvas change: the selection is dropped and floating
// pixels are discarded, neither merged nor scaled.
void applyNewCanvas(PaintProject& project, double width, double height, double resolutionDPI)
{
    project.canvasWidth = width;
    project.canvasHeight = height;
    project.resolutionDPI = resolutionDPI;
    project.isCanvasSelected = false;
    project.pixelSelection.reset();
    project.floatingSelection.reset();
}

// Where the floating pixels are visible on the canvas: their non-transparent pixels in their
// placement rectangle, clipped to the canvas. Nothing when none float, their PNG does not
// decode or nothing of them is visible on the canvas.
// What a size change works on: the active project's index after the change was announced,
// its id and a copy to edit, with the requested size made at least 1 × 1.
struct SizeChange {
    int index;
    QUuid projectID;
    PaintProject project;
    double width;
    double height;
};

// Checks the requested size against the canvas limits (reporting a refusal after the given
// prefix) and announces the change; nothing when there is no active project or the size is refused.
std::optional<SizeChange> beginSizeChange(ProjectStore& store, const ResizeDialogResult& result,
                                          const QString& refusalPrefix)
{
    const std::optional<int> found = store.activeIndex();
    if (!found)
        return std::nullopt;
    const QUuid projectID = store.openProjects()[size_t(*found)].id;
    const double width = std::max(result.width, 1.0);
    const double height = std::max(result.height, 1.0);
    if (const std::optional<QString> refusal = CanvasLimits::refusal(width, height)) {
        store.setStatusMessage(refusalPrefix + *refusal);
        return std::nullopt;
    }
    store.announceProjectChange(projectID);
    const std::optional<int> index = store.activeIndex();
    if (!index)
        return std::nullopt;
    return SizeChange{*index, projectID, store.openProjects()[size_t(*index)], width, height};
}

std::optional<QRectF> visibleFloatingBounds(PixelCache& cache, const PaintProject& project)
{
    if (!project.floatingSelection)
        return std::nullopt;
    const FloatingPixelSelection& floating = *project.floatingSelection;
    const std::optional<QImage> image = cache.decode(floating.pngData);
    if (!image)
        return std::nullopt;
    const QRectF placement = project.pixelSelection ? QRectF(project.pixelSelection->x, project.pixelSelection->y,
                                                             project.pixelSelection->width,
                                                             project.pixelSelection->height)
                                                    : QRectF(0, 0, floating.width, floating.height);
    const QImage fitted = Raster::resizedCopy(*image, placement.width(), placement.height());
    if (fitted.isNull())
        return std::nullopt;
    const std::optional<QRect> bounds =
        Raster::opaquePixelBounds(fitted, QRectF(0, 0, fitted.width(), fitted.height()));
    if (!bounds)
        return std::nullopt;
    const QRectF onCanvas = QRectF(*bounds).translated(placement.topLeft())
                                .intersected(QRectF(0, 0, project.canvasWidth, project.canvasHeight));
    if (Raster::detail::isEmptyRect(onCanvas))
        return std::nullopt;
    return onCanvas;
}

}

void ProjectStore::rememberRepeatableAction(RepeatablePaintAction action)
{
    lastRepeatableAction_ = std::move(action);
    emit canRepeatLastActionChanged();
}

void ProjectStore::invertActiveImage()
{
    const std::optional<LayerPlace> place = announcedUnlockedSelectedLayer(LockedLayer::reported);
    if (!place)
        return;
    const QUuid projectID = openProjects_[size_t(place->projectIndex)].id;
    const std::optional<PixelSelection> selection = activeSelection(openProjects_[size_t(place->projectIndex)]);
    // Floating pixels join their layer first, whatever the inversion then finds to do; a failed
    // inversion takes the merge back too.
    const PaintProject before = openProjects_[size_t(place->projectIndex)];
    const bool merged = commitFloatingSelectionIfNeeded(place->projectIndex, false);

    const std::optional<LayerPlace> target = activeSelectedLayer();
    if (!target) {
        if (merged)
            recordFloatingMerge(projectID);
        return;
    }
    PaintProject project = openProjects_[size_t(target->projectIndex)];
    const Raster::EditOutcome inverted = Raster::invertColors(
        pixels(), project.layers[size_t(target->layerIndex)], project.canvasWidth, project.canvasHeight, selection);
    if (!inverted) {
        if (!inverted.failure()) {
            // The merge stays, as a step of its own.
            if (merged)
                recordFloatingMerge(projectID);
            setStatusMessage(QStringLiteral("Nothing to invert"));
            return;
        }
        if (openProjects_[size_t(target->projectIndex)] != before)
            setOpenProject(target->projectIndex, before);
        reportFailedEdit(QStringLiteral("Invert"), *inverted.failure());
        return;
    }
    rememberRepeatableAction(RepeatablePaintActions::InvertImage{});
    project.lastModified = ProjectStoreEditing::now();
    setOpenProject(target->projectIndex, std::move(project));
    recordHistory(projectID, QStringLiteral("Invert"), QStringLiteral("circle.lefthalf.filled"));
    setStatusMessage(selection ? QStringLiteral("Inverted selected area") : QStringLiteral("Inverted selected layer"));
}

void ProjectStore::flipSelectedLayer(bool horizontal)
{
    const std::optional<LayerPlace> place = announcedUnlockedSelectedLayer(LockedLayer::silent);
    if (!place)
        return;
    PaintProject project = openProjects_[size_t(place->projectIndex)];
    // Floating pixels are neither merged nor flipped: they stay where they are.
    const std::optional<PixelSelection> selection = activeSelection(project);
    const QString title = horizontal ? QStringLiteral("Flip Horizontal") : QStringLiteral("Flip Vertical");
    const Raster::EditOutcome flipped = Raster::flipLayerPixels(
        pixels(), project.layers[size_t(place->layerIndex)], project.canvasWidth, project.canvasHeight, selection, horizontal);
    if (!flipped) {
        if (flipped.failure())
            reportFailedEdit(title, *flipped.failure());
        return;
    }
    rememberRepeatableAction(RepeatablePaintActions::FlipLayer{horizontal});
    commitLayerChange(place->projectIndex, std::move(project), title,
                      horizontal ? QStringLiteral("arrow.left.and.right.righttriangle.left.righttriangle.right")
                                 : QStringLiteral("arrow.up.and.down.righttriangle.up.righttriangle.down"));
    setStatusMessage(title + QStringLiteral(" applied"));
}

void ProjectStore::rotateZoomSelectedLayer(const RotateZoomDialogResult& result)
{
    const std::optional<LayerPlace> place = announcedUnlockedSelectedLayer(LockedLayer::silent);
    if (!place)
        return;
    PaintProject project = openProjects_[size_t(place->projectIndex)];
    if (!std::isfinite(result.angleDegrees) || !std::isfinite(result.zoomPercentage))
        return;
    const std::optional<PixelSelection> selection = activeSelection(project);
    // No image of the zoomed size is ever made: the pixels are drawn, transformed, onto a copy
    // of the canvas-sized layer, and what lands outside the canvas is lost. Any zoom is
    // therefore as cheap as the canvas; only a zoom whose size is no number is refused.
    const QRectF work = Raster::detail::workRect(selection, project.canvasWidth, project.canvasHeight);
    const double scale = std::max(result.zoomPercentage / 100, 0.01);
    if (!std::isfinite(work.width() * scale) || !std::isfinite(work.height() * scale))
        return;
    const Raster::EditOutcome turned =
        Raster::rotateZoomLayerPixels(pixels(), project.layers[size_t(place->layerIndex)], project.canvasWidth,
                                      project.canvasHeight, selection, result.angleDegrees, result.zoomPercentage);
    if (!turned) {
        if (turned.failure())
            reportFailedEdit(QStringLiteral("Rotate / Zoom"), *turned.failure());
        return;
    }
    rememberRepeatableAction(RepeatablePaintActions::RotateZoom{result});
    setStatusMessage(QStringLiteral("Rotate / Zoom applied"));
    commitLayerChange(place->projectIndex, std::move(project), QStringLiteral("Rotate / Zoom"),
                      QStringLiteral("rotate.3d"));
}

void ProjectStore::resizeActiveImage(const ResizeDialogResult& result)
{
    std::optional<SizeChange> change = beginSizeChange(*this, result, QStringLiteral("Resize refused: "));
    if (!change)
        return;
    const std::optional<int> index = change->index;
    const QUuid projectID = change->projectID;
    const double width = change->width;
    const double height = change->height;
    PaintProject& project = change->project;
    const double oldWidth = std::max(project.canvasWidth, 1.0);
    const double oldHeight = std::max(project.canvasHeight, 1.0);
    // Each axis scales on its own, nearest neighbour, so enlarging keeps hard pixel edges.
    const bool redrawn = redrawLayers(pixels(), project.layers, oldWidth, oldHeight, [&](const QImage& pixels) {
        return Raster::resizedCopy(pixels, width, height);
    });
    if (!redrawn) {
        setStatusMessage(QStringLiteral("Resize failed: a layer could not be redrawn"), StatusKind::failure);
        return;
    }
    applyNewCanvas(project, width, height, result.resolutionDPI);
    rememberRepeatableAction(RepeatablePaintActions::ResizeImage{result});
    project.lastModified = ProjectStoreEditing::now();
    setOpenProject(*index, std::move(project));
    recordHistory(projectID, QStringLiteral("Resize"), QStringLiteral("arrow.up.left.and.arrow.down.right"));
    setStatusMessage(QStringLiteral("Resized image to ") + wholeNumberText(width) + QStringLiteral(" x ")
                     + wholeNumberText(height));
}

void ProjectStore::resizeActiveCanvas(const ResizeDialogResult& result)
{
    std::optional<SizeChange> change = beginSizeChange(*this, result, QStringLiteral("Canvas size refused: "));
    if (!change)
        return;
    const std::optional<int> index = change->index;
    const QUuid projectID = change->projectID;
    const double width = change->width;
    const double height = change->height;
    PaintProject& project = change->project;
    const double oldWidth = project.canvasWidth;
    const double oldHeight = project.canvasHeight;
    const QPointF offset = anchorOffset(result.anchor, width - oldWidth, height - oldHeight);
    const bool redrawn = redrawLayers(pixels(), project.layers, oldWidth, oldHeight, [&](const QImage& pixels) {
        QImage canvas = Raster::transparentImage(width, height);
        if (canvas.isNull())
            return canvas;
        // Unscaled: the offset lands on a whole pixel (halves away from zero, the same rounding
        // as canvas sizes), so no pixel is resampled or blurred.
        const QPoint at(int(std::round(offset.x() * canvas.width() / width)),
                        int(std::round(offset.y() * canvas.height() / height)));
        Raster::draw(canvas, [&](QPainter& p) {
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(at, pixels);
        });
        return canvas;
    });
    if (!redrawn) {
        setStatusMessage(QStringLiteral("Canvas size failed: a layer could not be redrawn"), StatusKind::failure);
        return;
    }
    applyNewCanvas(project, width, height, result.resolutionDPI);
    setLastCanvasResizeAnchor(result.anchor); // saved with the tool settings at once
    rememberRepeatableAction(RepeatablePaintActions::ResizeCanvas{result});
    project.lastModified = ProjectStoreEditing::now();
    setOpenProject(*index, std::move(project));
    recordHistory(projectID, QStringLiteral("Canvas Size"), QStringLiteral("rectangle.expand.vertical"));
    setStatusMessage(QStringLiteral("Changed canvas to ") + wholeNumberText(width) + QStringLiteral(" x ")
                     + wholeNumberText(height));
}

void ProjectStore::trimTransparentWhitespace()
{
    std::optional<int> index = announcedActiveIndex();
    if (!index)
        return;
    const QUuid projectID = openProjects_[size_t(*index)].id;
    const PaintProject before = openProjects_[size_t(*index)];
    const double canvasWidth = before.canvasWidth;
    const double canvasHeight = before.canvasHeight;
    const QRectF canvasRect(0, 0, canvasWidth, canvasHeight);

    // Hidden and locked layers count: trimming must not cut off anything the project holds.
    std::optional<QRectF> content;
    for (const PaintLayer& layer : before.layers) {
        if (!layer.bitmapPNGData)
            continue;
        const std::optional<QImage> layerPixels = Raster::detail::layerPixels(pixels(), layer, canvasWidth, canvasHeight);
        if (!layerPixels) {
            setStatusMessage(QStringLiteral("Trim failed: a layer could not be read"), StatusKind::failure);
            return;
        }
        if (const std::optional<QRect> bounds = Raster::opaquePixelBounds(*layerPixels, canvasRect))
            content = content ? content->united(QRectF(*bounds)) : QRectF(*bounds);
    }
    if (const std::optional<QRectF> floating = visibleFloatingBounds(pixels(), before))
        content = content ? content->united(*floating) : *floating;
    if (content)
        content = content->intersected(canvasRect);
    if (!content || Raster::detail::isEmptyRect(*content)) {
        setStatusMessage(QStringLiteral("No non-transparent pixels to trim"));
        return;
    }
    // Floating pixels may sit on fractions of a pixel; the canvas takes the whole pixels that
    // hold them, the same rectangle every layer is cropped to.
    const QRectF crop = Raster::pixelAlignedRect(*content, canvasWidth, canvasHeight);
    const double width = std::max(crop.width(), 1.0);
    const double height = std::max(crop.height(), 1.0);
    if (crop.topLeft() == QPointF(0, 0) && width == canvasWidth && height == canvasHeight) {
        setStatusMessage(QStringLiteral("No transparent whitespace to trim"));
        return;
    }

    commitFloatingSelectionIfNeeded(*index, false);
    index = activeIndex();
    if (!index)
        return;
    PaintProject project = openProjects_[size_t(*index)];
    const QRect pixelsToKeep = Raster::detail::bitmapRect(crop);
    const bool redrawn = redrawLayers(pixels(), project.layers, canvasWidth, canvasHeight,
                                      [&](const QImage& pixels) { return pixels.copy(pixelsToKeep); });
    if (!redrawn) {
        // The merge above was only a step towards the trim: without the trim it is undone too.
        setOpenProject(*index, before);
        setStatusMessage(QStringLiteral("Trim failed: a layer could not be redrawn"), StatusKind::failure);
        return;
    }
    project.canvasWidth = width;
    project.canvasHeight = height;
    project.isCanvasSelected = false;
    project.pixelSelection.reset();
    project.floatingSelection.reset();
    project.lastModified = ProjectStoreEditing::now();
    setOpenProject(*index, std::move(project));
    recordHistory(projectID, QStringLiteral("Trim Whitespace"), QStringLiteral("crop"));
    setStatusMessage(QStringLiteral("Trimmed image to ") + wholeNumberText(width) + QStringLiteral(" x ")
                     + wholeNumberText(height));
}
