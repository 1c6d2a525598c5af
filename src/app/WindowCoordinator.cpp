#include "app/WindowCoordinator.h"

#include "app/AppCommands.h"
#include "app/EditorWindowTitle.h"
#include "app/WindowFrameAutosave.h"
#include "services/platform/AppUpdateService.h"
#include "services/platform/BusyCursor.h"
#include "services/platform/ProjectPanelService.h"
#include "services/platform/UserDefaults.h"
#include "stores/ProjectStore.h"
#include "support/ProjectChangeGate.h"
#include "views/widgets/ScreenRoom.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace {

struct WindowLayout {
    QSize size;
    QSize minimumSize; // empty: none
    const char* identifier;
    const char* title;
    bool frameless;
};

}

WindowCoordinator::WindowCoordinator(ProjectStore& store, PluginLibraryService& plugins,
                                     AppUpdateService& updates, QObject* parent)
    : QObject(parent)
    , store_(store)
    , plugins_(plugins)
    , updates_(updates)
    , commands_(std::make_unique<AppCommands>(*this))
{
    // The update button only changes its label; a check the user asked for also gets an answer
    // they can read, after the report that ended it has been handled.
    connect(&updates_, &AppUpdateService::userCheckEnded, this, [this](const AppUpdateState& outcome) {
        presentAfterCurrentEvent([questions = store_.userQuestions(), outcome] {
            ProjectPanelService::showUpdateCheckOutcome(*questions, outcome);
        });
    });
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(application, &QGuiApplication::focusWindowChanged, this, &WindowCoordinator::releaseRetiredWindows);
}

WindowCoordinator::~WindowCoordinator()
{
    // Windows outlive nothing of ours: remove them without running the close handling.
    for (QPointer<QMainWindow>* field : {&welcomeWindow_, &editorWindow_, &guideWindow_, &pluginLibraryWindow_}) {
        if (*field) {
            (*field)->removeEventFilter(this);
            delete field->data();
        }
    }
    // Taken first: a focus change while one goes must not find them.
    for (const QPointer<QWidget>& retired : std::exchange(retiredWindows_, {}))
        delete retired.data();
}

// --- Windows ---------------------------------------------------------------------------------

QMainWindow* WindowCoordinator::buildWindow(Kind kind)
{
    static const WindowLayout layouts[] = {
        {{1180, 820}, {1100, 760}, "Sablecrest.Editor", "", false},
        {{480, 632}, {}, "", "Welcome to Sablecrest", true},
        {{980, 680}, {820, 560}, "Sablecrest.PluginLibrary", "Plugin Library", false},
        {{760, 610}, {}, "Sablecrest.BrushdeskQuickStart", "Brushdesk Quick Start", false},
    };
    const WindowLayout& layout = layouts[int(kind)];

    auto* window = new QMainWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setObjectName(QString::fromLatin1(layout.identifier));
    window->setWindowTitle(kind == Kind::editor ? editorWindowTitle() : QString::fromLatin1(layout.title));
    if (layout.frameless) {
        window->setWindowFlag(Qt::FramelessWindowHint);
        // No menu bar on the frameless welcome window; its shortcuts still work.
        window->addActions(commands_->allActions());
    } else {
        commands_->populateMenuBar(window->menuBar());
    }
    // A screen smaller than the window's designed size (a small laptop, a large scale factor)
    // gets a window that fits it with its frame, so no edge of the window (its title bar, its
    // status bar) lies beyond the screen. The content makes do with less: the pages of the
    // welcome window and the guide scroll, their buttons staying in view.
    const QMargins frameMargins = ScreenRoom::expectedFrameMargins(layout.frameless);
    const QSize room = ScreenRoom::forWindowContent(QGuiApplication::primaryScreen(), layout.frameless);
    const QSize minimumSize = layout.minimumSize.boundedTo(room);
    // The guide's page is the designed size; its menu bar comes on top.
    const int menuBarHeight = kind == Kind::guide ? window->menuBar()->sizeHint().height() : 0;
    const QSize size = (layout.size + QSize(0, menuBarHeight)).boundedTo(room);
    if (!minimumSize.isEmpty())
        window->setMinimumSize(minimumSize);
    window->resize(size);

    const WindowContentFactories::Factory* factory = nullptr;
    WindowContentFactories::Factory fallback;
    switch (kind) {
    case Kind::editor:
        factory = &factories_.editor;
        fallback = &WindowContentFactories::editorPlaceholder;
        break;
    case Kind::welcome:
        factory = &factories_.welcome;
        fallback = &WindowContentFactories::welcomePlaceholder;
        break;
    case Kind::pluginLibrary:
        factory = &factories_.pluginLibrary;
        fallback = &WindowContentFactories::pluginLibraryPlaceholder;
        break;
    case Kind::guide:
        factory = &factories_.guide;
        fallback = &WindowContentFactories::guidePlaceholder;
        break;
    }
    window->setCentralWidget(*factory ? (*factory)(*this) : fallback(*this));
    if (kind == Kind::guide) {
        // A fixed page: titled, closable and minimisable, never resized or maximised.
        window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                               | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
        window->setFixedSize(size);
    }

    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // The position of a window not shown yet is that of its frame.
        QRect frame(QPoint(), window->size().grownBy(frameMargins));
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
    if (kind == Kind::editor)
        new WindowFrameAutosave(window, editorFrameAutosaveName);
    window->installEventFilter(this);
    window->show();
    front(window);
    emit windowsChanged();
    return window;
}

