#include "views/editor/EditorContentView.h"

#include "BuildConfig.h"
#include "stores/ProjectStore.h"
#include "views/canvas/CanvasView.h"
#include "views/panels/ColorPaletteView.h"
#include "views/editor/EditorWorkspace.h"
#include "views/editor/ImageDropTarget.h"
#include "views/editor/QuickToolbarView.h"
#include "views/panels/HistoryPanelView.h"
#include "views/panels/LayersPanelView.h"
#include "views/editor/ProjectTabBar.h"
#include "views/editor/StatusBar.h"
#include "views/editor/ToolsPalette.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace {

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    line->setFixedHeight(1);
    return line;
}

// The place of a bar that a later version fills: empty, at the bar's height.
QWidget* emptyBarPlace(QWidget* parent, int height, const QString& name)
{
    auto* place = new QWidget(parent);
    place->setObjectName(name);
    place->setFixedHeight(height);
    return place;
}

}

EditorContentView::EditorContentView(ProjectStore& store, EditorContentCallbacks callbacks, QWidget* parent)
    : QWidget(parent)
    , store_(store)
    , callbacks_(std::move(callbacks))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    tabBarPlace_ = new QWidget(this);
    tabBarPlace_->setObjectName(QStringLiteral("projectTabBarPlace"));
    column->addWidget(tabBarPlace_);
    column->addWidget(divider(this));
    commandBarPlace_ = emptyBarPlace(this, QuickToolbarView::barHeight, QStringLiteral("commandBarPlace"));
    auto* commandBarRow = new QVBoxLayout(commandBarPlace_);
    commandBarRow->setContentsMargins(0, 0, 0, 0);
    commandBar_ = new QuickToolbarView(store_, callbacks_.commandBar, commandBarPlace_);
    commandBarRow->addWidget(commandBar_);
    column->addWidget(commandBarPlace_);
    column->addWidget(divider(this));

    workspace_ = new EditorWorkspace(this);
    workspace_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    column->addWidget(workspace_, 1);

    // The canvas binds itself to the active project; without one its place stays empty.
    canvas_ = new CanvasView(store_, workspace_);
    canvas_->setPacesDragsToScreen(true);
    workspace_->setWidget(EditorWorkspace::Place::canvas, canvas_);
    // A fitted canvas goes where no panel covers it.
    connect(workspace_, &EditorWorkspace::canvasClearAreaChanged, this, [this](QRect area) {
        const QPoint viewportOrigin = canvas_->viewport()->mapTo(workspace_, QPoint(0, 0));
        store_.setCanvasClearArea(area.isEmpty() ? QRectF() : QRectF(area.translated(-viewportOrigin)));
    });
    toolsPalette_ = new ToolsPalette(store_, workspace_);
    workspace_->setWidget(EditorWorkspace::Place::toolPalette, toolsPalette_);
    colorPanel_ = new ColorPaletteView(store_, workspace_);
    workspace_->setWidget(EditorWorkspace::Place::colorPanel, colorPanel_);
    statusBar_ = new StatusBar(store_, workspace_);
    workspace_->setWidget(EditorWorkspace::Place::statusBar, statusBar_);
    buildPanels();

    connect(&store_, &ProjectStore::activeProjectIDChanged, this, &EditorContentView::updateWindowTitle);
    // Saving under a new name changes the title of the active project.
    connect(&store_, &ProjectStore::openProjectsChanged, this, &EditorContentView::updateWindowTitle);
    connect(&store_, &ProjectStore::activeProjectIDChanged, this, &EditorContentView::showCanvasForActiveProject);
    connect(&store_, &ProjectStore::openProjectsChanged, this, &EditorContentView::showCanvasForActiveProject);
    connect(&store_, &ProjectStore::activeProjectIDChanged, this, &EditorContentView::showHistory);
    connect(&store_, &ProjectStore::activeProjectIDChanged, this, &EditorContentView::fitNewlyActiveProject);
    connect(&store_, &ProjectStore::historiesChanged, this, &EditorContentView::showHistory);
    connect(&store_, &ProjectStore::openProjectsChanged, this, &EditorContentView::showTabs);
    connect(&store_, &ProjectStore::activeProjectIDChanged, this, &EditorContentView::showTabs);
    // The unsaved mark also depends on the history (a blank project with no steps beyond its
    // creation counts as saved) and on the last save, which changes no project field when the
    // file stays the same but always ends with a status line.
    connect(&store_, &ProjectStore::historiesChanged, this, &EditorContentView::showTabs);
    connect(&store_, &ProjectStore::statusMessageChanged, this, &EditorContentView::showTabs);
    connect(&store_, &ProjectStore::unsavedStateChanged, this, &EditorContentView::showTabs);
    showCanvasForActiveProject();
    showHistory();
    showTabs();
    shownTitle_ = editorWindowTitle();
    // The project active now is fitted when the view is first shown.
    fittedProjectID_ = store_.activeProjectID();

    // The whole window takes dropped images; they go where a pasted image would, into the project
    // shown when the image was dropped, whichever is shown once it has been read.
    new ImageDropTarget(this, store_.userQuestions(), {{}, [this] {
                            return [this, droppedOn = store_.activeProjectID()](std::optional<PastedImage> image) {
                                if (!image)
                                    store_.setStatusMessage(QStringLiteral("Drop failed: no image found"),
                                                            StatusKind::failure);
                                else if (callbacks_.pasteDroppedImage)
                                    callbacks_.pasteDroppedImage(*image, droppedOn);
                            };
                        }});
}

