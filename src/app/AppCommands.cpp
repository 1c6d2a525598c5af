/*
 * Builds one shared set of QActions for the application's commands and keeps their enabled state
 * in step with the project store and window coordinator. The constructor creates the actions,
 * wires each trigger to the store, the coordinator or a handler here, and then builds the plugin
 * items. From then on, change signals from the store, coordinator and plugin service lead to
 * refresh(), which recomputes enablement from current state instead of tracking what changed. Menu
 * bars filled by populateMenuBar() show the same QAction objects, so one setEnabled() call reaches
 * each menu. Plugin items are the exception to this fixed set: they are deleted and recreated
 * whenever the installed plugins change.
 */
#include "app/AppCommands.h"

#include "BuildConfig.h"
#include "app/EditorWindowTitle.h"
#include "app/WindowCoordinator.h"
#include "views/dialogs/AboutDialogView.h"
#include "services/plugins/PluginLibraryService.h"
#include "stores/ProjectStore.h"
#include "views/widgets/FocusedEditCommand.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>

namespace {

// Yields null when the store has no active index, so callers must test the result. The pointer is
// borrowed from the store's project list; use it at once and do not keep it across calls that may
// open or close projects.
const PaintProject* activeProject(const ProjectStore& store)
{
    const auto index = store.activeIndex();
    return index ? &store.openProjects()[size_t(*index)] : nullptr;
}

}