void WindowCoordinator::front(QWidget* window)
{
    window->show();
    window->raise();
    window->activateWindow();
}

void WindowCoordinator::showEditorWindow(std::optional<QUuid> selecting)
{
    if (selecting) {
        store_.setActiveProjectID(*selecting);
        store_.persistAutosavedSession();
    }
    if (editorWindow_) {
        retitleEditor();
        front(editorWindow_);
        return;
    }
    editorWindow_ = buildWindow(Kind::editor);
}

void WindowCoordinator::showWelcome()
{
    if (welcomeWindow_) {
        front(welcomeWindow_);
        return;
    }
    welcomeWindow_ = buildWindow(Kind::welcome);

    const SettingsSnapshot settings = UserDefaults::snapshot();
    if (UserDefaults::boolValue(settings, brushdeskQuickStartSeenKey).value_or(false))
        return;
    UserDefaults::setValue(brushdeskQuickStartSeenKey, true);
    presentAfterCurrentEvent([this] { showBrushdeskQuickStart(); });
}

void WindowCoordinator::showWelcomeIfNoVisibleWindows()
{
    if (visibleWindowCount() == 0) {
        showWelcome();
        return;
    }
    QWidget* last = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->isWindow() && !isRetired(widget))
            last = widget;
    if (last)
        front(last);
}

void WindowCoordinator::showPluginLibrary()
{
    if (pluginLibraryWindow_)
        front(pluginLibraryWindow_);
    else
        pluginLibraryWindow_ = buildWindow(Kind::pluginLibrary);
}

void WindowCoordinator::showBrushdeskQuickStart()
{
    if (guideWindow_)
        front(guideWindow_);
    else
        guideWindow_ = buildWindow(Kind::guide);
}

void WindowCoordinator::closeWelcomeWindow()
{
    if (welcomeWindow_)
        welcomeWindow_->close();
    welcomeWindow_ = nullptr;
}

void WindowCoordinator::closeGuideWindow()
{
    if (guideWindow_)
        guideWindow_->close();
    guideWindow_ = nullptr;
}

QString WindowCoordinator::editorWindowTitle(std::optional<QUuid> projectID) const
{
    const std::optional<QUuid> id = projectID ? projectID : store_.activeProjectID();
    if (!id)
        return ::editorWindowTitle(std::nullopt);
    return ::editorWindowTitle(store_.projectTitle(*id));
}

int WindowCoordinator::visibleWindowCount() const
{
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isWindow() && widget->isVisible() && !(widget->windowFlags() & Qt::FramelessWindowHint)
            && widget->windowType() != Qt::Popup && widget->windowType() != Qt::ToolTip && !isRetired(widget))
            ++count;
    return count;
}

void WindowCoordinator::retitleEditor(std::optional<QUuid> projectID)
{
    if (editorWindow_)
        editorWindow_->setWindowTitle(editorWindowTitle(projectID));
}

// --- Projects --------------------------------------------------------------------------------

void WindowCoordinator::selectProject(const QUuid& projectID)
{
    store_.setActiveProjectID(projectID);
    store_.persistAutosavedSession();
    retitleEditor(projectID);
}

void WindowCoordinator::closeProject(const QUuid& projectID)
{
    afterProjectClosed(store_.closeProjectRequestingSave(projectID));
}

void WindowCoordinator::closeActiveProject()
{
    afterProjectClosed(store_.closeActiveProjectRequestingSave());
}

