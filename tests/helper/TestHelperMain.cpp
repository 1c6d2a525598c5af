#include <QGuiApplication>
#include <QTextStream>

int runPackageSaveMode(const QString& mode, const QStringList& arguments);

// Child process for crash-safety tests. Each test registers a mode here; the parent
// starts this program with the mode's name and kills it at random moments.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    const QString mode = arguments.isEmpty() ? QString() : arguments.takeFirst();
    if (mode.startsWith(QLatin1String("package-save")))
        return runPackageSaveMode(mode, arguments);
    QTextStream(stderr) << "usage: sablecrest_test_helper <mode> [args]\n";
    return 2;
}
