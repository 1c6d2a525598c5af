/*
 * Runs the live previews of Align Object and Color Removal, and the same two edits as direct
 * commands. A session keeps the project as it was at the start and the value shown last; the order
 * is begin, any number of previews, then commit or cancel. A preview puts the original back before
 * it applies its value, so previews never add up. Commit keeps the pixels already on show and adds
 * the history step, while cancel restores the original. The two apply methods do the pixel work,
 * and their flags decide between a recorded edit and a preview.
 */
#include "stores/ProjectStore.h"

#include "models/pixels/PixelCache.h"
#include "raster/LayerRasterService.h"
#include "stores/ProjectStoreEditing.h"
#include "support/WhileAnswering.h"

namespace Raster = LayerRasterService;

namespace {

struct AlignTargets {
    Raster::AlignHorizontalTarget horizontal;
    Raster::AlignVerticalTarget vertical;
};

// Splits an action into one target per axis. The actions for a single axis leave the other one
// "unchanged", so horizontalLeft keeps the vertical position. The return after the switch serves a
// value outside the listed ones and asks for no movement.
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

// Serves both kinds of preview, in spite of its name. The index is looked up after the
// announcement, and a project closed in the meantime is not brought back. The project is also made
// active again, because the apply methods work on the active project.
void ProjectStore::restoreAlignPreviewOriginal(const std::optional<PaintProject>& original)
{
    if (!original)
        return;
    announceProjectChange(original->id);
    if (const std::optional<int> index = projectIndex(original->id)) {
        setOpenProject(*index, *original);
        setActiveProjectID(original->id);
    }
}

template <typename Value>
void ProjectStore::beginPreview(PreviewSession<Value> session)
{
    const std::optional<int> index = activeIndex();
    if (!index)
        return;
    session.begin(openProjects_[size_t(*index)]);
}

template <typename Value, typename Apply>
void ProjectStore::showPreview(PreviewSession<Value> session, const Value& value, Apply apply)
{
    // Without a kept copy a preview would stack on the live document with no way back.
    if (!session.original)
        return;
    // Shown already (the dialog's OK after its last preview): a layer's worth of work saved.
    if (session.shown && *session.shown == value)
        return;
    // Each preview starts from the kept original: after left and then right, the result is the
    // original aligned right, not the left version moved again.
    restoreAlignPreviewOriginal(session.original);
    const bool applied = apply(value);
    // A failed value is not remembered. The original is already back on show, a commit then turns
    // into a cancel, and asking for the same value again makes a fresh attempt.
    session.shown = applied ? std::optional<Value>(value) : std::nullopt;
}

// Hands over the shown value for a commit and ends the session. With no shown value or no active
// project it returns nothing and leaves the session open, so the caller has to cancel it, as both
// commit methods do.
template <typename Value>
std::optional<std::pair<int, Value>> ProjectStore::takeShownPreview(PreviewSession<Value> session)
{
    const std::optional<int> index = activeIndex();
    if (!session.shown || !index)
        return std::nullopt;
    // Copied out before the session ends, so the value outlives the session's own.
    std::pair<int, Value> taken{*index, *session.shown};
    session.end();
    return taken;
}

template <typename Value>
void ProjectStore::cancelPreview(PreviewSession<Value> session)
{
    // Restoring needs the kept original, so it must come before the session is ended. With no
    // original it does nothing.
    restoreAlignPreviewOriginal(session.original);
    session.end();
}

// ---- Align Object ----

void ProjectStore::beginAlignObjectPreview() { beginPreview(alignPreview()); }

void ProjectStore::previewAlignObject(AlignObjectAction action)
{
    // The flags mean no history and a preview message. The step is recorded once, on commit,
    // however many actions were tried.
    showPreview(alignPreview(), action, [this](AlignObjectAction a) { return applyAlignObject(a, false, true); });
}

void ProjectStore::commitAlignObjectPreview()
{
    const auto kept = takeShownPreview(alignPreview());
    // Reached when no preview succeeded: the original is put back, the status line reads as a
    // cancel, and no history is recorded.
    if (!kept) {
        cancelAlignObjectPreview();
        return;
    }
    const auto& [index, action] = *kept;
    rememberRepeatableAction(RepeatablePaintActions::AlignObject{action});
    // The last preview's pixels are what is kept: nothing is aligned again.
    setStatusMessage(title(action) + QStringLiteral(" applied"));
    // Stores the project as it already stands; what this adds is the modification time and the
    // history step.
    commitLayerChange(index, openProjects_[size_t(index)], QStringLiteral("Align Object"), QStringLiteral("square.grid.3x3"));
}

void ProjectStore::cancelAlignObjectPreview()
{
    cancelPreview(alignPreview());
    setStatusMessage(QStringLiteral("Align cancelled"));
}

// Shared by previews and direct use. The result tells whether aligned pixels were stored;
// showPreview relies on it to decide whether the value counts as shown.
bool ProjectStore::applyAlignObject(AlignObjectAction action, bool recordsHistory, bool isPreview)
{
    const std::optional<LayerPlace> place = announcedUnlockedSelectedLayer(LockedLayer::reported);
    if (!place)
        return false;
    const int index = place->projectIndex;
    const int layer = place->layerIndex;
    PaintProject project = openProjects_[size_t(index)];
    if (recordsHistory)
        rememberRepeatableAction(RepeatablePaintActions::AlignObject{action});
    const std::optional<PixelSelection> selection = activeSelection(project);
    // The frame to align within is the selection's rectangle, or the whole canvas without one. A
    // selection at x 100 with width 200 makes the frame run from 100 to 300, where an 800 wide
    // canvas would give 0 to 800.
    const QRectF target = selection ? QRectF(selection->x, selection->y, selection->width, selection->height)
                                    : QRectF(0, 0, project.canvasWidth, project.canvasHeight);
    const AlignTargets targets = alignTargets(action);
    const Raster::EditOutcome aligned = Raster::alignOpaquePixels(
        pixels(), project.layers[size_t(layer)], project.canvasWidth, project.canvasHeight, target, targets.horizontal,
        targets.vertical);
    // Two cases share this branch: a real failure, which is reported with its reason, and an
    // outcome without one, which means there was nothing to align. The edited copy is dropped in
    // both.
    if (!aligned) {
        if (aligned.failure())
            reportFailedEdit(QStringLiteral("Align Object"), *aligned.failure());
        else
            setStatusMessage(QStringLiteral("Nothing to align"));
        return false;
    }
    // Without history the project is stored as it is, and its modification time stays the same
    // until a commit sets it.
    if (!recordsHistory) {
        setOpenProject(index, std::move(project));
        if (isPreview)
            setStatusMessage(QStringLiteral("Previewing ") + title(action));
        return true;
    }
    setStatusMessage(title(action) + QStringLiteral(" applied"));
    commitLayerChange(index, std::move(project), QStringLiteral("Align Object"), QStringLiteral("square.grid.3x3"));
    return true;
}

// ---- Color Removal ----

void ProjectStore::beginColorRemovalPreview() { beginPreview(colorRemovalPreview()); }

void ProjectStore::previewColorRemoval(const ColorRemovalSettings& settings)
{
    showPreview(colorRemovalPreview(), settings,
                [this](const ColorRemovalSettings& s) { return applyColorRemoval(s, false, true); });
}

void ProjectStore::commitColorRemovalPreview()
{
    const auto kept = takeShownPreview(colorRemovalPreview());
    if (!kept) {
        cancelColorRemovalPreview();
        return;
    }
    // The names refer into "kept", which holds its own copies, so they stay usable although the
    // session has ended.
    const auto& [index, settings] = *kept;
    rememberRepeatableAction(RepeatablePaintActions::ColorRemoval{settings});
    setStatusMessage(QStringLiteral("Removed ") + title(settings.preset));
    commitLayerChange(index, openProjects_[size_t(index)], QStringLiteral("Color Removal"), QStringLiteral("eraser.line.dashed"));
}

void ProjectStore::cancelColorRemovalPreview()
{
    cancelPreview(colorRemovalPreview());
    setStatusMessage(QStringLiteral("Color removal cancelled"));
}

// Works on a copy while the window goes on answering, and stores it only if the open project is
// still the same afterwards. Returns true only when pixels were removed and stored, which is what
// showPreview takes as a sign that the value is on show.
bool ProjectStore::applyColorRemoval(const ColorRemovalSettings& settings, bool recordsHistory, bool isPreview)
{
    const std::optional<LayerPlace> place = announcedUnlockedSelectedLayer(LockedLayer::reported);
    if (!place)
        return false;
    const int layer = place->layerIndex;
    // Kept unedited beside the working copy: it is what the open project is compared with once the
    // removal is done.
    const PaintProject startedFrom = openProjects_[size_t(place->projectIndex)];
    PaintProject project = startedFrom;
    // The primary and secondary colours as they are now, not when the dialog opened.
    const ColorValue target = presetColor(settings.preset, settings_.record().primaryColor, settings_.record().secondaryColor);
    // The whole layer: colour removal does not consult the selection. A large layer takes a
    // while: the windows repaint and answer meanwhile, the user's input waiting until it is done.
    const std::optional<bool> removed = whileAnswering([&] {
        return Raster::removeColor(pixels(), project.layers[size_t(layer)], project.canvasWidth, project.canvasHeight,
                                   target, settings.tolerancePercentage, settings.transparentAlphaThresholdPercentage);
    });
    // There are three outcomes: empty when the wait was ended early, false when no pixel matched,
    // true when the copy was changed. Test for empty first, since reading the value inside needs
    // one to be there.
    if (!removed) {
        setStatusMessage(QStringLiteral("Color Removal stopped: the program is ending"), StatusKind::failure);
        return false;
    }
    // Nothing that changes a project is taken while the removal runs; should the project have
    // changed or closed all the same, the removal cannot land on it, and says so.
    const std::optional<int> now = indexIfUnchanged(startedFrom);
    if (!now) {
        setStatusMessage(QStringLiteral("Color Removal was not applied: the project changed while it ran"),
                         StatusKind::failure);
        return false;
    }
    // The fresh index is used from here on, not the one from before the wait.
    const int index = *now;
    if (!*removed) {
        setStatusMessage(QStringLiteral("No matching color found"));
        return false;
    }
    if (!recordsHistory) {
        setOpenProject(index, std::move(project));
        if (isPreview)
            setStatusMessage(QStringLiteral("Previewing color removal"));
        return true;
    }
    // Remembered for repeating only now, when the removal has found something and the project is
    // ready to be stored.
    rememberRepeatableAction(RepeatablePaintActions::ColorRemoval{settings});
    setStatusMessage(QStringLiteral("Removed ") + title(settings.preset));
    commitLayerChange(index, std::move(project), QStringLiteral("Color Removal"), QStringLiteral("eraser.line.dashed"));
    return true;
}
