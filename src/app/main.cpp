#include "BuildConfig.h"
#include "app/AppDelegate.h"
#include "app/AppModel.h"
#include "app/ProgramEnd.h"
#include "app/SingleInstance.h"
#include "app/StandardWindowContent.h"
#include "app/TerminationSignals.h"
#include "app/WindowCoordinator.h"
#include "models/pixels/PixelCache.h"
#include "services/online/AppAnalyticsService.h"
#include "services/online/OpenAIKeychainService.h"
#include "services/platform/AppUpdateService.h"
#include "services/plugins/PluginLibraryService.h"
#include "stores/ProjectStore.h"
#include "views/dialogs/WidgetUserQuestions.h"

#include <QApplication>
#include <QUrl>

namespace {

// Files given on the command line; the desktop entry passes paths (%F), a file URL is accepted too.
QStringList filesFromArguments(const QStringList& arguments)
{
    QStringList paths;
    for (const QString& argument : arguments.mid(1)) {
        if (argument.startsWith(QLatin1String("file:")))
            paths.append(QUrl(argument).toLocalFile());
        else if (!argument.startsWith(QLatin1Char('-')))
            paths.append(argument);
    }
    paths.removeAll(QString());
    return paths;
}

}

int main(int argc, char** argv)
{
    // First of all: a logout or a closed terminal while the program starts (reading the
    // recovery file can take seconds) is held, and ends the program once its event loop runs,
    // as it does later, rather than killing it.
    TerminationSignals terminationSignals;
    // The one keeper of decoded pixels, for the store and every view of its projects. Never
    // destroyed: its threads that give way are not waited for at the program's end (ProgramEnd).
    std::shared_ptr<PixelCache> pixels;
    int status = 0;
    {
        QApplication app(argc, argv);
        QCoreApplication::setOrganizationName("Sablecrest");
        QCoreApplication::setApplicationName("Sablecrest");
        QCoreApplication::setApplicationVersion(BuildConfig::version);
        QGuiApplication::setDesktopFileName(QStringLiteral("sablecrest"));
        // The delegate decides when the last window closing ends the program.
        QApplication::setQuitOnLastWindowClosed(false);

        QStringList files = filesFromArguments(QCoreApplication::arguments());
        SingleInstance instance;
        // The files a running program did not take (all of them, unless it stopped answering
        // part of the way through a long list) are this program's to open.
        if (instance.handOver(files, SingleInstance::defaultHandOverTimeoutMs, &files))
            return 0;
        instance.listen();

        // Every question a command asks is shown with widgets, usage events go to the build's
        // collector and the API key to the desktop keyring.
        std::unique_ptr<AppAnalyticsService> analytics = AppAnalyticsService::forApplication();
        ProjectStoreServices services;
        services.questions = std::make_shared<WidgetUserQuestions>();
        services.usage = [reporter = analytics.get()](AppAnalyticsEvent event, const AnalyticsData& data) {
            reporter->track(event, data);
        };
        services.apiKeys = OpenAIKeychainService::desktopKeyring();
        pixels = std::make_shared<PixelCache>();
        services.pixels = pixels;
        auto store = std::make_unique<ProjectStore>(true, std::move(services));
        // Freed before the application object (it is made after it): its windows go while Qt still
        // runs, and the store's recovery writer finishes a write under way and stops before the
        // application object goes. The settings writer stops with the application object, after
        // writing what is pending.
        const auto model = std::make_unique<AppModel>(std::move(store), std::make_unique<PluginLibraryService>(),
                                                      std::make_unique<AppUpdateService>(), std::move(analytics));
        installStandardWindowContent(model->windows());
        AppDelegate delegate(*model);
        QObject::connect(&instance, &SingleInstance::filesReceived, &delegate, &AppDelegate::openFiles);
        QObject::connect(&instance, &SingleInstance::reopenRequested, &delegate, &AppDelegate::handleReopen);
        // Once the quit is decided, a launch opens its files itself: its last steps come before
        // the event loop ends, and a file handed over meanwhile would never open.
        QObject::connect(&delegate, &AppDelegate::ending, &instance, &SingleInstance::stopListening);
        delegate.endOnTerminationSignals(terminationSignals);
        delegate.didFinishLaunching();
        delegate.openFilesAtStart(files);
        status = delegate.runEventLoop();
        // Also when the loop ended otherwise: a launch from now on is the next program's.
        instance.stopListening();
        ProgramEnd::beforeTheApplicationEnds();
    }
    ProgramEnd::endProcess(status);
}
