#include "app/AppModel.h"

#include "app/WindowCoordinator.h"
#include "services/platform/AppUpdateService.h"
#include "services/plugins/PluginLibraryService.h"
#include "stores/ProjectStore.h"

AppModel& AppModel::shared()
{
    // Leaked on purpose: the windows and the store live until the process ends, and tearing
    // them down after QApplication is gone would touch freed widgets.
    static AppModel* model = new AppModel(std::make_unique<ProjectStore>(true),
                                          std::make_unique<PluginLibraryService>(),
                                          std::make_unique<AppUpdateService>());
    return *model;
}

AppModel::AppModel(std::unique_ptr<ProjectStore> store, std::unique_ptr<PluginLibraryService> plugins,
                   std::unique_ptr<AppUpdateService> updates)
    : store_(std::move(store))
    , plugins_(std::move(plugins))
    , updates_(std::move(updates))
{
}

AppModel::~AppModel()
{
    // The coordinator's windows refer to the store: they go first.
    windows_.reset();
}

WindowCoordinator& AppModel::windows()
{
    if (!windows_)
        windows_ = std::make_unique<WindowCoordinator>(*store_, *plugins_, *updates_);
    return *windows_;
}