// Order matters here: refresh() dereferences the actions without null checks, so they must exist
// before the first call to it at the end. A new command needs a make() line, a connect() and, if
// it can be unavailable, a line in refresh().
AppCommands::AppCommands(WindowCoordinator& coordinator)
    : coordinator_(coordinator)
{
    ProjectStore& store = coordinator_.store();
    // Modifier and key are packed into one int, the form QKeySequence takes for a single chord. Qt
    // maps Qt::CTRL to the Command key on macOS, so these shortcuts follow the platform there.
    const auto ctrl = [](int key) { return QKeySequence(int(Qt::CTRL) | key); };
    const auto ctrlShift = [](int key) { return QKeySequence(int(Qt::CTRL | Qt::SHIFT) | key); };
    // A shortcut held with the Control key elsewhere becomes Ctrl+Alt here, so it never
    // collides with a Ctrl shortcut.
    const auto ctrlAltShift = [](int key) { return QKeySequence(int(Qt::CTRL | Qt::ALT | Qt::SHIFT) | key); };

    newProject = make(QStringLiteral("New Project"), ctrl(Qt::Key_N));
    openProject = make(QStringLiteral("Open Project..."), ctrl(Qt::Key_O));
    save = make(QStringLiteral("Save"), ctrl(Qt::Key_S));
    saveAs = make(QStringLiteral("Save As..."), ctrlShift(Qt::Key_S));
    closeProject = make(QStringLiteral("Close Project"), ctrl(Qt::Key_W));
    quit = make(QStringLiteral("Quit"), ctrl(Qt::Key_Q));
    undo = make(QStringLiteral("Undo"), ctrl(Qt::Key_Z));
    redo = make(QStringLiteral("Redo"), ctrlShift(Qt::Key_Z));
    cut = make(QStringLiteral("Cut"), ctrl(Qt::Key_X));
    copy = make(QStringLiteral("Copy"), ctrl(Qt::Key_C));
    paste = make(QStringLiteral("Paste"), ctrl(Qt::Key_V));
    selectAll = make(QStringLiteral("Select All"), ctrl(Qt::Key_A));
    dropSelection = make(QStringLiteral("Drop Selection"), QKeySequence(Qt::Key_Escape));
    settings = make(QStringLiteral("Settings…"), ctrl(Qt::Key_Comma));
    zoomIn = make(QStringLiteral("Zoom In"), ctrl(Qt::Key_Plus));
    // On many layouts plus is the shifted equals key, so this second action lets Ctrl+= zoom in
    // without Shift. Both actions run performZoomIn().
    zoomInEquals = make(QStringLiteral("Zoom In"), ctrl(Qt::Key_Equal));
    zoomOut = make(QStringLiteral("Zoom Out"), ctrl(Qt::Key_Minus));
    zoomToFit = make(QStringLiteral("Zoom to Fit"), ctrl(Qt::Key_B));
    resize = make(QStringLiteral("Resize..."), ctrl(Qt::Key_R));
    canvasSize = make(QStringLiteral("Canvas Size..."), ctrlShift(Qt::Key_R));
    invert = make(QStringLiteral("Invert"), ctrlShift(Qt::Key_I));
    // Started from the command bar; kept as a shared command for its enablement, in no menu.
    generativeFill = make(QStringLiteral("Generative Fill"), {});
    addLayer = make(QStringLiteral("Add New Layer"), ctrlAltShift(Qt::Key_N));
    // The setShortcuts() call below replaces the shortcut given here, which is why Backspace is
    // repeated in its list. It stays first because Qt treats the first entry as the primary
    // shortcut, the one a menu displays.
    deleteLayer = make(QStringLiteral("Delete Layer"), ctrlAltShift(Qt::Key_Backspace));
    // Many keyboards have no forward Delete key; those that do offer it as well.
    deleteLayer->setShortcuts({ctrlAltShift(Qt::Key_Backspace), ctrlAltShift(Qt::Key_Delete)});
    duplicateLayer = make(QStringLiteral("Duplicate Layer"), ctrlAltShift(Qt::Key_D));
    // Ctrl+Alt without Shift, which none of the helpers above produces.
    mergeLayerDown = make(QStringLiteral("Merge Layer Down"), QKeySequence(int(Qt::CTRL | Qt::ALT) | Qt::Key_M));
    importFromFile = make(QStringLiteral("Import From File..."), {});
    flipHorizontal = make(QStringLiteral("Flip Horizontal"), {});
    flipVertical = make(QStringLiteral("Flip Vertical"), {});
    rotateZoom = make(QStringLiteral("Rotate / Zoom..."), ctrlAltShift(Qt::Key_Z));
    layerProperties = make(QStringLiteral("Layer Properties..."), {});
    alignObject = make(QStringLiteral("Align Object..."), ctrlShift(Qt::Key_F));
    repeatLastAction = make(QStringLiteral("Repeat Last Action"), ctrl(Qt::Key_F));
    pluginLibrary = make(QStringLiteral("Plugin Library..."), ctrlShift(Qt::Key_P));
    quickStart = make(QStringLiteral("Brushdesk Quick Start"), {});
    giveFeedback = make(QStringLiteral("Give Feedback..."), {});
    about = make(QStringLiteral("About Sablecrest"), {});
    // Menu roles let Qt move Settings and Quit into the application menu on macOS; elsewhere they
    // stay where populateMenuBar() puts them.
    settings->setMenuRole(QAction::PreferencesRole);
    quit->setMenuRole(QAction::QuitRole);

    // The lambdas below copy these raw pointers, so the coordinator and its store must outlive the
    // connections. Passing this or windows as the context object ends a connection when that
    // object is destroyed.
    WindowCoordinator* windows = &coordinator_;
    ProjectStore* s = &store;
    connect(newProject, &QAction::triggered, windows, &WindowCoordinator::createNewProject);
    connect(openProject, &QAction::triggered, windows, &WindowCoordinator::openProjectFromPanel);
    connect(save, &QAction::triggered, this, [s] { s->saveActiveProject(); });
    connect(saveAs, &QAction::triggered, this, [s] { s->saveActiveProjectAs(); });
    connect(closeProject, &QAction::triggered, windows, &WindowCoordinator::closeActiveProject);
    connect(quit, &QAction::triggered, this, &AppCommands::quitRequested);
    // The project id is looked up when the command fires, not when it is connected, so undo
    // applies to whichever project is active at that moment and does nothing if there is none.
    connect(undo, &QAction::triggered, this, [s] {
        if (const auto id = s->activeProjectID())
            s->undo(*id);
    });
    connect(redo, &QAction::triggered, this, [s] {
        if (const auto id = s->activeProjectID())
            s->redo(*id);
    });
    // The canvas gets the first chance; only when it reports that it cut nothing does the command
    // go on to FocusedEditCommand. refresh() does not disable cut or copy, so this fallback stays
    // reachable with no project open.
    connect(cut, &QAction::triggered, this, [s] {
        if (!s->cutSelectedCanvasPixels())
            FocusedEditCommand::forward("cut");
    });
    connect(copy, &QAction::triggered, this, [s] {
        if (!s->copySelectedCanvasPixels())
            FocusedEditCommand::forward("copy");
    });
    connect(paste, &QAction::triggered, windows, &WindowCoordinator::pasteImageFromClipboard);
    connect(selectAll, &QAction::triggered, this, [s] { s->selectAllCanvas(); });
    connect(dropSelection, &QAction::triggered, this, [s] { s->dropSelection(); });
    connect(settings, &QAction::triggered, this, [this] {
        if (settingsOpener_)
            settingsOpener_();
    });
    connect(zoomIn, &QAction::triggered, this, &AppCommands::performZoomIn);
    connect(zoomInEquals, &QAction::triggered, this, &AppCommands::performZoomIn);
    connect(zoomOut, &QAction::triggered, this, &AppCommands::performZoomOut);
    connect(zoomToFit, &QAction::triggered, this, [s] { s->performZoomToFitCanvas(true); });
    connect(resize, &QAction::triggered, windows, [windows] { windows->showResizeDialog(ResizeDialogMode::image); });
    connect(canvasSize, &QAction::triggered, windows,
            [windows] { windows->showResizeDialog(ResizeDialogMode::canvas); });
    connect(rotateZoom, &QAction::triggered, windows, &WindowCoordinator::showRotateZoomDialog);
    connect(layerProperties, &QAction::triggered, windows, &WindowCoordinator::showLayerPropertiesDialog);
    connect(alignObject, &QAction::triggered, windows, &WindowCoordinator::showAlignObjectDialog);
    connect(invert, &QAction::triggered, this, [s] { s->invertActiveImage(); });
    connect(generativeFill, &QAction::triggered, windows, &WindowCoordinator::showGenerativeFillDialog);
    connect(addLayer, &QAction::triggered, this, [s] { s->addLayer(); });
    connect(deleteLayer, &QAction::triggered, this, [s] { s->deleteSelectedLayer(); });
    connect(duplicateLayer, &QAction::triggered, this, [s] { s->duplicateSelectedLayer(); });
    // The selected layer is read at trigger time, and the null test covers a trigger with no
    // active project.
    connect(mergeLayerDown, &QAction::triggered, this, [s] {
        if (const PaintProject* project = activeProject(*s))
            s->flattenLayerDown(project->selectedLayerID);
    });
    connect(importFromFile, &QAction::triggered, this, [s] { s->importLayerFromFile(); });
    connect(flipHorizontal, &QAction::triggered, this, [s] { s->flipSelectedLayer(true); });
    connect(flipVertical, &QAction::triggered, this, [s] { s->flipSelectedLayer(false); });
    connect(repeatLastAction, &QAction::triggered, this, [s] { s->repeatLastAction(); });
    connect(pluginLibrary, &QAction::triggered, windows, &WindowCoordinator::showPluginLibrary);
    connect(quickStart, &QAction::triggered, windows, &WindowCoordinator::showBrushdeskQuickStart);
    connect(giveFeedback, &QAction::triggered, this, [this] {
        if (feedbackOpener_)
            feedbackOpener_();
    });
    connect(about, &QAction::triggered, this, [] {
        // exec() returns only after the dialog closes, so the box can live on the stack. With no
        // active window the parent is null and the dialog is simply unparented.
        AboutDialogView box(displayVersion(), QString::fromUtf8(BuildConfig::makerWebsite),
                            QApplication::activeWindow());
        box.exec();
    });

    // The loop compiles only while these signals share one signature, since auto must deduce a
    // single member pointer type. A signal with other parameters needs its own connect().
    for (auto signal : {&ProjectStore::openProjectsChanged, &ProjectStore::activeProjectIDChanged,
                        &ProjectStore::historiesChanged, &ProjectStore::statusMessageChanged})
        connect(&store, signal, this, &AppCommands::refresh);
    connect(windows, &WindowCoordinator::windowsChanged, this, &AppCommands::refresh);
    // Rebuild comes before refresh because new items start out enabled; refresh() then disables
    // them when no project is open.
    connect(&coordinator_.plugins(), &PluginLibraryService::installedPluginIDsChanged, this, [this] {
        rebuildPluginItems();
        refresh();
    });
    rebuildPluginItems();
    refresh();
}

