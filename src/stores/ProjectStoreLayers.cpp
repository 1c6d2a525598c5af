/*
 * Carries out the layer commands on the active project: add, delete, duplicate, move, flatten and
 * change properties. A command first finds its project, announces the coming change, then reads
 * the indexes again, since the canvas may record unfinished work in answer. It edits a copy of the
 * project and puts that back with setOpenProject, followed by recordHistory; commitLayerChange
 * bundles these steps. Layers are listed from bottom to top, and the selection is kept as a layer
 * ID, so it survives a change of position.
 */
#include "stores/ProjectStore.h"

#include "models/CanvasLimits.h"
#include "models/pixels/PixelCache.h"
#include "raster/LayerRasterService.h"
#include "stores/ProjectStoreEditing.h"
#include "stores/ProjectStoreInternal.h"

#include <algorithm>
#include <cmath>

// The first index serves just to name the project being announced. Callers must go on with the
// returned index, and copy the project after this call; a copy made earlier could overwrite what
// the announcement recorded.
std::optional<int> ProjectStore::announcedActiveIndex()
{
    const std::optional<int> index = activeIndex();
    if (!index)
        return std::nullopt;
    announceProjectChange(openProjects_[size_t(*index)].id);
    // The canvas may have recorded its unfinished work on the announcement.
    return activeIndex();
}

// Announces nothing, so commands can use it to find out whether there is work to do. The result
// holds plain positions, which go stale as soon as projects or layers are added, removed or moved.
std::optional<ProjectStore::LayerPlace> ProjectStore::activeSelectedLayer() const
{
    const std::optional<int> index = activeIndex();
    if (!index)
        return std::nullopt;
    const std::optional<int> layer = openProjects_[size_t(*index)].selectedLayerIndex();
    if (!layer)
        return std::nullopt;
    return LayerPlace{*index, *layer};
}

std::optional<ProjectStore::LayerPlace> ProjectStore::announcedSelectedLayer()
{
    if (!announcedActiveIndex())
        return std::nullopt;
    return activeSelectedLayer();
}

// The lock is tested after the announcement, on the project as it then stands. A locked layer gets
// a status message only with LockedLayer::reported, and a missing layer only when withoutLayer has
// text; in both cases the result is empty.
std::optional<ProjectStore::LayerPlace> ProjectStore::announcedUnlockedSelectedLayer(LockedLayer locked,
                                                                                   const QString& withoutLayer)
{
    const std::optional<LayerPlace> place = announcedSelectedLayer();
    if (!place) {
        if (!withoutLayer.isEmpty())
            setStatusMessage(withoutLayer);
        return std::nullopt;
    }
    if (openProjects_[size_t(place->projectIndex)].layers[size_t(place->layerIndex)].isLocked) {
        if (locked == LockedLayer::reported)
            setStatusMessage(ProjectStoreEditing::lockedLayerStatus());
        return std::nullopt;
    }
    return place;
}

// The ID is copied out before the project is moved away. History comes last because recordHistory
// is given only the ID, so the new state must already be in the store.
void ProjectStore::commitLayerChange(int projectIndex, PaintProject project, const QString& title,
                                     const QString& symbolName)
{
    const QUuid projectID = project.id;
    project.lastModified = QDateTime::currentDateTimeUtc();
    setOpenProject(projectIndex, std::move(project));
    recordHistory(projectID, title, symbolName);
}

void ProjectStore::reportFailedEdit(const QString& title, const Failure& failure)
{
    setStatusMessage(title + QStringLiteral(" failed: ") + failure.description, StatusKind::failure);
}

void ProjectStore::addLayer()
{
    const std::optional<int> index = announcedActiveIndex();
    if (!index)
        return;
    PaintProject project = openProjects_[size_t(*index)];
    if (project.layers.size() >= size_t(CanvasLimits::maxLayers)) {
        setStatusMessage(CanvasLimits::layerLimitReached());
        return;
    }
    // The number is the layer count plus one, so names can repeat: with "Layer 1" to "Layer 3",
    // deleting the second and adding one gives another "Layer 3". Code must tell layers apart by
    // ID.
    PaintLayer layer{QUuid::createUuid(), QStringLiteral("Layer %1").arg(project.layers.size() + 1), true, false, 1,
                     std::nullopt};
    // Taken before the layer is moved into the list, while its ID can still be read.
    project.selectedLayerID = layer.id;
    project.layers.push_back(std::move(layer));
    commitLayerChange(*index, std::move(project), QStringLiteral("New Layer"), QStringLiteral("plus.square"));
}

