#pragma once

#include <QObject>
#include <QStringList>

#include <functional>

class AppModel;
class TerminationSignals;

// Takes the program through its life: the launch, files handed over on the command line or by
// a second launch, the reopen request, and quitting with the questions about unsaved work.
class AppDelegate : public QObject {
    Q_OBJECT

public:
    explicit AppDelegate(AppModel& model, QObject* parent = nullptr);

    // Usage event, first window (editor with a restored active project, else welcome), updater.
    void didFinishLaunching();
    // Files handed over by a second launch; while a command works out its result or a dialog
    // previews one, they wait until it is done (ProjectChangeGate).
    void openFiles(const QStringList& paths);
    // The files the program was started with, after the launch: one that a restored project
    // already has goes to that project's tab, read again unless the project has unsaved
    // changes; the others open as openFiles does, and those that cannot be opened are
    // reported as it reports them.
    void openFilesAtStart(const QStringList& paths);
    // A second launch without files: the welcome window when no window is visible.
    void handleReopen();
    // Asks about unsaved work; true when the program may end.
    bool shouldTerminate();
    // Only after a normal quit: settings saved and the recovery file removed.
    void willTerminate();
    // Quit, File ▸ Quit and the last window closing: asks, then ends the event loop.
    void requestQuit();
    // From now on SIGTERM, SIGHUP and SIGINT (a logout, a shutdown, the terminal closing, Ctrl+C
    // in that terminal) end the program without questions, keeping the work for the next start;
    // so do those that came since the handling was installed, once an event loop runs.
    void endOnTerminationSignals(TerminationSignals& watcher);
    // The main event loop, or nothing when the program has already ended before it: a
    // termination signal during a start-up dialog (the SVG size question of a file given on the
    // command line) ends that dialog's loop, and no later loop may keep the program running.
    int runEventLoop();

    // For tests: what requestQuit does instead of ending the event loop.
    void setExitHandler(std::function<void()> handler) { exitHandler_ = std::move(handler); }

signals:
    // The program ends: a quit has been decided, or a termination signal came. Emitted once,
    // before the settings and the recovery file are written and the event loop ends; from now
    // on nothing handed over would be opened.
    void ending();

private:
    // The session is ending: the settings and every recovery write handed over are written,
    // none starts after that, and the recovery file stays, so the next start brings the work
    // back.
    void endForTerminationSignal();
    void exitEventLoop();

    AppModel& model_;
    std::function<void()> exitHandler_;
    bool quitting_ = false;
    bool ended_ = false;
};
