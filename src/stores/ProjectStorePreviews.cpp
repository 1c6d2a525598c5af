#include "stores/ProjectStore.h"

#include "raster/LayerRasterService.h"
#include "stores/ProjectStoreEditing.h"

namespace Raster = LayerRasterService;

namespace {

struct AlignTargets {
    Raster::AlignHorizontalTarget horizontal;
    Raster::AlignVerticalTarget vertical;
};

AlignTargets alignTargets(AlignObjectAction action)
{
    using H = Raster::AlignHorizontalTarget;
    using V = Raster::AlignVerticalTarget;
    switch (action) {
    case AlignObjectAction::topLeft: return {H::left, V::top};
    case AlignObjectAction::topCenter: return {H::center, V::top};
    case AlignObjectAction::topRight: return {H::right, V::top};
    case AlignObjectAction::middleLeft: return {H::left, V::middle};
    case AlignObjectAction::center: return {H::center, V::middle};
    case AlignObjectAction::middleRight: return {H::right, V::middle};
    case AlignObjectAction::bottomLeft: return {H::left, V::bottom};
    case AlignObjectAction::bottomCenter: return {H::center, V::bottom};
    case AlignObjectAction::bottomRight: return {H::right, V::bottom};
    case AlignObjectAction::horizontalLeft: return {H::left, V::unchanged};
    case AlignObjectAction::horizontalCenter: return {H::center, V::unchanged};
    case AlignObjectAction::horizontalRight: return {H::right, V::unchanged};
    case AlignObjectAction::verticalTop: return {H::unchanged, V::top};
    case AlignObjectAction::verticalMiddle: return {H::unchanged, V::middle};
    case AlignObjectAction::verticalBottom: return {H::unchanged, V::bottom};
    }
    return {H::unchanged, V::unchanged};
}

}

void ProjectStore::restorePreviewOriginal(const std::optional<PaintProject>& original)
{
    if (!original)
        return;
    announceProjectChange(original->id);
    if (const std::optional<int> index = projectIndex(original->id)) {
        setOpenProject(*index, *original);
        setActiveProjectID(original->id);
    }
}

// ---- Align Object ----

void ProjectStore::beginAlignObjectPreview()
{
    const std::optional<int> index = activeIndex();
    if (!index)
        return;
    alignPreviewOriginalProject_ = openProjects_[size_t(*index)];
    alignPreviewAction_.reset();
}

void ProjectStore::previewAlignObject(AlignObjectAction action)
{
    // Without a kept copy a preview would stack on the live document with no way back.
    if (!alignPreviewOriginalProject_)
        return;
    restorePreviewOriginal(alignPreviewOriginalProject_);
    const bool applied = applyAlignObject(action, false, true);
    alignPreviewAction_ = applied ? std::optional<AlignObjectAction>(action) : std::nullopt;
}

void ProjectStore::commitAlignObjectPreview()
{
    const std::optional<int> index = activeIndex();
    if (!alignPreviewAction_ || !index) {
        cancelAlignObjectPreview();
        return;
    }
    const AlignObjectAction action = *alignPreviewAction_;
    alignPreviewOriginalProject_.reset();
    alignPreviewAction_.reset();
    rememberRepeatableAction(RepeatablePaintActions::AlignObject{action});
    // The last preview's pixels are what is kept: nothing is aligned again.
    setStatusMessage(title(action) + QStringLiteral(" applied"));
    commitLayerChange(*index, openProjects_[size_t(*index)], QStringLiteral("Align Object"), QStringLiteral("square.grid.3x3"));
}

void ProjectStore::cancelAlignObjectPreview()
{
    restorePreviewOriginal(alignPreviewOriginalProject_);
    alignPreviewOriginalProject_.reset();
    alignPreviewAction_.reset();
    setStatusMessage(QStringLiteral("Align cancelled"));
}