void ProjectStore::deleteSelectedLayer()
{
    // A project keeps at least one layer. This first test avoids an announcement that would lead
    // to nothing; the count is tested again below because the announcement may have changed the
    // project.
    const std::optional<LayerPlace> found = activeSelectedLayer();
    if (!found || openProjects_[size_t(found->projectIndex)].layers.size() < 2)
        return;
    const std::optional<LayerPlace> place = announcedSelectedLayer();
    if (!place)
        return;
    PaintProject project = openProjects_[size_t(place->projectIndex)];
    if (project.layers.size() < 2)
        return;
    const int i = place->layerIndex;
    project.layers.erase(project.layers.begin() + i);
    // Runs after the erase, so the index refers to the shortened list. Deleting index 2 of four
    // selects index 1, the layer beneath; deleting index 0 selects the layer that has just moved
    // down to 0.
    project.selectedLayerID = project.layers[size_t(std::max(i - 1, 0))].id;
    commitLayerChange(place->projectIndex, std::move(project), QStringLiteral("Delete Layer"), QStringLiteral("trash"));
}

void ProjectStore::duplicateSelectedLayer()
{
    if (!activeSelectedLayer())
        return;
    const std::optional<LayerPlace> place = announcedSelectedLayer();
    if (!place)
        return;
    PaintProject project = openProjects_[size_t(place->projectIndex)];
    const int i = place->layerIndex;
    if (project.layers.size() >= size_t(CanvasLimits::maxLayers)) {
        setStatusMessage(CanvasLimits::layerLimitReached());
        return;
    }
    // The whole layer is copied, so opacity, visibility and lock come along; only the ID and the
    // name are made new.
    PaintLayer copy = project.layers[size_t(i)];
    copy.id = QUuid::createUuid();
    copy.name += QStringLiteral(" Copy");
    project.selectedLayerID = copy.id;
    // Inserting at i + 1 puts the copy directly above its source, not at the top of the stack.
    project.layers.insert(project.layers.begin() + i + 1, std::move(copy));
    commitLayerChange(place->projectIndex, std::move(project), QStringLiteral("Duplicate Layer"),
                      QStringLiteral("doc.on.doc"));
}

void ProjectStore::moveSelectedLayerUp() { moveSelectedLayer(1); }

void ProjectStore::moveSelectedLayerDown() { moveSelectedLayer(-1); }

void ProjectStore::moveSelectedLayer(int offset)
{
    // Gives the present and the wanted position, or -1 twice when there is no selected layer or
    // the move would leave the list. With three layers and index 2 selected, an offset of 1 gives
    // 3, which is refused. It takes the project as an argument so that it can be asked before and
    // after the announcement.
    const auto target = [offset](const PaintProject& project) {
        const int i = project.selectedLayerIndex().value_or(-1);
        const int t = i + offset;
        return (i < 0 || t < 0 || t >= int(project.layers.size())) ? std::pair{-1, -1} : std::pair{i, t};
    };
    // Nothing is announced for a move past either end: it changes nothing.
    const std::optional<int> found = activeIndex();
    if (!found || target(openProjects_[size_t(*found)]).first < 0)
        return;
    const std::optional<int> index = announcedActiveIndex();
    if (!index)
        return;
    PaintProject project = openProjects_[size_t(*index)];
    const auto [i, t] = target(project);
    if (i < 0)
        return;
    // Only the two neighbours trade places. The selected ID is untouched, so the moved layer stays
    // selected.
    std::swap(project.layers[size_t(i)], project.layers[size_t(t)]);
    commitLayerChange(*index, std::move(project), QStringLiteral("Move Layer"), QStringLiteral("arrow.up.arrow.down"));
}

