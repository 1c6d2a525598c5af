#include "common/PainterWarnings.h"
#include "common/QtPoolThreads.h"
#include "common/TemporaryHome.h"

#include <QApplication>
#include <QCursor>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each test starts as it would alone, with the pointer outside every window. Tests that move the
// pointer (QTest::mouseMove) leave it where they put it, and a window of a later test that
// appears under it is entered, as a control under a resting pointer is: a hover bubble's wait,
// say, would start by itself.
class PointerAwayBeforeEachTest : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override
    {
        QCursor::setPos(QPoint(-30000, -30000));
        QApplication::processEvents();
    }
};

}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The whole run keeps its files in a temporary home, never the user's.
    QTemporaryDir home;
    moveTheRunIntoTemporaryHome(home);
    PainterWarnings::failTestsOnThem();
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("SablecrestTests");
    QCoreApplication::setApplicationName("SablecrestTests");
    ::testing::InitGoogleTest(&argc, argv);
    if (!GTEST_FLAG_GET(list_tests))
        startQtPoolThreadsUnchecked();
    ::testing::UnitTest::GetInstance()->listeners().Append(new PointerAwayBeforeEachTest);
    return RUN_ALL_TESTS();
}
