#pragma once

#include "common/EventLoopWait.h"

#include "app/AppCommands.h"
#include "app/AppDelegate.h"
#include "app/AppModel.h"
#include "app/WindowCoordinator.h"
#include "services/io/AppPersistenceService.h"
#include "services/platform/AppUpdateService.h"
#include "services/platform/InMemorySecretStore.h"
#include "services/plugins/PluginLibraryService.h"
#include "services/platform/ProjectPanelService.h"
#include "services/platform/ScriptedUserQuestions.h"
#include "services/platform/SettingsStore.h"
#include "services/platform/UserDefaults.h"
#include "stores/ProjectStore.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

inline void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Answers the script's questions, running something of the test's as each alert is asked (while
// it would be up).
class WatchedQuestions : public ScriptedUserQuestions {
public:
    std::function<void()> onAlert;
    int runAlert(const AlertRequest& request) override
    {
        if (onAlert)
            onAlert();
        return ScriptedUserQuestions::runAlert(request);
    }
};

// A project with `layerCount` layers, no file (so it counts as unsaved), the top one selected.
inline PaintProject shellProject(const QString& title, int layerCount = 1)
{
    PaintProject project;
    project.id = QUuid::createUuid();
    project.title = title;
    project.canvasWidth = 32;
    project.canvasHeight = 24;
    for (int i = 0; i < layerCount; ++i)
        project.layers.push_back(PaintLayer{QUuid::createUuid(), QStringLiteral("Layer %1").arg(i + 1), true, false, 1, {}});
    project.selectedLayerID = project.layers.back().id;
    project.lastModified = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    return project;
}

// A model around a store of its own that asks its questions of a script, and a plugin library
// in a temporary folder; user defaults and the data folder start empty (the test run's own folders).
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The run's own folders (set by the test main), not Qt's shared test-mode folders.
        wasTestMode_ = QStandardPaths::isTestModeEnabled();
        QStandardPaths::setTestModeEnabled(false);
        ASSERT_TRUE(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).startsWith(QDir::tempPath()));
        clearPersistentState();
        panels = std::make_shared<ScriptedUserQuestions>();
    }

    void TearDown() override
    {
        model.reset();
        clearPersistentState();
        QStandardPaths::setTestModeEnabled(wasTestMode_);
    }

    // A run of the program: the one before it has ended (it would otherwise be one running beside
    // it, with a recovery file of its own).
    void makeModel(bool persistence = false)
    {
        model.reset();
        model = std::make_unique<AppModel>(
            std::make_unique<ProjectStore>(persistence, ProjectStoreServices{panels, {}, apiKeys}),
            std::make_unique<PluginLibraryService>(plugins.path()), std::make_unique<AppUpdateService>());
    }

    static void clearPersistentState()
    {
        UserDefaults::store().removeAll();
        UserDefaults::flush();
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Sablecrest").removeRecursively();
    }

    // Puts projects into the store, the last one active.
    void open(std::vector<PaintProject> projects)
    {
        const QUuid last = projects.back().id;
        store().setOpenProjects(std::move(projects));
        store().setActiveProjectID(last);
    }

    ProjectStore& store() { return model->store(); }
    WindowCoordinator& windows() { return model->windows(); }
    int topLevelCount(const QString& objectName) const
    {
        int count = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == objectName && widget->isVisible())
                ++count;
        return count;
    }

    bool wasTestMode_ = false;
    QTemporaryDir plugins;
    std::shared_ptr<ScriptedUserQuestions> panels;
    std::shared_ptr<InMemorySecretStore> apiKeys = std::make_shared<InMemorySecretStore>();
    std::unique_ptr<AppModel> model;
};
