#include "support/WhileAnswering.h"

#include "common/HeldGate.h"

#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <thread>
#include <vector>

namespace {

// Waits until the flag is set, or 30 seconds have passed; answers whether it was set.
bool waitFor(const std::atomic<bool>& flag)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!flag && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    return flag;
}

}

// While the work runs, the main thread handles its events (here a timer the work waits for: it
// would never end otherwise); then what the work answered, or threw, comes back to the caller.
TEST(WhileAnswering, TheMainThreadHandlesItsEventsWhileTheWorkRuns)
{
    std::atomic<bool> handled{false};
    QTimer::singleShot(0, [&] { handled = true; });
    const std::thread::id caller = std::this_thread::get_id();
    std::thread::id ranOn;
    const std::optional<int> answer = whileAnswering([&] {
        ranOn = std::this_thread::get_id();
        return waitFor(handled) ? 42 : 0;
    });
    EXPECT_EQ(answer, 42) << "the timer was not handled while the work ran";
    EXPECT_NE(ranOn, caller);

    EXPECT_THROW(whileAnswering([]() -> int { throw std::bad_alloc(); }), std::bad_alloc);
}

// Off the main thread there is no event loop to keep answering: the work runs in place.
TEST(WhileAnswering, OffTheMainThreadTheWorkRunsInPlace)
{
    std::thread::id caller, ranOn;
    std::thread([&] {
        caller = std::this_thread::get_id();
        EXPECT_TRUE(whileAnswering([&] { ranOn = std::this_thread::get_id(); }));
    }).join();
    EXPECT_EQ(ranOn, caller);
}

// What would change a project while the work runs waits at the gate and is delivered after the
// event that ran the work, in the order it came; a delivery whose object has gone is dropped.
TEST(WhileAnswering, DeliveriesMadeWhileTheWorkRunsWaitForItInOrder)
{
    std::vector<int> delivered;
    auto kept = std::make_unique<QObject>();
    auto gone = std::make_unique<QObject>();
    std::atomic<bool> handed{false};
    int waitingAtTheEnd = 0;
    QTimer::singleShot(0, [&] {
        ProjectChangeGate::deliver(kept.get(), [&] { delivered.push_back(1); });
        ProjectChangeGate::deliver(gone.get(), [&] { delivered.push_back(2); });
        ProjectChangeGate::deliverLater(kept.get(), [&] { delivered.push_back(3); });
        gone.reset();
        // After the later delivery's own event.
        QTimer::singleShot(0, [&] {
            waitingAtTheEnd = ProjectChangeGate::waitingCount();
            handed = true;
        });
    });
    ASSERT_TRUE(whileAnswering([&] { waitFor(handed); }));
    EXPECT_EQ(waitingAtTheEnd, 3);
    EXPECT_TRUE(delivered.empty()) << "nothing is delivered while the work runs, nor in its own event";
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered, (std::vector<int>{1, 3}));
    EXPECT_EQ(ProjectChangeGate::waitingCount(), 0);

    // With the gate open and nothing waiting, a delivery is made at once.
    ProjectChangeGate::deliver(kept.get(), [&] { delivered.push_back(4); });
    EXPECT_EQ(delivered, (std::vector<int>{1, 3, 4}));
}

// A modal window shown while the work runs (a question asked by something that got past the gate)
// would run a loop of its own that takes the input held since the work began: it is shown once
// the work has ended, the timers going on meanwhile.
TEST(WhileAnswering, AModalWindowShownWhileTheWorkRunsShowsOnceItHasEnded)
{
    HeldGate work;
    std::atomic<bool> workEnded{false};
    bool underWayAtShow = true;
    bool shownInTime = false;
    QWindow question;
    question.setModality(Qt::ApplicationModal);
    question.resize(40, 30);
    struct ShowWatch : QObject {
        std::function<void()> shown;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Show)
                shown();
            return false;
        }
    } watch;
    watch.shown = [&] { underWayAtShow = WhileAnsweringRun::workUnderWay(); };
    question.installEventFilter(&watch);
    QTimer::singleShot(0, [&] {
        // Opens the work from the next event: a loop that waits for it must still run timers.
        QTimer::singleShot(0, [&] { work.open(); });
        question.show();
        shownInTime = !work.timedOut();
    });
    ASSERT_TRUE(whileAnswering([&] {
        work.wait();
        workEnded = true;
    }));
    EXPECT_TRUE(shownInTime) << "the timers stopped while the question waited";
    EXPECT_FALSE(underWayAtShow) << "the question showed while the work ran";
    EXPECT_TRUE(question.isVisible());
    question.hide();
}
