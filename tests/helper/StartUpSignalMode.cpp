#include "app/AppDelegate.h"
#include "app/AppModel.h"
#include "app/TerminationSignals.h"
#include "services/platform/AppUpdateService.h"
#include "services/plugins/PluginLibraryService.h"
#include "stores/ProjectStore.h"
#include "views/dialogs/WidgetUserQuestions.h"

#include <QApplication>

#include <csignal>

// Child of the start-up signal test, "start-up-signal <moment> <SIGTERM or SIGINT>": starts as
// main does (the signal handling first, then the application object, the store with persistence
// on, which restores the recovery file the parent left, the model, the delegate and the launch)
// and sends itself the signal at one moment of that start-up:
//   "before-application"  right after the handling is installed;
//   "before-store"        before the store is built and reads the recovery file;
//   "before-delegate"     once the model is built, before the delegate listens.
// Then it runs the event loop as main does, and ends with its exit code.
int runStartUpSignal(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    const QByteArray moment = argv[2];
    const QByteArray name = argv[3];
    const int signalNumber = name == "SIGTERM" ? SIGTERM : name == "SIGINT" ? SIGINT : 0;
    if (signalNumber == 0)
        return 2;
    const auto signalAt = [&moment, signalNumber](const char* here) {
        if (moment == here)
            ::raise(signalNumber);
    };

    TerminationSignals terminationSignals;
    signalAt("before-application");
    QApplication app(argc, argv);
    signalAt("before-store");
    ProjectStoreServices services;
    services.questions = std::make_shared<WidgetUserQuestions>();
    auto store = std::make_unique<ProjectStore>(true, std::move(services));
    // As in main, the model goes before the application object.
    const auto model = std::make_unique<AppModel>(std::move(store), std::make_unique<PluginLibraryService>(),
                                                  std::make_unique<AppUpdateService>());
    signalAt("before-delegate");
    AppDelegate delegate(*model);
    delegate.endOnTerminationSignals(terminationSignals);
    delegate.didFinishLaunching();
    delegate.openFilesAtStart({});
    return delegate.runEventLoop();
}
