/*
 * Supplies a window coordinator with the functions that build its windows' contents and open its
 * dialogs. What is handed over are lambdas, and a view is constructed only when one of them runs.
 * The content factories capture nothing: each takes the coordinator as its argument and gives its
 * view callbacks that lead back into it or its store. The editor factory looks at which openers
 * and requesters are installed at the moment it runs, so it should run only after
 * installStandardWindowContent has finished. The settings window is kept track of here, through a
 * pointer shared by its opener and a cleanup handler.
 */
#include "app/StandardWindowContent.h"

#include "app/AppCommands.h"
#include "app/WindowContentFactories.h"
#include "app/WindowCoordinator.h"
#include "stores/ProjectStore.h"
#include "views/welcome/BrushdeskQuickStartView.h"
#include "views/editor/EditorContentView.h"
#include "views/dialogs/AlignObjectDialogView.h"
#include "views/dialogs/ColorRemovalDialogView.h"
#include "views/dialogs/LayerPropertiesDialogView.h"
#include "views/dialogs/FeedbackDialogView.h"
#include "views/dialogs/GenerativeFillDialogService.h"
#include "views/dialogs/NewProjectDialogView.h"
#include "views/settings/PaintSettingsView.h"
#include "views/widgets/ScreenRoom.h"
#include "views/plugins/PluginLibraryView.h"
#include "views/dialogs/ResizeDialogView.h"
#include "views/dialogs/RotateZoomDialogView.h"
#include "views/welcome/WelcomePanelView.h"

#include <QAction>
#include <QPointer>

#include <memory>

