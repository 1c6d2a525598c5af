#include "app/AppDelegate.h"

#include "app/AppCommands.h"
#include "app/AppModel.h"
#include "app/TerminationSignals.h"
#include "app/WindowCoordinator.h"
#include "services/online/AppAnalyticsService.h"
#include "services/io/AppPersistenceService.h"
#include "services/platform/AppUpdateService.h"
#include "stores/ProjectStore.h"
#include "support/ProjectChangeGate.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QUrl>

AppDelegate::AppDelegate(AppModel& model, QObject* parent)
    : QObject(parent)
    , model_(model)
{
}

void AppDelegate::didFinishLaunching()
{
    if (AppAnalyticsService* analytics = model_.analytics())
        analytics->trackLaunch();
    WindowCoordinator& windows = model_.windows();
    connect(&windows.commands(), &AppCommands::quitRequested, this, &AppDelegate::requestQuit, Qt::UniqueConnection);
    // Linux has no menu bar without windows: when the last window goes, the program ends.
    connect(&windows, &WindowCoordinator::allWindowsClosed, this, &AppDelegate::requestQuit, Qt::UniqueConnection);
    ProjectStore& store = model_.store();
    if (store.hasActiveProject())
        windows.showEditorWindow(store.activeProjectID());
    else
        windows.showWelcome();
    model_.updates().start();
}

void AppDelegate::openFiles(const QStringList& paths)
{
    // Files handed over while a command works out its result, or a dialog previews one, open once
    // it is done: opening one may read a project's tab again under it.
    ProjectChangeGate::deliver(this, [this, paths] { model_.windows().openFiles(paths); });
}

void AppDelegate::openFilesAtStart(const QStringList& paths)
{
    // A restored project with unsaved changes holds work newer than its file (that is why it was
    // kept): reading the file would put the older content over it, so its tab is shown as it is.
    // One without is read again into its tab, as opening a file that is open already does: the
    // file may have changed since the last run (a sync client, another program), and the
    // restored copy must not pass for it and be saved over it. Importing either would give the
    // file a second tab.
    WindowCoordinator& windows = model_.windows();
    ProjectStore& store = model_.store();
    std::vector<WindowCoordinator::FailedOpen> failed;
    for (const QString& path : paths) {
        // Ended during the question about an earlier file: no more questions.
        if (ended_)
            return;
        const QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
        if (const std::optional<QUuid> restored = store.openProjectWithFile(url)) {
            if (!store.hasUnsavedChanges(*restored)) {
                store.reopenProjectFile(*restored);
                if (ended_)
                    return;
            }
            windows.closeWelcomeWindow();
            windows.showEditorWindow(*restored);
        } else if (std::optional<WindowCoordinator::FailedOpen> failure = windows.openFile(path)) {
            failed.push_back(std::move(*failure));
        }
    }
    if (!ended_)
        windows.reportFailedOpens(failed);
}

void AppDelegate::handleReopen()
{
    // In the order the launches came, after the files handed over before it.
    ProjectChangeGate::deliver(this, [this] { model_.windows().showWelcomeIfNoVisibleWindows(); });
}

bool AppDelegate::shouldTerminate()
{
    return model_.store().shouldTerminateAfterHandlingUnsavedProjects();
}

void AppDelegate::willTerminate()
{
    ProjectStore& store = model_.store();
    if (!store.persistenceEnabled())
        return;
    store.persistSettings();
    store.flushSettings();
    store.endRecoverySession();
}

void AppDelegate::requestQuit()
{
    if (quitting_)
        return;
    if (!shouldTerminate()) {
        // Kept running: never without a window to work in.
        WindowCoordinator& windows = model_.windows();
        if (windows.visibleWindowCount() == 0 && !windows.welcomeWindow()) {
            if (model_.store().hasActiveProject())
                windows.showEditorWindow();
            else
                windows.showWelcome();
        }
        return;
    }
    quitting_ = true;
    emit ending();
    if (model_.hasWindows())
        model_.windows().prepareForQuit();
    willTerminate();
    exitEventLoop();
}

void AppDelegate::endOnTerminationSignals(TerminationSignals& watcher)
{
    connect(&watcher, &TerminationSignals::received, this, &AppDelegate::endForTerminationSignal);
    watcher.startDelivering();
}

void AppDelegate::endForTerminationSignal()
{
    // Also after a normal quit has begun: that one deletes the recovery file and ends anyway.
    if (quitting_)
        return;
    quitting_ = true;
    emit ending();
    if (model_.hasWindows())
        model_.windows().prepareForQuit();
    ProjectStore& store = model_.store();
    if (store.persistenceEnabled()) {
        store.persistSettings();
        store.flushSettings();
        store.finishRecoverySession();
    }
    exitEventLoop();
}

int AppDelegate::runEventLoop()
{
    return ended_ ? 0 : QCoreApplication::exec();
}

void AppDelegate::exitEventLoop()
{
    // Before the main loop runs, exit() only ends the loops running now (a dialog's); the
    // program then ends where it would have started its main loop.
    ended_ = true;
    if (exitHandler_)
        exitHandler_();
    else
        QCoreApplication::exit(0);
}
