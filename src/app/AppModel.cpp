/*
 * Holds the services handed to it and makes the window coordinator from them when first asked.
 */
#include "app/AppModel.h"

#include "app/WindowCoordinator.h"
#include "services/online/AppAnalyticsService.h"
#include "services/platform/AppUpdateService.h"
#include "services/plugins/PluginLibraryService.h"
#include "stores/ProjectStore.h"

// Analytics alone may be null; the accessors dereference the other three.
AppModel::AppModel(std::unique_ptr<ProjectStore> store, std::unique_ptr<PluginLibraryService> plugins,
                   std::unique_ptr<AppUpdateService> updates, std::unique_ptr<AppAnalyticsService> analytics)
    : analytics_(std::move(analytics))
    , store_(std::move(store))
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
    // Later calls return this same coordinator; code that must not create one checks hasWindows()
    // first.
    if (!windows_)
        windows_ = std::make_unique<WindowCoordinator>(*store_, *plugins_, *updates_);
    return *windows_;
}
