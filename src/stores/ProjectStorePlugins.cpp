#include "stores/ProjectStore.h"

#include "services/plugins/PluginEffectService.h"
#include "stores/ProjectStoreEditing.h"
#include "support/WhileAnswering.h"

#include <QtGlobal>

bool ProjectStore::applyPlugin(const SablecrestPlugin& plugin)
{
    const std::optional<LayerPlace> place =
        announcedUnlockedSelectedLayer(LockedLayer::reported, QStringLiteral("Open a project to run ") + plugin.title);
    if (!place)
        return false;
    const QUuid projectID = openProjects_[size_t(place->projectIndex)].id;

    // The merge is only the first half of this one step: a failed effect takes it back too.
    const PaintProject before = openProjects_[size_t(place->projectIndex)];
    commitFloatingSelectionIfNeeded(place->projectIndex, false);
    const std::optional<int> index = activeIndex();
    if (!index)
        return false;
    const PaintProject startedFrom = openProjects_[size_t(*index)];
    PaintProject project = startedFrom;
    PaintLayer* layer = project.layer(project.selectedLayerID);
    // The whole layer: a selection does not limit an effect. A large layer takes a while: the
    // window repaints and answers meanwhile, the user's input waiting until the effect is done.
    std::optional<LayerRasterService::EditOutcome> applied;
    if (layer) {
        applied = whileAnswering([&] {
            return PluginEffectService::apply(pixels(), plugin.effect, *layer, project.canvasWidth, project.canvasHeight);
        });
        // The program ends: the effect stopped, and the project is left as it was before it.
        if (!applied) {
            if (const std::optional<int> now = indexIfUnchanged(startedFrom); now && startedFrom != before)
                setOpenProject(*now, before);
            setStatusMessage(plugin.title + QStringLiteral(" stopped: the program is ending"), StatusKind::failure);
            return false;
        }
    }
    // Nothing that changes a project is taken while the effect runs; should the project have
    // changed or closed all the same, the effect cannot land on it, and says so.
    const std::optional<int> now = indexIfUnchanged(startedFrom);
    if (!now) {
        setStatusMessage(plugin.title + QStringLiteral(" was not applied: the project changed while it ran"),
                         StatusKind::failure);
        return false;
    }
    if (!applied || !*applied) {
        if (openProjects_[size_t(*now)] != before)
            setOpenProject(*now, before);
        // Every failure of an effect reads the same on the status line; its reason goes to the log.
        if (applied && applied->failure())
            qWarning("%s could not process the layer: %s", qPrintable(plugin.title),
                     qPrintable(applied->failure()->description));
        setStatusMessage(plugin.title + QStringLiteral(" could not process this layer"), StatusKind::failure);
        return false;
    }
    project.lastModified = ProjectStoreEditing::now();
    setOpenProject(*now, std::move(project));
    recordHistory(projectID, plugin.title, plugin.symbolName);
    setStatusMessage(QStringLiteral("Applied ") + plugin.title);
    return true;
}
