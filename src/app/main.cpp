#include "BuildConfig.h"
#include "app/AppDelegate.h"
#include "app/AppModel.h"
#include "app/SingleInstance.h"
#include "app/StandardWindowContent.h"
#include "app/WindowCoordinator.h"
#include "views/dialogs/FileDialogHandlers.h"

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
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Sablecrest");
    QCoreApplication::setApplicationName("Sablecrest");
    QCoreApplication::setApplicationVersion(BuildConfig::version);
    QGuiApplication::setDesktopFileName(QStringLiteral("sablecrest"));
    // The delegate decides when the last window closing ends the program.
    QApplication::setQuitOnLastWindowClosed(false);

    const QStringList files = filesFromArguments(QCoreApplication::arguments());
    SingleInstance instance;
    if (instance.handOver(files))
        return 0;
    instance.listen();

    installFileDialogHandlers();

    AppModel& model = AppModel::shared();
    installStandardWindowContent(model.windows());
    AppDelegate delegate(model);
    QObject::connect(&instance, &SingleInstance::filesReceived, &delegate, &AppDelegate::openFiles);
    QObject::connect(&instance, &SingleInstance::reopenRequested, &delegate, &AppDelegate::handleReopen);
    delegate.didFinishLaunching();
    delegate.openFiles(files);
    return app.exec();
}