AppCommands::~AppCommands() = default;

// The action is owned by this object through its parent. Appending it to actions_ is what makes it
// visible to allActions() and enabledCommandForKey(); plugin items bypass this method and so
// appear in neither.
QAction* AppCommands::make(const QString& title, const QKeySequence& shortcut)
{
    auto* action = new QAction(title, this);
    // Commands made with an empty sequence, such as the flips, are left without a shortcut.
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    actions_.append(action);
    return action;
}

QList<QAction*> AppCommands::allActions() const
{
    return actions_;
}

// Searches in creation order and returns the first enabled action with an exactly matching chord,
// or null. Ctrl+Shift+Z therefore finds redo and not undo, and a disabled command is passed over
// as if it had no shortcut.
QAction* AppCommands::enabledCommandForKey(const QKeyEvent& key) const
{
    const QKeySequence typed(key.keyCombination());
    for (QAction* action : actions_) {
        if (action->isEnabled() && action->shortcuts().contains(typed))
            return action;
    }
    return nullptr;
}

// The Settings command is enabled only while an opener is set, so refresh() must follow the
// assignment. Passing an empty function disables the command again.
void AppCommands::setSettingsOpener(std::function<void()> opener)
{
    settingsOpener_ = std::move(opener);
    refresh();
}

void AppCommands::setFeedbackOpener(std::function<void()> opener)
{
    feedbackOpener_ = std::move(opener);
    refresh();
}

