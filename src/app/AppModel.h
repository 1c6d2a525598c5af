#pragma once

#include <memory>

class AppUpdateService;
class PluginLibraryService;
class ProjectStore;
class WindowCoordinator;

// The process-wide owner of the shared service objects. The coordinator is built on first use,
// so creating the model shows no window.
class AppModel {
public:
    // The one model of the program, made with a persistent store on first use and never freed.
    static AppModel& shared();

    // For tests: a model around a store of their own (usually without persistence).
    explicit AppModel(std::unique_ptr<ProjectStore> store, std::unique_ptr<PluginLibraryService> plugins,
                      std::unique_ptr<AppUpdateService> updates);
    ~AppModel();
    AppModel(const AppModel&) = delete;
    AppModel& operator=(const AppModel&) = delete;

    ProjectStore& store() { return *store_; }
    PluginLibraryService& plugins() { return *plugins_; }
    AppUpdateService& updates() { return *updates_; }
    WindowCoordinator& windows();
    bool hasWindows() const { return windows_ != nullptr; }

private:
    std::unique_ptr<ProjectStore> store_;
    std::unique_ptr<PluginLibraryService> plugins_;
    std::unique_ptr<AppUpdateService> updates_;
    std::unique_ptr<WindowCoordinator> windows_;
};
