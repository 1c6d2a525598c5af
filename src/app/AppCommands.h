#pragma once

#include <QList>
#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QAction;
class QKeyEvent;
class QMenu;
class QMenuBar;
class WindowCoordinator;

// The menu commands: one set of actions, shared by the menu bar of every window, with their
// shortcuts and enablement rules. Enablement follows the store and the plugin library as they
// change. A command whose dialog is not installed stays disabled.
class AppCommands : public QObject {
    Q_OBJECT

public:
    explicit AppCommands(WindowCoordinator& coordinator);
    ~AppCommands() override;

    // File
    QAction* newProject;
    QAction* openProject;
    QAction* save;
    QAction* saveAs;
    QAction* closeProject;
    QAction* quit;
    // Edit
    QAction* undo;
    QAction* redo;
    QAction* cut;
    QAction* copy;
    QAction* paste;
    QAction* selectAll;
    QAction* dropSelection;
    QAction* settings;
    // Zoom
    QAction* zoomIn;
    QAction* zoomInEquals;
    QAction* zoomOut;
    QAction* zoomToFit;
    // Image
    QAction* resize;
    QAction* canvasSize;
    QAction* invert;
    QAction* generativeFill;
    // Layers
    QAction* addLayer;
    QAction* deleteLayer;
    QAction* duplicateLayer;
    QAction* mergeLayerDown;
    QAction* importFromFile;
    QAction* flipHorizontal;
    QAction* flipVertical;
    QAction* rotateZoom;
    QAction* layerProperties;
    // Object
    QAction* alignObject;
    QAction* repeatLastAction;
    // Plugins and Help
    QAction* pluginLibrary;
    QAction* quickStart;
    QAction* giveFeedback;
    QAction* about;

    // Every action above (the plugin items excepted), for windows without a menu bar.
    QList<QAction*> allActions() const;
    // The enabled command the key is a shortcut of (as the menus take it in an active window),
    // or none.
    QAction* enabledCommandForKey(const QKeyEvent& key) const;
    // Builds this window's menus around the shared actions.
    void populateMenuBar(QMenuBar* menuBar);
    // The plugin items as they are now: one per installed plugin, or the disabled placeholder.
    QList<QAction*> pluginItems() const { return pluginItems_; }

    // Re-evaluates every enablement rule (also run on every change of the store).
    void refresh();

    static constexpr double maximumZoom = 64;
    static constexpr double minimumZoom = 0.1;
    void performZoomIn();
    void performZoomOut();

    void setSettingsOpener(std::function<void()> opener);
    // Opens the feedback dialog; "Give Feedback..." stays disabled until one is set.
    void setFeedbackOpener(std::function<void()> opener);

signals:
    void quitRequested();

private:
    QAction* make(const QString& title, const QKeySequence& shortcut);
    void rebuildPluginItems();
    void fillPluginsMenu(QMenu* menu);
    bool canDeleteLayer() const;
    bool canMergeLayerDown() const;

    WindowCoordinator& coordinator_;
    QList<QAction*> actions_;
    QList<QAction*> pluginItems_;
    QList<QPointer<QMenu>> pluginMenus_;
    std::function<void()> settingsOpener_;
    std::function<void()> feedbackOpener_;
};