QString EditorContentView::editorWindowTitle(const QString& projectTitle)
{
    QString version = QString::fromUtf8(BuildConfig::version);
    if (version.isEmpty())
        version = QStringLiteral("1.0.0");
    const QString product = QStringLiteral("Sablecrest v") + version;
    if (projectTitle.isEmpty())
        return product;
    return projectTitle + QStringLiteral(" - ") + product;
}

QString EditorContentView::editorWindowTitle() const
{
    const std::optional<QUuid>& active = store_.activeProjectID();
    return editorWindowTitle(active ? store_.projectTitle(*active) : QString());
}

void EditorContentView::recordHistoryForActiveProject(const QString& title, const QString& symbolName)
{
    const std::optional<QUuid> active = store_.activeProjectID();
    if (!active)
        return;
    store_.recordHistory(*active, title, symbolName);
}

void EditorContentView::buildPanels()
{
    ProjectStore* store = &store_;
    ProjectTabBarActions tabActions;
    tabActions.isUnsaved = [store](const QUuid& id) { return store->hasUnsavedChanges(id); };
    tabActions.selectProject = callbacks_.selectProject;
    tabActions.closeProject = callbacks_.closeProject;
    tabActions.createProject = callbacks_.createProject;
    tabActions.giveFeedback = callbacks_.giveFeedback;
    tabBar_ = new ProjectTabBar(store_.pixels(), std::move(tabActions), callbacks_.updates, tabBarPlace_);
    auto* tabRow = new QHBoxLayout(tabBarPlace_);
    tabRow->setContentsMargins(0, 0, 0, 0);
    tabRow->addWidget(tabBar_);

    // Each of these reads the active project when it is called, not when it was made.
    HistoryPanelActions historyActions;
    historyActions.restore = [store](const QUuid& entryID) {
        if (const std::optional<QUuid> active = store->activeProjectID())
            store->restoreHistory(*active, entryID);
    };
    historyActions.undo = [store] {
        if (const std::optional<QUuid> active = store->activeProjectID())
            store->undo(*active);
    };
    historyActions.redo = [store] {
        if (const std::optional<QUuid> active = store->activeProjectID())
            store->redo(*active);
    };
    historyPanel_ = new HistoryPanelView(std::move(historyActions), workspace_);
    workspace_->setWidget(EditorWorkspace::Place::historyPanel, historyPanel_);

    LayersPanelActions layerActions;
    layerActions.addLayer = [store] { store->addLayer(); };
    layerActions.duplicateLayer = [store] { store->duplicateSelectedLayer(); };
    layerActions.deleteLayer = [store] { store->deleteSelectedLayer(); };
    layerActions.flattenLayerDown = [store](const QUuid& layerID) { store->flattenLayerDown(layerID); };
    layerActions.moveLayerUp = [store] { store->moveSelectedLayerUp(); };
    layerActions.moveLayerDown = [store] { store->moveSelectedLayerDown(); };
    layerActions.configureLayer = callbacks_.configureLayer;
    layerActions.recordHistory = [this](const QString& title, const QString& symbolName) {
        recordHistoryForActiveProject(title, symbolName);
    };
    layersPanel_ = new LayersPanelView(store_, std::move(layerActions), workspace_);
    workspace_->setWidget(EditorWorkspace::Place::layersPanel, layersPanel_);
}

void EditorContentView::showCanvasForActiveProject()
{
    const bool hasProject = store_.hasActiveProject();
    canvas_->setVisible(hasProject);
    layersPanel_->setVisible(hasProject);
}

void EditorContentView::showHistory()
{
    // Shown for an active id even when no open project has it: an empty history then.
    const std::optional<QUuid>& active = store_.activeProjectID();
    historyPanel_->setVisible(active.has_value());
    historyPanel_->setHistory(active ? store_.history(*active) : PaintHistoryState{});
}

void EditorContentView::fitNewlyActiveProject()
{
    const std::optional<QUuid> active = store_.activeProjectID();
    if (active == fittedProjectID_)
        return;
    fittedProjectID_ = active;
    // An opened, pasted or chosen project fills the window like the first one did; the canvas
    // has already bound the new project (it listens first), so it centres the new size.
    if (active)
        store_.zoomToFitCanvasWhenReady(*active);
}

void EditorContentView::showTabs() { tabBar_->setProjects(store_.openProjects(), store_.activeProjectID()); }

void EditorContentView::updateWindowTitle()
{
    const QString title = editorWindowTitle();
    if (title == shownTitle_)
        return;
    shownTitle_ = title;
    if (window() != this)
        window()->setWindowTitle(title);
    emit editorWindowTitleChanged(title);
}

void EditorContentView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (window() != this)
        window()->setWindowTitle(shownTitle_);
    // After the update that showed the view, so the canvas knows its viewport.
    QTimer::singleShot(0, this, [store = QPointer<ProjectStore>(&store_)] {
        if (store && store->activeProjectID())
            store->zoomToFitCanvasWhenReady(*store->activeProjectID());
    });
}