void ProjectStore::flattenLayerDown(const QUuid& layerID)
{
    const std::optional<int> found = activeIndex();
    // An unknown ID becomes -1 and the bottom layer is 0; neither has a layer beneath to merge
    // into, so both end here without a message.
    if (!found || openProjects_[size_t(*found)].layerIndex(layerID).value_or(-1) < 1)
        return;
    const std::optional<int> index = announcedActiveIndex();
    if (!index)
        return;
    // A full copy, taken after the announcement and before floating pixels are dropped. It is the
    // state to return to if the merge fails.
    const PaintProject original = openProjects_[size_t(*index)];
    const int i = original.layerIndex(layerID).value_or(-1);
    if (i < 1)
        return;
    // Merging rewrites the lower layer's pixels and removes the upper one: a lock on either
    // protects it.
    if (original.layers[size_t(i)].isLocked) {
        setStatusMessage(ProjectStoreEditing::lockedLayerStatus());
        return;
    }
    if (original.layers[size_t(i - 1)].isLocked) {
        setStatusMessage(QStringLiteral("Flatten failed: the layer below is locked"), StatusKind::failure);
        return;
    }

    if (original.floatingSelection && !commitFloatingSelectionIfNeeded(*index, false)) {
        setStatusMessage(QStringLiteral("Flatten failed: selected pixels could not be dropped"), StatusKind::failure);
        return;
    }
    // Read from the store again: dropping the floating pixels may have changed the project there,
    // and the copy in "original" does not have that change.
    PaintProject project = openProjects_[size_t(*index)];
    const PaintLayer upper = project.layers[size_t(i)];
    // A reference into the project copy, so what flatten and the renaming write lands in the
    // project that is stored. The upper layer is a copy of its own. Finish using the reference
    // before the list is changed.
    PaintLayer& lower = project.layers[size_t(i - 1)];
    const LayerRasterService::EditOutcome merged =
        LayerRasterService::flatten(pixels(), upper, lower, project.canvasWidth, project.canvasHeight);
    if (!merged) {
        // The floating pixels' merge belongs to this command's one step: put it back too.
        setOpenProject(*index, original);
        reportFailedEdit(QStringLiteral("Flatten"), merged.failure().value_or(LayerRasterService::EditOutcome::notStored()));
        return;
    }
    // The lower layer's name comes first: "Ink" flattened onto "Sketch" gives "Sketch + Ink".
    lower.name = lower.name + QStringLiteral(" + ") + upper.name;
    project.selectedLayerID = lower.id;
    project.layers.erase(project.layers.begin() + i);
    project.floatingSelection.reset();
    commitLayerChange(*index, std::move(project), QStringLiteral("Flatten Down"),
                      QStringLiteral("square.stack.3d.down.right"));
}

// Hands out a copy, so editing it in a dialog changes nothing until applySelectedLayerProperties
// is called.
std::optional<PaintLayer> ProjectStore::selectedLayerForProperties() const
{
    const std::optional<LayerPlace> place = activeSelectedLayer();
    if (!place)
        return std::nullopt;
    return openProjects_[size_t(place->projectIndex)].layers[size_t(place->layerIndex)];
}

void ProjectStore::applySelectedLayerProperties(const LayerPropertiesDialogResult& result)
{
    if (!activeSelectedLayer())
        return;
    // The variant without a lock check is used on purpose of the command: the lock itself is one
    // of the properties, and a locked layer must be reachable to be unlocked.
    const std::optional<LayerPlace> place = announcedSelectedLayer();
    if (!place)
        return;
    const int index = place->projectIndex;
    PaintProject project = openProjects_[size_t(index)];
    PaintLayer& layer = project.layers[size_t(place->layerIndex)];
    layer.name = result.name.isEmpty() ? QStringLiteral("Layer") : result.name;
    // Kept within 0 and 1: 1.4 becomes 1, and a value that is not a number becomes 0, a fully
    // transparent layer.
    layer.opacity = ProjectStoreInternal::clamped(result.opacity, 0, 1);
    layer.isVisible = result.isVisible;
    layer.isLocked = result.isLocked;
    project.lastModified = QDateTime::currentDateTimeUtc();
    setOpenProject(index, std::move(project));
    setStatusMessage(QStringLiteral("Layer properties updated"));
    // The ID is read from the store, as the local project has been moved from by now.
    recordHistory(openProjects_[size_t(index)].id, QStringLiteral("Layer Properties"),
                  QStringLiteral("wand.and.sparkles"));
}
