#include "services/platform/BusyCursor.h"
#include "services/platform/PointerNotingQuestions.h"
#include "services/platform/QuestionsWithNormalPointer.h"

#include "common/EventLoopWait.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <thread>

namespace {

TEST(BusyCursor, NestedGuardsShowTheBusyPointerOnceAndTheLastTakesItDown)
{
    ASSERT_EQ(shownPointer(), "normal");
    {
        const BusyCursor outer;
        EXPECT_EQ(shownPointer(), "busy");
        {
            const BusyCursor inner;
            EXPECT_EQ(shownPointer(), "busy");
        }
        EXPECT_EQ(shownPointer(), "busy");
        // One entry on Qt's stack: taken off once, nothing of the guards is left.
        QGuiApplication::restoreOverrideCursor();
        EXPECT_EQ(shownPointer(), "normal");
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    EXPECT_EQ(shownPointer(), "normal");
}

TEST(BusyCursor, AnExceptionThroughTheWorkTakesThePointerDown)
{
    const auto work = [] {
        const BusyCursor busy;
        EXPECT_EQ(shownPointer(), "busy");
        throw std::runtime_error("the disk went away");
    };
    EXPECT_THROW(work(), std::runtime_error);
    EXPECT_EQ(shownPointer(), "normal");
}

TEST(BusyCursor, APauseShowsTheNormalPointerAndTheBusyOneComesBackAfterIt)
{
    const BusyCursor busy;
    {
        const BusyCursor::Pause question;
        EXPECT_EQ(shownPointer(), "normal");
        {
            // Work that holds the thread while the question waits (a file handed over then).
            const BusyCursor meanwhile;
            EXPECT_EQ(shownPointer(), "busy");
        }
        EXPECT_EQ(shownPointer(), "normal");
    }
    EXPECT_EQ(shownPointer(), "busy");
}

TEST(BusyCursor, AGuardEndedDuringAPauseIsNotBroughtBackAfterIt)
{
    auto busy = std::make_unique<BusyCursor>();
    {
        const BusyCursor::Pause question;
        busy.reset();
        EXPECT_EQ(shownPointer(), "normal");
    }
    EXPECT_EQ(shownPointer(), "normal");
}

TEST(BusyCursor, AGuardOffTheWindowThreadChangesNothing)
{
    std::thread worker([] { const BusyCursor busy; });
    worker.join();
    EXPECT_EQ(shownPointer(), "normal");
}

// Work done before the program's event loop runs (the files named at launch) keeps the busy
// pointer until the events then waiting have been handled, and no longer: inside the loop that
// runs from then on, it goes.
TEST(BusyCursor, ThroughTheWaitingEventsEndsInsideTheEventLoopThatRunsAfterTheWork)
{
    BusyCursor::untilWaitingEventsAreHandled();
    EXPECT_EQ(shownPointer(), "busy");
    EXPECT_TRUE(waitUntil([] { return shownPointer() == "normal"; }));
}

// A question the work asks in a loop of its own shows the normal pointer; the busy one comes back
// once it is answered, and goes when the waiting events have been handled after it.
TEST(BusyCursor, ThroughTheWaitingEventsOutlastsAQuestionAskedInItsOwnLoop)
{
    std::vector<std::string> seen;
    BusyCursor::untilWaitingEventsAreHandled();
    QTimer::singleShot(0, [&seen] {
        {
            const BusyCursor::Pause question;
            QEventLoop dialog;
            QTimer::singleShot(0, &dialog, [&] { seen.push_back("asked: " + shownPointer()); });
            // Long enough for the guard's own event to come inside the question's loop.
            QTimer::singleShot(200, &dialog, &QEventLoop::quit);
            dialog.exec();
        }
        seen.push_back("answered: " + shownPointer());
    });
    EXPECT_TRUE(waitUntil([&] { return seen.size() == 2 && shownPointer() == "normal"; }));
    EXPECT_EQ(seen, (std::vector<std::string>{"asked: normal", "answered: busy"}));
}

TEST(QuestionsWithNormalPointer, EveryQuestionInTheMiddleOfBusyWorkIsAskedWithTheNormalPointer)
{
    PointerLog log;
    QuestionsWithNormalPointer questions(std::make_shared<PointerNotingQuestions>(log));
    {
        const BusyCursor busy;
        questions.runOpenPanel({});
        log.note("after");
        questions.runSavePanel({});
        questions.runAlert({});
        questions.runSVGSizeDialog({});
        log.note("after");
    }
    const std::vector<std::string> expected{"open panel: normal", "after: busy",    "save panel: normal",
                                            "alert: normal",      "SVG size: normal", "after: busy"};
    EXPECT_EQ(log.entries, expected);
    EXPECT_EQ(shownPointer(), "normal");
}

}
