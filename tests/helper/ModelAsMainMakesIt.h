#pragma once

#include "app/AppModel.h"
#include "app/StandardWindowContent.h"
#include "services/platform/AppUpdateService.h"
#include "services/plugins/PluginLibraryService.h"
#include "stores/ProjectStore.h"

#include <memory>

// The model main makes, with persistence on, and the standard window content on its windows.
inline std::unique_ptr<AppModel> modelAsMainMakesIt(ProjectStoreServices services)
{
    auto model = std::make_unique<AppModel>(std::make_unique<ProjectStore>(true, std::move(services)),
                                            std::make_unique<PluginLibraryService>(),
                                            std::make_unique<AppUpdateService>());
    installStandardWindowContent(model->windows());
    return model;
}
