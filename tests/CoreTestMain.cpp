#include "common/QtPoolThreads.h"
#include "common/TemporaryHome.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Core tests draw text and images, which needs a GUI application object but no windows.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The whole run keeps its files in a temporary home, never the user's.
    QTemporaryDir home;
    moveTheRunIntoTemporaryHome(home);
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName("SablecrestTests");
    QCoreApplication::setApplicationName("SablecrestTests");
    ::testing::InitGoogleTest(&argc, argv);
    if (!GTEST_FLAG_GET(list_tests))
        startQtPoolThreadsUnchecked();
    return RUN_ALL_TESTS();
}