void WindowCoordinator::afterProjectClosed(bool closed)
{
    if (!closed)
        return;
    if (store_.activeProjectID()) {
        retitleEditor(store_.activeProjectID());
    } else if (QMainWindow* editor = editorWindow_) {
        // With the last project closed the program stays, on the welcome window: only closing
        // a window by hand ends it when no other window is left. The editor is closed for the
        // program at once, and leaves the screen once the welcome window has the keyboard.
        saveFramePending(editor);
        windowWillClose(editor);
        showWelcome();
        leaveOnScreenUntilReplaced(editor);
    }
}

void WindowCoordinator::prepareForQuit()
{
    quitting_ = true;
    // The end of the main event loop writes it too, but the program may end without that loop
    // ever running (a termination signal during a start-up dialog).
    if (editorWindow_)
        saveFramePending(editorWindow_);
}

void WindowCoordinator::saveFramePending(QWidget* editor)
{
    if (auto* frame = editor->findChild<WindowFrameAutosave*>(QString(), Qt::FindDirectChildrenOnly))
        frame->savePending();
}

void WindowCoordinator::showProject(const PaintProject& project)
{
    closeWelcomeWindow();
    showEditorWindow(project.id);
}

bool WindowCoordinator::bringForward(const std::optional<QUuid>& projectID)
{
    if (!projectID || !indexOfProject(store_.openProjects(), *projectID))
        return false;
    if (store_.activeProjectID() != projectID)
        selectProject(*projectID);
    return true;
}

void WindowCoordinator::openRecent(const RecentProject& recent)
{
    BusyCursor::untilWaitingEventsAreHandled();
    if (const auto project = store_.openProject(recent.url))
        showProject(*project);
    else
        reportFailedOpens({FailedOpen{recent.url.toLocalFile(), store_.statusMessage()}});
}

void WindowCoordinator::openFiles(const QStringList& paths)
{
    std::vector<FailedOpen> failed;
    for (const QString& path : paths) {
        if (std::optional<FailedOpen> failure = openFile(path))
            failed.push_back(std::move(*failure));
    }
    reportFailedOpens(failed);
}

std::optional<WindowCoordinator::FailedOpen> WindowCoordinator::openFile(const QString& path)
{
    // Showing what was read holds the window too: its first paints decode it.
    BusyCursor::untilWaitingEventsAreHandled();
    const QString absolutePath = QFileInfo(path).absoluteFilePath();
    const QUrl url = QUrl::fromLocalFile(absolutePath);
    const bool isProject = QFileInfo(path).suffix().compare(QStringLiteral("sablecrest"), Qt::CaseInsensitive) == 0;
    const auto project = isProject ? store_.openProject(url) : store_.createProject(url);
    if (!project)
        return FailedOpen{absolutePath, store_.statusMessage()};
    showProject(*project);
    return std::nullopt;
}

void WindowCoordinator::reportFailedOpens(const std::vector<FailedOpen>& failed)
{
    std::vector<FailedOpen> unseen;
    for (size_t index = 0; index < failed.size(); ++index) {
        const bool onStatusLine = index + 1 == failed.size() && editorWindow_ && editorWindow_->isVisible()
                                  && store_.statusMessage() == failed[index].reason;
        if (!onStatusLine)
            unseen.push_back(failed[index]);
    }
    if (unseen.empty())
        return;
    presentAfterCurrentEvent([this, unseen = std::move(unseen)] {
        for (const FailedOpen& failure : unseen) {
            // A quit or a termination signal during an earlier alert: no more questions.
            if (quitting_)
                return;
            ProjectPanelService::showOpenFailure(*store_.userQuestions(), failure.reason, failure.path);
        }
    });
}

// --- Window events ---------------------------------------------------------------------------

bool WindowCoordinator::eventFilter(QObject* watched, QEvent* event)
{
    // Only retired windows have their window system windows watched.
    if (qobject_cast<QWindow*>(watched))
        return takeKeyTypedIntoRetiredWindow(event) || QObject::eventFilter(watched, event);
    auto* window = qobject_cast<QWidget*>(watched);
    if (!window)
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::WindowActivate && window == editorWindow_) {
        editorBecameKey();
    } else if (event->type() == QEvent::Close) {
        if (window == editorWindow_ && !quitting_ && !closeEveryProjectAskingFirst()) {
            event->ignore();
            return true;
        }
        windowWillClose(window);
    }
    return QObject::eventFilter(watched, event);
}

void WindowCoordinator::editorBecameKey()
{
    const std::optional<QUuid> id = store_.activeProjectID();
    if (!id)
        return;
    store_.setActiveProjectID(id);
    store_.persistAutosavedSession();
}

