/*
 * Builds the editor as one column, with an empty bar place, the command bar and a workspace that
 * holds the canvas, tool palette, colour panel and status bar. The parts share one ProjectStore,
 * whose two signals drive both the window title and whether the canvas is visible. The title is
 * composed from the store, remembered in shownTitle_, and handed to the enclosing window when it
 * changes or when the view is shown. Dropped images leave through a callback.
 */
#include "views/EditorContentView.h"

#include "BuildConfig.h"
#include "stores/ProjectStore.h"
#include "views/CanvasView.h"
#include "views/ColorPaletteView.h"
#include "views/EditorWorkspace.h"
#include "views/ImageDropTarget.h"
#include "views/QuickToolbarView.h"
#include "views/StatusBar.h"
#include "views/ToolsPalette.h"

#include <QFrame>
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

// Keeps a reference to the store, so the store has to outlive the view. The callbacks parameter is
// moved from here; the body must read callbacks_ instead.
EditorContentView::EditorContentView(ProjectStore& store, EditorContentCallbacks callbacks, QWidget* parent)
    : QWidget(parent)
    , store_(store)
    , callbacks_(std::move(callbacks))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    tabBarPlace_ = emptyBarPlace(this, 38, QStringLiteral("projectTabBarPlace"));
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
    // The only item with a stretch factor: the bars and dividers have fixed heights, so extra
    // height goes to the workspace.
    column->addWidget(workspace_, 1);

    // The canvas binds itself to the active project; without one its place stays empty.
    canvas_ = new CanvasView(store_, workspace_);
    workspace_->setWidget(EditorWorkspace::Place::canvas, canvas_);
    toolsPalette_ = new ToolsPalette(store_, workspace_);
    workspace_->setWidget(EditorWorkspace::Place::toolPalette, toolsPalette_);
    colorPanel_ = new ColorPaletteView(store_, workspace_);
    workspace_->setWidget(EditorWorkspace::Place::colorPanel, colorPanel_);
    statusBar_ = new StatusBar(store_, workspace_);
    workspace_->setWidget(EditorWorkspace::Place::statusBar, statusBar_);

    connect(&store_, &ProjectStore::activeProjectIDChanged, this, &EditorContentView::updateWindowTitle);
    // Saving under a new name changes the title of the active project.
    connect(&store_, &ProjectStore::openProjectsChanged, this, &EditorContentView::updateWindowTitle);
    connect(&store_, &ProjectStore::activeProjectIDChanged, this, &EditorContentView::showCanvasForActiveProject);
    connect(&store_, &ProjectStore::openProjectsChanged, this, &EditorContentView::showCanvasForActiveProject);
    // The signals report later changes only, so the starting state is set by hand. The title is
    // only remembered here, without a signal; showEvent passes it to the window.
    showCanvasForActiveProject();
    shownTitle_ = editorWindowTitle();

    // The whole window takes dropped images; they go where a pasted image would.
    new ImageDropTarget(this, {{}, [this](std::optional<PastedImage> image) {
                                   // An empty optional means the drop held no usable image, which
                                   // the status bar reports. Without a callback a good image is
                                   // ignored silently.
                                   if (!image)
                                       store_.setStatusMessage(QStringLiteral("Drop failed: no image found"));
                                   else if (callbacks_.pasteDroppedImage)
                                       callbacks_.pasteDroppedImage(*image);
                               }});
}

// With version 2.1, the title "Cat" gives "Cat - Sablecrest v2.1" and an empty title gives
// "Sablecrest v2.1". An empty build version counts as 1.0.0.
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
    // A copy of the id, so the value passed on stays the same whatever the store does to its own
    // during the call.
    const std::optional<QUuid> active = store_.activeProjectID();
    if (!active)
        return;
    store_.recordHistory(*active, title, symbolName);
}

void EditorContentView::showCanvasForActiveProject()
{
    canvas_->setVisible(store_.hasActiveProject());
}

void EditorContentView::updateWindowTitle()
{
    const QString title = editorWindowTitle();
    // Both store signals lead here, and one change may raise both; the comparison keeps listeners
    // from hearing the same title twice.
    if (title == shownTitle_)
        return;
    shownTitle_ = title;
    // window() is this view itself when it has no enclosing window; then the title goes out
    // through the signal alone.
    if (window() != this)
        window()->setWindowTitle(title);
    emit editorWindowTitleChanged(title);
}

// The view may be put into its window after construction, so the title is handed over again on
// each show, even when it has not changed.
void EditorContentView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (window() != this)
        window()->setWindowTitle(shownTitle_);
    // After the update that showed the view, so the canvas knows its viewport.
    QTimer::singleShot(0, this, [store = QPointer<ProjectStore>(&store_)] {
        // The active project is looked up when the timer fires, not when it is set, so a switch in
        // between fits the new project. The timer is dropped with the view, and the guarded
        // pointer covers a store that went first.
        if (store && store->activeProjectID())
            store->zoomToFitCanvasWhenReady(*store->activeProjectID());
    });
}
