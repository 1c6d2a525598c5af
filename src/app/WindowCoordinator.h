#pragma once

#include "app/EditingDialogRequesters.h"
#include "app/WindowContentFactories.h"
#include "models/DialogValues.h"
#include "models/GenerativeFillRequest.h"
#include "models/Result.h"
#include "models/PaintProject.h"

#include <QFuture>
#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AppCommands;
class AppUpdateService;
class PluginLibraryService;
class ProjectStore;
class QEvent;
class QMainWindow;
class QWidget;
class QWindow;

// Owns the program's ordinary windows (editor, welcome, plugin library, guide), at most one of
// each: asking for one that exists fronts it. Keeps the store's active project in step with
// the editor window, runs the menu's window commands after the current event, and decides
// where a pasted image goes. Main thread only.
class WindowCoordinator : public QObject {
    Q_OBJECT

public:
    static inline const QString brushdeskQuickStartSeenKey = QStringLiteral("Sablecrest.brushdeskQuickStartSeen");
    // Where the editor window's frame is kept between runs.
    static inline const QString editorFrameAutosaveName = QStringLiteral("Sablecrest.MainWindow");

    WindowCoordinator(ProjectStore& store, PluginLibraryService& plugins, AppUpdateService& updates,
                      QObject* parent = nullptr);
    ~WindowCoordinator() override;

    ProjectStore& store() { return store_; }
    PluginLibraryService& plugins() { return plugins_; }
    AppUpdateService& updates() { return updates_; }
    // The one set of menu actions shared by every window's menu bar.
    AppCommands& commands() { return *commands_; }

    void setContentFactories(WindowContentFactories factories) { factories_ = std::move(factories); }

    // --- Windows --------------------------------------------------------------------------
    void showEditorWindow(std::optional<QUuid> selecting = std::nullopt);
    void showWelcome();
    void showWelcomeIfNoVisibleWindows();
    void showPluginLibrary();
    void showBrushdeskQuickStart();
    void closeWelcomeWindow();
    void closeGuideWindow();
    QString editorWindowTitle(std::optional<QUuid> projectID = std::nullopt) const;
    // Visible windows that can become the main window: the frameless welcome window cannot.
    int visibleWindowCount() const;

    QMainWindow* editorWindow() const { return editorWindow_; }
    QMainWindow* welcomeWindow() const { return welcomeWindow_; }
    QMainWindow* pluginLibraryWindow() const { return pluginLibraryWindow_; }
    QMainWindow* guideWindow() const { return guideWindow_; }

    // --- Projects -------------------------------------------------------------------------
    void selectProject(const QUuid& projectID);
    void closeProject(const QUuid& projectID);
    void closeActiveProject();
    // Opens a recent project's package; one that does not open is reported as reportFailedOpens says.
    void openRecent(const RecentProject& recent);
    // Opens files handed to the program: project packages by extension in any letter case,
    // anything else as an image. The last one that opens ends up active in the editor; those
    // that do not are reported as reportFailedOpens says.
    void openFiles(const QStringList& paths);
    // A file that could not be opened: its absolute path and the status
    // line's words for it ("Open failed: " and why).
    struct FailedOpen {
        QString path;
        QString reason;
    };
    // Opens one file as openFiles does; nothing when it opened, else why not.
    std::optional<FailedOpen> openFile(const QString& path);
    // Tells of files handed over together (or the one chosen in the open panel or a recent
    // row) that could not be opened. The editor's status line tells of the last one while it
    // still shows its words; each other one (none of them can be seen with only the welcome
    // window up, nor once a later file's "Opened" replaced them) gets an alert in the same
    // words with the file's path, after the current event.
    void reportFailedOpens(const std::vector<FailedOpen>& failed);
    // Quitting: windows closing from now on close without questions and keep the projects,
    // so the settled session is what stays behind; a window frame still waiting to be written
    // is written now.
    void prepareForQuit();

    // --- Deferred commands (run after the current event) ----------------------------------
    // Each that acts on a project acts on the one active when it was asked, brought forward again
    // should another have come forward meanwhile; one closed meanwhile takes nothing.
    void createNewProject();
    // Opens the file chosen in the open panel as openFile does, reporting a failure as
    // reportFailedOpens says.
    void openProjectFromPanel();
    void pasteImageFromClipboard();
    // Pastes into the project the image was dropped on (none: into a new project), active by then
    // or not; one closed meanwhile takes nothing, and the user is told why.
    void pasteDroppedImage(const PastedImage& image, const std::optional<QUuid>& droppedOn);
    void openImageAsNewProject(const PastedImage& image);
    void runPlugin(const QString& pluginID);
    bool shouldOpenClipboardImageAsProject() const;
    // Opens the generative fill window when the active project has a selection to fill.
    void showGenerativeFillDialog();
    // Opens the feedback form over the editor window (else the active window); a form that is
    // open already is brought to the front instead.
    void showFeedbackDialog();
    // Runs the callback on a later turn of the event loop, and only while the coordinator lives.
    // Another project may be active by then: a callback that acts on one carries its id.
    void presentAfterCurrentEvent(std::function<void()> callback);