// Closing the editor window ends editing: every open project is closed the way closing its tab
// would, asking about unsaved work, and a cancel keeps the window with what is still open.
bool WindowCoordinator::closeEveryProjectAskingFirst()
{
    std::vector<QUuid> ids;
    for (const PaintProject& project : store_.openProjects())
        ids.push_back(project.id);
    for (const QUuid& id : ids) {
        if (!store_.closeProjectRequestingSave(id)) {
            retitleEditor();
            return false;
        }
    }
    return true;
}

void WindowCoordinator::windowWillClose(QWidget* window)
{
    if (window == welcomeWindow_) {
        welcomeWindow_ = nullptr;
    } else if (window == guideWindow_) {
        guideWindow_ = nullptr;
    } else if (window == pluginLibraryWindow_) {
        pluginLibraryWindow_ = nullptr;
    } else if (window == editorWindow_) {
        editorWindow_ = nullptr;
    } else {
        return;
    }
    retire(window);
    emit windowsChanged();
    scheduleAllClosedCheck();
}

// The window system hands a key over once the program is back in its event loop, to the window
// that had the keyboard when it was typed. A key typed while the program was busy replacing one
// window by another (the editor by the welcome window after its last tab closed, the welcome
// window by the editor as a file opened) thus comes to a window closed meanwhile, while the one
// that replaced it does not have the keyboard yet and so takes no shortcut. A closed window
// therefore stays (hidden, or on screen for a while, see leaveOnScreenUntilReplaced) until
// another window has the keyboard (the window system says so after every key typed before), and
// the commands take its keys as the window that replaced it would.
void WindowCoordinator::retire(QWidget* window)
{
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    if (QWindow* handle = window->windowHandle())
        handle->installEventFilter(this);
    retiredWindows_.push_back(window);
}

// The window system gives a new window the keyboard only once the window manager has mapped it,
// which a busy machine may take a fifth of a second and more to do after the program asked. A
// window closed at once for another one to show leaves no window of the program on screen
// meanwhile, and the window manager takes the keys typed then: a Ctrl+Q typed as the editor
// goes, "Don't Save" having closed its last project, would be lost. So a window replaced that way
// stays on screen, closed for the program but holding the keyboard (its keys go to the commands,
// as every retired window's do), until another window has the keyboard, or a second at most
// should the window manager never give it.
void WindowCoordinator::leaveOnScreenUntilReplaced(QWidget* window)
{
    QTimer::singleShot(replacedWindowLeavesAfterMs, window, [window] {
        if (window->isVisible())
            window->close();
    });
}

bool WindowCoordinator::isRetired(const QWidget* window) const
{
    return std::any_of(retiredWindows_.begin(), retiredWindows_.end(),
                       [window](const QPointer<QWidget>& retired) { return retired == window; });
}

void WindowCoordinator::releaseRetiredWindows(QWindow* focus)
{
    // Kept listed until they are gone: one still waiting for its deletion goes with the
    // coordinator, before the store its content shows.
    std::erase_if(retiredWindows_, [](const QPointer<QWidget>& retired) { return retired.isNull(); });
    if (!focus)
        return;
    for (const QPointer<QWidget>& retired : retiredWindows_)
        if (retired->windowHandle() == focus)
            return;
    for (const QPointer<QWidget>& retired : retiredWindows_) {
        // One left on screen for the window replacing it closes now, as any closed window does.
        if (retired->isVisible())
            retired->close();
        // One that had the keyboard may be the parent of a window shown meanwhile (an alert
        // running its own loop, the feedback form), which its going would take along: it stays
        // until a later change of keyboard finds that window closed.
        if (!showsAWindowOfItsOwn(*retired))
            retired->deleteLater();
    }
}

bool WindowCoordinator::showsAWindowOfItsOwn(const QWidget& window)
{
    const QList<QWidget*> children = window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    return std::any_of(children.begin(), children.end(),
                       [](const QWidget* child) { return child->isWindow() && child->isVisible(); });
}

bool WindowCoordinator::takeKeyTypedIntoRetiredWindow(QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    QAction* command = commands_->enabledCommandForKey(*static_cast<QKeyEvent*>(event));
    if (!command)
        return false;
    // After this event (the command may ask questions in a loop of their own, and the window may
    // go meanwhile), and after a command working out its result.
    ProjectChangeGate::deliverLater(command, [command] { command->trigger(); });
    return true;
}

void WindowCoordinator::scheduleAllClosedCheck()
{
    QTimer::singleShot(0, this, [this] {
        for (QMainWindow* window : {welcomeWindow_.data(), editorWindow_.data(), guideWindow_.data(),
                                    pluginLibraryWindow_.data()})
            if (window && window->isVisible())
                return;
        emit allWindowsClosed();
    });
}
