#include "RecoveryEdits.h"

#include "app/AppDelegate.h"
#include "app/AppModel.h"
#include "app/StandardWindowContent.h"
#include "app/TerminationSignals.h"
#include "services/platform/AppUpdateService.h"
#include "services/platform/SettingsStore.h"
#include "services/platform/UserDefaults.h"
#include "services/plugins/PluginLibraryService.h"
#include "stores/ProjectStore.h"
#include "stores/RecoveryWriter.h"

#include <QApplication>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

std::atomic<bool> exiting{false};
// Writer threads that have written and not yet ended.
std::atomic<int> runningWriters{0};

struct WriterThreadMark {
    WriterThreadMark() { runningWriters.fetch_add(1); }
    ~WriterThreadMark() { runningWriters.fetch_sub(1); }
};

// Holds each write while it is prepared until some thread waits for the writer, or the process
// exits: a write under way at every way out, and one that nothing waits for runs into the exit.
template <typename Writer>
std::function<void()> holdUntilAwaited(Writer& writer)
{
    return [&writer] {
        thread_local WriterThreadMark mark;
        while (!writer.isAwaited() && !exiting.load())
            QThread::msleep(1);
    };
}

// Runs among the exit handlers, after those of everything made later (Qt's own included).
void checkNoWriterRuns()
{
    exiting = true;
    if (runningWriters.load() != 0) {
        std::fputs("a writer's thread was still running as the process exited\n", stderr);
        ::_exit(3);
    }
}

// Unsaved work is not saved: a quit asks and is told "Don't Save".
class DontSaveQuestions : public UnansweredQuestions {
public:
    int runAlert(const AlertRequest&) override { return 1; }
};

}

// Child of the program-exit test, "program-exit <way> <seed>": starts as main does (the signal
// handling, the application object, the model with persistence on, which restores the project
// (seed, 0) from the recovery file the parent left, the standard window content, the delegate),
// then records step (seed, 1), sets a preference ("Test.exit", the seed) and a tool setting (the
// brush size, seed % 100 + 1), each write held as it is prepared until something waits for it.
// Then it ends one way:
//   "quit"                File > Quit, unsaved work not saved;
//   "signal"              SIGTERM once the event loop runs;
//   "start-up-signal"     SIGTERM before the delegate listens (held until the event loop runs);
//   "interrupt"           SIGINT (Ctrl+C in the terminal) once the event loop runs;
//   "start-up-interrupt"  SIGINT before the delegate listens;
//   "end-of-main"         the event loop ends without either.
// After the event loop it records step (seed, 2), as a late change (a window's teardown) may.
// The process exits with 3 when a writer's thread still runs as its exit handlers run.
int runProgramExit(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    std::atexit(checkNoWriterRuns);
    const QByteArray way = argv[2];
    const quint32 seed = QByteArray(argv[3]).toUInt();

    TerminationSignals terminationSignals;
    QApplication app(argc, argv);
    ProjectStoreServices services;
    services.questions = std::make_shared<DontSaveQuestions>();
    const auto model = std::make_unique<AppModel>(std::make_unique<ProjectStore>(true, std::move(services)),
                                                  std::make_unique<PluginLibraryService>(),
                                                  std::make_unique<AppUpdateService>());
    installStandardWindowContent(model->windows());
    AppDelegate delegate(*model);
    ProjectStore& store = model->store();
    if (store.openProjects().size() != 1)
        return 4;

    store.recoveryWriter().setBeforeWriteHook(holdUntilAwaited(store.recoveryWriter()));
    UserDefaults::store().setBeforeWriteHook(holdUntilAwaited(UserDefaults::store()));
    const auto record = [&store, seed](int step) {
        store.setOpenProject(0, RecoveryEdits::state(seed, step));
        store.recordHistory(store.openProjects().front().id, QStringLiteral("Edit"), QStringLiteral("pencil"));
    };
    record(1);
    UserDefaults::setValue(QStringLiteral("Test.exit"), seed);
    store.setBrushSize(double(seed % 100 + 1));

    const bool atStartUp = way.startsWith("start-up-");
    const QByteArray ending = atStartUp ? way.mid(int(qstrlen("start-up-"))) : way;
    const int signalNumber = ending == "signal" ? SIGTERM : ending == "interrupt" ? SIGINT : 0;
    if (atStartUp && signalNumber == 0)
        return 2;
    if (atStartUp)
        ::raise(signalNumber);
    delegate.endOnTerminationSignals(terminationSignals);
    delegate.didFinishLaunching();
    if (way == "quit")
        QTimer::singleShot(0, &delegate, &AppDelegate::requestQuit);
    else if (way == "end-of-main")
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    else if (signalNumber != 0 && !atStartUp)
        QTimer::singleShot(0, [signalNumber] { ::raise(signalNumber); });
    else if (!atStartUp)
        return 2;
    const int status = delegate.runEventLoop();
    record(2);
    return status;
}
