#include "app/StandardWindowContent.h"

#include "app/AppCommands.h"
#include "app/WindowContentFactories.h"
#include "app/WindowCoordinator.h"
#include "stores/ProjectStore.h"
#include "views/BrushdeskQuickStartView.h"
#include "views/EditorContentView.h"
#include "views/NewProjectDialogView.h"
#include "views/WelcomePanelView.h"

#include <QAction>

void installStandardWindowContent(WindowCoordinator& coordinator)
{
    WindowContentFactories factories;
    factories.editor = [](WindowCoordinator& windows) -> QWidget* {
        WindowCoordinator* target = &windows;
        EditorContentCallbacks callbacks;
        callbacks.selectProject = [target](const QUuid& id) { target->selectProject(id); };
        callbacks.closeProject = [target](const QUuid& id) { target->closeProject(id); };
        callbacks.createProject = [target] { target->createNewProject(); };
        callbacks.updates = &windows.updates();
        return new EditorContentView(windows.store(), std::move(callbacks));
    };
    factories.welcome = [](WindowCoordinator& windows) -> QWidget* {
        WindowCoordinator* target = &windows;
        ProjectStore* store = &windows.store();
        WelcomeActions actions;
        actions.close = [target] { target->closeWelcomeWindow(); };
        actions.newProject = [target] { target->createNewProject(); };
        actions.openProject = [target] { target->openProjectFromPanel(); };
        actions.openImage = [target](const PastedImage& image) { target->openImageAsNewProject(image); };
        actions.openRecent = [target](const RecentProject& recent) { target->openRecent(recent); };
        actions.removeRecent = [store](const RecentProject& recent) { store->removeRecent(recent); };
        actions.showBrushdeskQuickStart = [target] { target->showBrushdeskQuickStart(); };
        return new WelcomePanelView(windows.store(), std::move(actions));
    };
    factories.guide = [](WindowCoordinator& windows) -> QWidget* {
        WindowCoordinator* target = &windows;
        return new BrushdeskQuickStartView([target] { target->closeGuideWindow(); });
    };
    coordinator.setContentFactories(std::move(factories));
    coordinator.setNewProjectRequester(
        [](double width, double height, double resolutionDPI, QWidget*) {
            return NewProjectDialogView::request(width, height, resolutionDPI);
        });
}