// A project keeps at least one layer: with one layer this is false, with two it is true.
bool AppCommands::canDeleteLayer() const
{
    const PaintProject* project = activeProject(coordinator_.store());
    return project && project->layers.size() > 1;
}

// Index 0 is the bottom layer and has nothing beneath it. No selected layer also falls back to 0,
// so both cases give false, while index 2 gives true.
bool AppCommands::canMergeLayerDown() const
{
    const PaintProject* project = activeProject(coordinator_.store());
    if (!project)
        return false;
    // A layer below the selected one to merge into.
    return project->selectedLayerIndex().value_or(0) > 0;
}

// Recomputes from scratch and may be called at any time after construction. Commands not mentioned
// here, such as paste, zoom in and the plugin library, keep their initial enabled state.
void AppCommands::refresh()
{
    const ProjectStore& store = coordinator_.store();
    const bool hasProject = store.hasActiveProject();
    const PaintHistoryState history = store.activeProjectID() ? store.history(*store.activeProjectID()) : PaintHistoryState();
    // Converted to int so that the subtraction for redo can go negative; with no entries, an
    // unsigned size minus 2 would wrap to a huge number.
    const int entryCount = int(history.entries.size());

    newProject->setEnabled(coordinator_.canRequestNewProject());
    openProject->setEnabled(true);
    save->setEnabled(hasProject);
    saveAs->setEnabled(hasProject);
    closeProject->setEnabled(hasProject);
    // The selected index marks the current place in the history. With three entries, index 0
    // allows only redo, index 1 allows both, and index 2 allows only undo, because redo needs an
    // index of at most 3 - 2 = 1.
    undo->setEnabled(store.activeProjectID() && history.selectedIndex >= 1);
    redo->setEnabled(store.activeProjectID() && history.selectedIndex >= 0 && history.selectedIndex <= entryCount - 2);
    selectAll->setEnabled(hasProject);
    dropSelection->setEnabled(store.canDropSelection());
    settings->setEnabled(bool(settingsOpener_));
    giveFeedback->setEnabled(bool(feedbackOpener_));
    zoomToFit->setEnabled(hasProject);
    // A dialog command needs its dialog as well as a project.
    const EditingDialogRequesters& dialogs = coordinator_.editingDialogRequesters();
    // Resize and Canvas Size depend on the same requester; the mode passed to showResizeDialog()
    // tells them apart.
    resize->setEnabled(hasProject && bool(dialogs.resize));
    canvasSize->setEnabled(hasProject && bool(dialogs.resize));
    rotateZoom->setEnabled(hasProject && bool(dialogs.rotateZoom));
    layerProperties->setEnabled(hasProject && bool(dialogs.layerProperties));
    alignObject->setEnabled(hasProject && bool(dialogs.alignObject));
    invert->setEnabled(hasProject);
    // Only with something selected to fill, and only once the window can be shown.
    generativeFill->setEnabled(store.canGenerativeFill() && coordinator_.canPresentGenerativeFill());
    addLayer->setEnabled(hasProject);
    deleteLayer->setEnabled(canDeleteLayer());
    duplicateLayer->setEnabled(hasProject);
    mergeLayerDown->setEnabled(canMergeLayerDown());
    importFromFile->setEnabled(hasProject);
    flipHorizontal->setEnabled(hasProject);
    flipVertical->setEnabled(hasProject);
    repeatLastAction->setEnabled(hasProject && store.canRepeatLastAction());
    // The "No Plugins Installed" placeholder carries no data, so it is skipped and stays disabled
    // even when a project is open.
    for (QAction* item : pluginItems_)
        if (!item->data().toString().isEmpty())
            item->setEnabled(hasProject);
}

