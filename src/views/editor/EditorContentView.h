#pragma once

#include "models/PaintProject.h"
#include "views/editor/QuickToolbarCommands.h"

#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class AppUpdateService;
class CanvasView;
class ColorPaletteView;
class EditorWorkspace;
class HistoryPanelView;
class LayersPanelView;
class ProjectStore;
class QuickToolbarView;
class ProjectTabBar;
class StatusBar;
class ToolsPalette;

// What the editor content view hands to the window coordinator.
struct EditorContentCallbacks {
    std::function<void(const QUuid&)> selectProject; // a project tab was chosen
    std::function<void(const QUuid&)> closeProject;  // a tab's close button was pressed
    std::function<void()> createProject;             // the tab bar's plus button was pressed
    // An image was dropped on the window, over the project of that id (none: no project was shown).
    std::function<void(const PastedImage&, const std::optional<QUuid>& droppedOn)> pasteDroppedImage;
    QuickToolbarCommands commandBar;                 // the command bar's coordinator commands
    // Opens the layer properties dialog for the selected layer; unset keeps its button disabled.
    std::function<void()> configureLayer;
    // Opens the feedback form; unset keeps the tab bar's feedback button disabled.
    std::function<void()> giveFeedback;
    // The update service behind the tab bar's update button; without one the button is left out.
    AppUpdateService* updates = nullptr;
};

// The editor window's content: from top to bottom the project tab bar, the command bar and
// the workspace, in which the active project's canvas lies under the tool palette, the
// history, colour and layers panels and the status bar. It keeps no document state: every
// panel reads the store.
class EditorContentView : public QWidget {
    Q_OBJECT

public:
    EditorContentView(ProjectStore& store, EditorContentCallbacks callbacks, QWidget* parent = nullptr);

    // "<project title> - Sablecrest v<version>", or "Sablecrest v<version>" without an active
    // project or with an empty title.
    QString editorWindowTitle() const;
    static QString editorWindowTitle(const QString& projectTitle);

    // The record-history forwarder that the canvas and the layers panel share: records on the
    // project active at the time of the call, and nothing without one.
    void recordHistoryForActiveProject(const QString& title, const QString& symbolName);

    EditorWorkspace* workspace() const { return workspace_; }
    CanvasView* canvas() const { return canvas_; }
    StatusBar* statusBar() const { return statusBar_; }
    ToolsPalette* toolsPalette() const { return toolsPalette_; }
    ColorPaletteView* colorPanel() const { return colorPanel_; }
    LayersPanelView* layersPanel() const { return layersPanel_; }
    HistoryPanelView* historyPanel() const { return historyPanel_; }
    ProjectTabBar* projectTabBar() const { return tabBar_; }
    QWidget* projectTabBarPlace() const { return tabBarPlace_; }
    QWidget* commandBarPlace() const { return commandBarPlace_; }
    QuickToolbarView* commandBar() const { return commandBar_; }
    const EditorContentCallbacks& callbacks() const { return callbacks_; }

signals:
    void editorWindowTitleChanged(const QString& title);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void updateWindowTitle();
    void showCanvasForActiveProject();
    void showHistory();
    void showTabs();
    void fitNewlyActiveProject();
    void buildPanels();

    ProjectStore& store_;
    EditorContentCallbacks callbacks_;
    QString shownTitle_;
    // The project last fitted into the window: a newly active project is fitted once, while
    // the store's repeated announcements of the same project (an undo) leave the zoom alone.
    std::optional<QUuid> fittedProjectID_;
    QWidget* tabBarPlace_ = nullptr;
    QWidget* commandBarPlace_ = nullptr;
    QuickToolbarView* commandBar_ = nullptr;
    EditorWorkspace* workspace_ = nullptr;
    CanvasView* canvas_ = nullptr;
    StatusBar* statusBar_ = nullptr;
    ToolsPalette* toolsPalette_ = nullptr;
    ColorPaletteView* colorPanel_ = nullptr;
    LayersPanelView* layersPanel_ = nullptr;
    HistoryPanelView* historyPanel_ = nullptr;
    ProjectTabBar* tabBar_ = nullptr;
};
