#pragma once

#include <memory>

class AppAnalyticsService;
class AppUpdateService;
class PluginLibraryService;
class ProjectStore;
class WindowCoordinator;

// The owner of the program's service objects, made once by main (tests make their own). The
// coordinator is built on first use, so creating the model shows no window.
class AppModel {
public:
    // Without `analytics` (tests) the launch is not reported.
    explicit AppModel(std::unique_ptr<ProjectStore> store, std::unique_ptr<PluginLibraryService> plugins,
                      std::unique_ptr<AppUpdateService> updates,
                      std::unique_ptr<AppAnalyticsService> analytics = nullptr);
    ~AppModel();
    AppModel(const AppModel&) = delete;
    AppModel& operator=(const AppModel&) = delete;

    ProjectStore& store() { return *store_; }
    PluginLibraryService& plugins() { return *plugins_; }
    AppUpdateService& updates() { return *updates_; }
    AppAnalyticsService* analytics() { return analytics_.get(); }
    WindowCoordinator& windows();
    bool hasWindows() const { return windows_ != nullptr; }

private:
    // Before the store, which may report to it until it goes.
    std::unique_ptr<AppAnalyticsService> analytics_;
    std::unique_ptr<ProjectStore> store_;
    std::unique_ptr<PluginLibraryService> plugins_;
    std::unique_ptr<AppUpdateService> updates_;
    std::unique_ptr<WindowCoordinator> windows_;
};