// Each step multiplies the scale by 1.25, so 1.0 becomes 1.25 and then 1.5625, capped at
// maximumZoom. The new scale is persisted on each step.
void AppCommands::performZoomIn()
{
    ProjectStore& store = coordinator_.store();
    store.setZoomScale(std::min(store.zoomScale() * 1.25, maximumZoom));
    store.persistSettings();
}

// Divides by the same factor that zooming in multiplies by, so 1.25 returns to 1.0. After a step
// cut short by a limit, the opposite step does not land on the earlier scale.
void AppCommands::performZoomOut()
{
    ProjectStore& store = coordinator_.store();
    store.setZoomScale(std::max(store.zoomScale() / 1.25, minimumZoom));
    store.persistSettings();
}

// Deleting a QAction also removes it from the menus showing it, and clearing the list drops the
// dangling pointers. The menus are refilled at the end, once the new items exist. Callers follow
// with refresh() to set enablement.
void AppCommands::rebuildPluginItems()
{
    qDeleteAll(pluginItems_);
    pluginItems_.clear();
    const auto installed = coordinator_.plugins().installedPlugins();
    if (installed.empty()) {
        auto* none = new QAction(QStringLiteral("No Plugins Installed"), this);
        none->setEnabled(false);
        pluginItems_.append(none);
    }
    for (const SablecrestPlugin& plugin : installed) {
        auto* item = new QAction(plugin.title, this);
        item->setData(plugin.id);
        // The lambda needs its own copy of the id, because plugin refers into a local list that is
        // gone by the time the item is triggered.
        const QString id = plugin.id;
        connect(item, &QAction::triggered, &coordinator_, [this, id] { coordinator_.runPlugin(id); });
        pluginItems_.append(item);
    }
    // Null entries must go first, since fillPluginsMenu() dereferences the menu it is given.
    pluginMenus_.removeAll(nullptr);
    for (QMenu* menu : pluginMenus_)
        fillPluginsMenu(menu);
}

// clear() deletes only actions the menu itself owns, here the separator. The library command and
// plugin items belong to this object, so they survive and can be added again, to several menus if
// need be.
void AppCommands::fillPluginsMenu(QMenu* menu)
{
    menu->clear();
    menu->addAction(pluginLibrary);
    menu->addSeparator();
    menu->addActions(pluginItems_);
}

// Can be called for more than one menu bar: the menus are new each time, but the actions in them
// are shared, so their text, shortcuts and enabled state stay the same across bars.
void AppCommands::populateMenuBar(QMenuBar* menuBar)
{
    QMenu* file = menuBar->addMenu(QStringLiteral("&File"));
    file->addActions({newProject, openProject});
    file->addSeparator();
    file->addActions({save, saveAs, closeProject});
    file->addSeparator();
    file->addAction(quit);

    QMenu* edit = menuBar->addMenu(QStringLiteral("&Edit"));
    edit->addActions({undo, redo});
    edit->addSeparator();
    edit->addActions({cut, copy, selectAll, dropSelection, paste});
    edit->addSeparator();
    edit->addAction(settings);

    menuBar->addMenu(QStringLiteral("&Zoom"))->addActions({zoomIn, zoomInEquals, zoomOut, zoomToFit});
    QMenu* image = menuBar->addMenu(QStringLiteral("&Image"));
    image->addActions({resize, canvasSize, invert});

    QMenu* layers = menuBar->addMenu(QStringLiteral("&Layers"));
    layers->addActions({addLayer, deleteLayer, duplicateLayer, mergeLayerDown, importFromFile});
    layers->addSeparator();
    layers->addActions({flipHorizontal, flipVertical, rotateZoom});
    layers->addSeparator();
    layers->addAction(layerProperties);

    menuBar->addMenu(QStringLiteral("&Object"))->addActions({alignObject, repeatLastAction});

    QMenu* plugins = menuBar->addMenu(QStringLiteral("&Plugins"));
    // Remembering the menu lets rebuildPluginItems() refill it after a later install or removal;
    // the call below fills it with the items that exist now.
    pluginMenus_.append(plugins);
    fillPluginsMenu(plugins);

    QMenu* help = menuBar->addMenu(QStringLiteral("&Help"));
    help->addActions({quickStart, giveFeedback});
    help->addSeparator();
    help->addAction(about);
}
