#include "stores/ProjectStore.h"

#include "services/plugins/PluginEffectService.h"
#include "stores/ProjectStoreEditing.h"


bool ProjectStore::applyPlugin(const SablecrestPlugin& plugin)
{
    const QString openAProject = QStringLiteral("Open a project to run ") + plugin.title;
    std::optional<int> index = activeIndex();
    if (!index) {
        setStatusMessage(openAProject);
        return false;
    }
    const QUuid projectID = openProjects_[size_t(*index)].id;
    announceProjectChange(projectID);
    index = activeIndex();
    if (!index) {
        setStatusMessage(openAProject);
        return false;
    }
    {
        const PaintProject& project = openProjects_[size_t(*index)];
        const int layer = project.selectedLayerIndex().value_or(-1);
        if (layer < 0) {
            setStatusMessage(openAProject);
            return false;
        }
        if (project.layers[size_t(layer)].isLocked) {
            setStatusMessage(QStringLiteral("Selected layer is locked"));
            return false;
        }
    }

    // The merge is only the first half of this one step: a failed effect takes it back too.
    const PaintProject before = openProjects_[size_t(*index)];
    commitFloatingSelectionIfNeeded(*index, false);
    index = activeIndex();
    if (!index)
        return false;
    PaintProject project = openProjects_[size_t(*index)];
    const int layer = project.selectedLayerIndex().value_or(-1);
    // The whole layer: a selection does not limit an effect.
    if (layer < 0
        || !PluginEffectService::apply(plugin.effect, project.layers[size_t(layer)], project.canvasWidth,
                                       project.canvasHeight)) {
        if (openProjects_[size_t(*index)] != before)
            setOpenProject(*index, before);
        setStatusMessage(plugin.title + QStringLiteral(" could not process this layer"));
        return false;
    }
    project.lastModified = ProjectStoreEditing::now();
    setOpenProject(*index, std::move(project));
    recordHistory(projectID, plugin.title, plugin.symbolName);
    setStatusMessage(QStringLiteral("Applied ") + plugin.title);
    return true;
}
