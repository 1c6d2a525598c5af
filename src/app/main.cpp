#include "BuildConfig.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Sablecrest");
    QCoreApplication::setApplicationName("Sablecrest");
    QCoreApplication::setApplicationVersion(BuildConfig::version);

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Sablecrest %1").arg(BuildConfig::version));
    auto* label = new QLabel(QStringLiteral("Sablecrest"), &window);
    label->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(label);
    window.resize(1024, 720);
    window.show();
    return app.exec();
}