bool ProjectStore::applyAlignObject(AlignObjectAction action, bool recordsHistory, bool isPreview)
{
    std::optional<int> index = announcedActiveIndex();
    if (!index)
        return false;
    PaintProject project = openProjects_[size_t(*index)];
    const int layer = project.selectedLayerIndex().value_or(-1);
    if (layer < 0)
        return false;
    if (project.layers[size_t(layer)].isLocked) {
        setStatusMessage(QStringLiteral("Selected layer is locked"));
        return false;
    }
    if (recordsHistory)
        rememberRepeatableAction(RepeatablePaintActions::AlignObject{action});
    const std::optional<PixelSelection> selection = activeSelection(project);
    const QRectF target = selection ? QRectF(selection->x, selection->y, selection->width, selection->height)
                                    : QRectF(0, 0, project.canvasWidth, project.canvasHeight);
    const AlignTargets targets = alignTargets(action);
    if (!Raster::alignOpaquePixels(project.layers[size_t(layer)], project.canvasWidth, project.canvasHeight, target,
                                   targets.horizontal, targets.vertical)) {
        setStatusMessage(QStringLiteral("Nothing to align"));
        return false;
    }
    if (!recordsHistory) {
        setOpenProject(*index, std::move(project));
        if (isPreview)
            setStatusMessage(QStringLiteral("Previewing ") + title(action));
        return true;
    }
    setStatusMessage(title(action) + QStringLiteral(" applied"));
    commitLayerChange(*index, std::move(project), QStringLiteral("Align Object"), QStringLiteral("square.grid.3x3"));
    return true;
}

// ---- Color Removal ----

void ProjectStore::beginColorRemovalPreview()
{
    const std::optional<int> index = activeIndex();
    if (!index)
        return;
    colorRemovalPreviewOriginalProject_ = openProjects_[size_t(*index)];
    colorRemovalPreviewSettings_.reset();
}

void ProjectStore::previewColorRemoval(const ColorRemovalSettings& settings)
{
    if (!colorRemovalPreviewOriginalProject_)
        return;
    restorePreviewOriginal(colorRemovalPreviewOriginalProject_);
    const bool applied = applyColorRemoval(settings, false, true);
    colorRemovalPreviewSettings_ = applied ? std::optional<ColorRemovalSettings>(settings) : std::nullopt;
}

void ProjectStore::commitColorRemovalPreview()
{
    const std::optional<int> index = activeIndex();
    if (!colorRemovalPreviewSettings_ || !index) {
        cancelColorRemovalPreview();
        return;
    }
    const ColorRemovalSettings settings = *colorRemovalPreviewSettings_;
    colorRemovalPreviewOriginalProject_.reset();
    colorRemovalPreviewSettings_.reset();
    rememberRepeatableAction(RepeatablePaintActions::ColorRemoval{settings});
    setStatusMessage(QStringLiteral("Removed ") + title(settings.preset));
    commitLayerChange(*index, openProjects_[size_t(*index)], QStringLiteral("Color Removal"), QStringLiteral("eraser.line.dashed"));
}

void ProjectStore::cancelColorRemovalPreview()
{
    restorePreviewOriginal(colorRemovalPreviewOriginalProject_);
    colorRemovalPreviewOriginalProject_.reset();
    colorRemovalPreviewSettings_.reset();
    setStatusMessage(QStringLiteral("Color removal cancelled"));
}

bool ProjectStore::applyColorRemoval(const ColorRemovalSettings& settings, bool recordsHistory, bool isPreview)
{
    std::optional<int> index = announcedActiveIndex();
    if (!index)
        return false;
    PaintProject project = openProjects_[size_t(*index)];
    const int layer = project.selectedLayerIndex().value_or(-1);
    if (layer < 0)
        return false;
    if (project.layers[size_t(layer)].isLocked) {
        setStatusMessage(QStringLiteral("Selected layer is locked"));
        return false;
    }
    // The primary and secondary colours as they are now, not when the dialog opened.
    const ColorValue target = presetColor(settings.preset, settings_.primaryColor, settings_.secondaryColor);
    // The whole layer: colour removal does not consult the selection.
    if (!Raster::removeColor(project.layers[size_t(layer)], project.canvasWidth, project.canvasHeight, target,
                             settings.tolerancePercentage, settings.transparentAlphaThresholdPercentage)) {
        setStatusMessage(QStringLiteral("No matching color found"));
        return false;
    }
    if (!recordsHistory) {
        setOpenProject(*index, std::move(project));
        if (isPreview)
            setStatusMessage(QStringLiteral("Previewing color removal"));
        return true;
    }
    rememberRepeatableAction(RepeatablePaintActions::ColorRemoval{settings});
    setStatusMessage(QStringLiteral("Removed ") + title(settings.preset));
    commitLayerChange(*index, std::move(project), QStringLiteral("Color Removal"), QStringLiteral("eraser.line.dashed"));
    return true;
}