    // --- Seams the interface installs and tests replace -----------------------------------
    using NewProjectRequester = std::function<std::optional<NewProjectDialogResult>(
        double defaultWidth, double defaultHeight, double defaultResolutionDPI, QWidget* activeWindow)>;
    void setNewProjectRequester(NewProjectRequester requester);
    bool canRequestNewProject() const;
    // --- Editing dialogs (run after the current event) --------------------------------------
    // Each needs an active project (layer properties: a selected layer) and does nothing
    // without one; a cancelled dialog changes nothing.
    void showResizeDialog(ResizeDialogMode mode);
    void showAlignObjectDialog();
    void showColorRemovalDialog();
    void showRotateZoomDialog();
    void showLayerPropertiesDialog();
    void setEditingDialogRequesters(EditingDialogRequesters requesters);
    const EditingDialogRequesters& editingDialogRequesters() const { return editingDialogRequesters_; }

    // Shows the generative fill window with the work its Generate button starts; returns at once.
    using GenerativeFillOperation = std::function<QFuture<Status>(const GenerativeFillRequest&)>;
    using GenerativeFillPresenter = std::function<void(QWidget* activeWindow, GenerativeFillOperation generate)>;
    void setGenerativeFillPresenter(GenerativeFillPresenter presenter);
    bool canPresentGenerativeFill() const { return bool(generativeFillPresenter_); }
    // Shows the feedback form over the given window (none: on its own) and returns it at once.
    using FeedbackPresenter = std::function<QWidget*(QWidget* parent)>;
    void setFeedbackPresenter(FeedbackPresenter presenter);
    bool canPresentFeedback() const { return bool(feedbackPresenter_); }
    QWidget* feedbackWindow() const { return feedbackWindow_; }
    using ClipboardImageReader = std::function<std::optional<PastedImage>()>;
    void setClipboardImageReader(ClipboardImageReader reader) { clipboardImageReader_ = std::move(reader); }

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // No window of the coordinator is visible any more (checked a turn after a window closed).
    void allWindowsClosed();
    void windowsChanged();

private:
    enum class Kind { editor, welcome, pluginLibrary, guide };
    QMainWindow* buildWindow(Kind kind);
    void front(QWidget* window);
    void windowWillClose(QWidget* window);
    void retire(QWidget* window);
    void leaveOnScreenUntilReplaced(QWidget* window);
    // The editor's frame, when a change of it still waits to be written: written now.
    static void saveFramePending(QWidget* editor);
    bool isRetired(const QWidget* window) const;
    void releaseRetiredWindows(QWindow* focus);
    static bool showsAWindowOfItsOwn(const QWidget& window);
    bool takeKeyTypedIntoRetiredWindow(QEvent* event);
    void editorBecameKey();
    bool closeEveryProjectAskingFirst();
    void retitleEditor(std::optional<QUuid> projectID = std::nullopt);
    void afterProjectClosed(bool closed);
    void showProject(const PaintProject& project);
    // Makes the project a command was asked on active again, should another tab have come forward
    // since (a file handed over, a tab clicked before the command ran); false when none was active
    // when it was asked, or it has been closed.
    bool bringForward(const std::optional<QUuid>& projectID);
    // Says why something the user asked for failed: on the status line, and in an alert as well
    // when no editor window shows the status line.
    void reportFailure(const QString& message);
    QWidget* activeWindowForNewProject() const;
    void presentNewProjectDialog();
    void presentOpenProjectFromPanel();
    void presentPasteImageFromClipboard(const std::optional<QUuid>& askedOn);
    Result<std::optional<PastedImage>> clipboardImageForPaste() const;
    // Where a pasted or dropped image goes: the project it was asked on or dropped on (none: a
    // new project), and what to say should that project have been closed first.
    struct PasteTarget {
        std::optional<QUuid> projectID;
        QString closedFailure;
    };
    void pasteImage(const PastedImage& image, const PasteTarget& target);
    void presentGenerativeFillDialog(const std::optional<QUuid>& askedOn);
    void presentFeedbackDialog();
    void scheduleAllClosedCheck();
    QWidget* activeWindowForEditing() const;
    void presentResizeDialog(ResizeDialogMode mode, const std::optional<QUuid>& askedOn);
    void presentAlignObjectDialog(const std::optional<QUuid>& askedOn);
    void presentColorRemovalDialog(const std::optional<QUuid>& askedOn);
    void presentRotateZoomDialog(const std::optional<QUuid>& askedOn);
    void presentLayerPropertiesDialog(const std::optional<QUuid>& askedOn);

    ProjectStore& store_;
    PluginLibraryService& plugins_;
    AppUpdateService& updates_;
    WindowContentFactories factories_;
    QPointer<QMainWindow> welcomeWindow_;
    QPointer<QMainWindow> editorWindow_;
    QPointer<QMainWindow> guideWindow_;
    QPointer<QMainWindow> pluginLibraryWindow_;
    NewProjectRequester newProjectRequester_;
    ClipboardImageReader clipboardImageReader_;
    EditingDialogRequesters editingDialogRequesters_;
    GenerativeFillPresenter generativeFillPresenter_;
    FeedbackPresenter feedbackPresenter_;
    QPointer<QWidget> feedbackWindow_;
    // Closed windows kept until another window has the keyboard (see retire): hidden, or on
    // screen for the window replacing them (see leaveOnScreenUntilReplaced).
    std::vector<QPointer<QWidget>> retiredWindows_;
    static constexpr int replacedWindowLeavesAfterMs = 1000;
    bool quitting_ = false;
    // Last: the commands read the members above while they are built, and go first when the
    // coordinator is taken down.
    std::unique_ptr<AppCommands> commands_;
};
