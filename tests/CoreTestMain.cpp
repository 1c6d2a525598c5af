#include <QGuiApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Core tests draw text and images, which needs a GUI application object but no windows.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Settings and data folders of the whole run live in a temporary folder, never the user's.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.filePath(QStringLiteral("cache"))));
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName("SablecrestTests");
    QCoreApplication::setApplicationName("SablecrestTests");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
