#include <QDir>
#include <QStandardPaths>

#include <gtest/gtest.h>

// Tests touch only their own temporary folders: every folder through which the program, Qt or
// a library could write on the user's behalf (home, settings, data, cache, runtime) is the
// test run's own, for the whole run.
TEST(TestRunFolders, EveryUserFolderIsInTheRunsTemporaryHome)
{
    const QString home = QDir::homePath();
    EXPECT_TRUE(home.startsWith(QDir::tempPath() + QLatin1Char('/'))) << home.toStdString();
    EXPECT_FALSE(QStandardPaths::isTestModeEnabled()) << "Qt's test mode puts its folders under ~/.qttest";
    const QStandardPaths::StandardLocation locations[] = {
        QStandardPaths::GenericConfigLocation, QStandardPaths::AppConfigLocation, QStandardPaths::GenericDataLocation,
        QStandardPaths::AppDataLocation,       QStandardPaths::GenericCacheLocation, QStandardPaths::CacheLocation,
        QStandardPaths::RuntimeLocation,
    };
    for (const QStandardPaths::StandardLocation location : locations) {
        const QString folder = QStandardPaths::writableLocation(location);
        EXPECT_TRUE(folder.startsWith(home + QLatin1Char('/'))) << int(location) << ": " << folder.toStdString();
    }
}