void installStandardWindowContent(WindowCoordinator& coordinator)
{
    WindowContentFactories factories;
    // Returns a widget without a parent, as the other factories do, so the caller has to place it
    // in a window or own it.
    factories.editor = [](WindowCoordinator& windows) -> QWidget* {
        WindowCoordinator* target = &windows;
        EditorContentCallbacks callbacks;
        callbacks.selectProject = [target](const QUuid& id) { target->selectProject(id); };
        callbacks.closeProject = [target](const QUuid& id) { target->closeProject(id); };
        callbacks.createProject = [target] { target->createNewProject(); };
        // The optional id is passed on untouched, so the coordinator has to handle an image
        // dropped on no particular project.
        callbacks.pasteDroppedImage = [target](const PastedImage& image, const std::optional<QUuid>& droppedOn) {
            target->pasteDroppedImage(image, droppedOn);
        };
        callbacks.commandBar.createNewProject = [target] { target->createNewProject(); };
        callbacks.commandBar.openProjectFromPanel = [target] { target->openProjectFromPanel(); };
        callbacks.commandBar.pasteImageFromClipboard = [target] { target->pasteImageFromClipboard(); };
        // The settings window is opened by the same opener as the menu item, once one is installed.
        if (windows.commands().settings->isEnabled())
            callbacks.commandBar.openSettings = [target] { target->commands().settings->trigger(); };
        // Like the menu items, the dialog buttons are offered once their dialogs are installed.
        const EditingDialogRequesters& dialogs = windows.editingDialogRequesters();
        // These checks run once per editor built. A requester installed later does not reach an
        // editor that already exists, because its callback was left unset.
        if (dialogs.resize)
            callbacks.commandBar.showResizeDialog = [target](ResizeDialogMode mode) { target->showResizeDialog(mode); };
        if (dialogs.alignObject)
            callbacks.commandBar.showAlignObjectDialog = [target] { target->showAlignObjectDialog(); };
        if (dialogs.colorRemoval)
            callbacks.commandBar.showColorRemovalDialog = [target] { target->showColorRemovalDialog(); };
        // From here on the callbacks are set without a check, so the coordinator has to cope with
        // a call even when no dialog is installed for it.
        callbacks.commandBar.showGenerativeFillDialog = [target] { target->showGenerativeFillDialog(); };
        callbacks.configureLayer = [target] { target->showLayerPropertiesDialog(); };
        // The view gets a pointer and not a copy, so the object has to stay in place for as long
        // as the editor uses it.
        callbacks.updates = &windows.updates();
        callbacks.giveFeedback = [target] { target->showFeedbackDialog(); };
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
        // Goes straight to the store, unlike the other welcome actions, which pass through the
        // coordinator.
        actions.removeRecent = [store](const RecentProject& recent) { store->removeRecent(recent); };
        actions.showBrushdeskQuickStart = [target] { target->showBrushdeskQuickStart(); };
        return new WelcomePanelView(windows.store(), std::move(actions));
    };
    factories.guide = [](WindowCoordinator& windows) -> QWidget* {
        WindowCoordinator* target = &windows;
        return new BrushdeskQuickStartView([target] { target->closeGuideWindow(); });
    };
    factories.pluginLibrary = [](WindowCoordinator& windows) -> QWidget* {
        // Becomes null by itself once the coordinator is destroyed, so a plugin started from a
        // library window that is still up then does nothing.
        QPointer<WindowCoordinator> target = &windows;
        ProjectStore* store = &windows.store();
        // The view receives a question to ask, not an answer: whether a project is open is read
        // from the store each time the function is called.
        auto* view = new PluginLibraryView(
            windows.plugins(), [store] { return store->hasActiveProject(); },
            [target](const QString& id) {
                if (target)
                    target->runPlugin(id);
            });
        // Run buttons follow whether a project is open while the window stays up.
        QObject::connect(store, &ProjectStore::activeProjectIDChanged, view, &PluginLibraryView::rebuild);
        // The connection above has the view as its receiver, so Qt drops it when the view is
        // deleted and the factory need not undo it.
        return view;
    };
    coordinator.setContentFactories(std::move(factories));

    // One settings window at a time; asking again brings it to the front.
    auto settingsWindow = std::make_shared<QPointer<PaintSettingsView>>();
    ProjectStore* store = &coordinator.store();
    // The opener and the destroyed handler below hold the same shared pointer, so both see
    // whichever settings window is current.
    coordinator.commands().setSettingsOpener([settingsWindow, store] {
        // A reference, because the new window must be stored in the shared pointer. With a copy,
        // the next call would build a second window and the cleanup below would find none.
        QPointer<PaintSettingsView>& window = *settingsWindow;
        // Null before the first opening and again after each close, since closing deletes the
        // window and QPointer then clears itself.
        if (!window) {
            // Made without a parent, so it is a window of its own and no other widget deletes it.
            // That is why the destroyed handler below has to.
            window = new PaintSettingsView(*store);
            window->setAttribute(Qt::WA_DeleteOnClose);
            // Its designed size, or the screen's free area where that is smaller.
            window->resize(window->sizeHint().boundedTo(ScreenRoom::forWindowContent(nullptr, false)));
        }
        // For a window that is already up, show changes nothing; raise and activateWindow are what
        // bring it forward.
        window->show();
        window->raise();
        window->activateWindow();
    });
    // The window reads the coordinator's store: it goes when the coordinator goes.
    QObject::connect(&coordinator, &QObject::destroyed, [settingsWindow] { delete settingsWindow->data(); });
    // The opener runs after this function has returned, so it captures a pointer by value.
    WindowCoordinator* windows = &coordinator;
    coordinator.commands().setFeedbackOpener([windows] { windows->showFeedbackDialog(); });
    coordinator.setNewProjectRequester(
        [](double width, double height, double resolutionDPI, QWidget*) {
            // The parent widget offered by the coordinator is left unnamed and unused, as in the
            // editing dialog requesters below.
            return NewProjectDialogView::request(width, height, resolutionDPI);
        });

    // The editor factory tests resize, alignObject and colorRemoval from this set before it offers
    // their buttons; rotateZoom and layerProperties are not tested there.
    EditingDialogRequesters dialogs;
    dialogs.resize = [](ResizeDialogMode mode, const PaintProject& project, CanvasAnchor anchor, QWidget*) {
        return ResizeDialogView::request(mode, project, anchor);
    };
    // The preview function is taken by value so that it can be moved into the dialog, which may
    // call it with an action while the user is still choosing.
    dialogs.alignObject = [](QWidget*, std::function<void(AlignObjectAction)> preview) {
        return AlignObjectDialogView::request(std::move(preview));
    };
    dialogs.colorRemoval = [](ColorValue primary, ColorValue secondary, QWidget*,
                              std::function<void(ColorRemovalSettings)> preview) {
        return ColorRemovalDialogView::request(primary, secondary, std::move(preview));
    };
    dialogs.rotateZoom = [](QWidget*) { return RotateZoomDialogView::request(); };
    dialogs.layerProperties = [](const PaintLayer& layer, QWidget*) { return LayerPropertiesDialogView::request(layer); };
    // From here on an editor built by the factory above finds the requesters and gets its dialog
    // buttons.
    coordinator.setEditingDialogRequesters(std::move(dialogs));
    coordinator.setGenerativeFillPresenter(
        [](QWidget* activeWindow, WindowCoordinator::GenerativeFillOperation generate) {
            GenerativeFillDialogService::present(activeWindow, std::move(generate));
        });
    // Passes the parent widget on to the dialog, unlike the requesters above.
    coordinator.setFeedbackPresenter([](QWidget* parent) { return FeedbackDialogView::present(parent); });
}
