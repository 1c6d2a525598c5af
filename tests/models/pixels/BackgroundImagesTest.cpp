#include "models/pixels/BackgroundImages.h"
#include "common/HeldGate.h"
#include "common/ThreadNice.h"
#include "support/ParallelStrips.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <new>
#include <thread>

namespace {

// A job that fails (memory for its image could not be had) ends alone: the program goes on, the
// job is gone, and the next thread that needs the image makes it, in the background or itself.
TEST(BackgroundImages, AJobThatThrowsLeavesItsImageToTheNextThreadThatNeedsIt)
{
    struct Case {
        const char* name;
        bool takenOver; // run by a thread that needs the image, not by the background thread
    };
    for (const Case& c : {Case{"in the background", false}, Case{"taken over", true}}) {
        SCOPED_TRACE(c.name);
        BackgroundImages background;
        const PngData png(QByteArray("png"));
        background.setPaused(c.takenOver);
        background.add(png, [](bool) { throw std::bad_alloc(); });
        if (c.takenOver) {
            EXPECT_TRUE(background.finish(png));
        } else {
            background.drain();
        }
        EXPECT_FALSE(background.has(png));

        std::atomic<int> made{0};
        background.add(png, [&](bool) { made += 1; });
        if (c.takenOver) {
            EXPECT_TRUE(background.finish(png));
        }
        background.drain();
        EXPECT_EQ(made, 1);
    }
}

#if defined(__linux__)
// The background thread gives way to the window's: its jobs run below the threads that add them.
// A job a thread takes over runs at that thread's own priority.
TEST(BackgroundImages, JobsInTheBackgroundRunBelowTheThreadsThatNeedThem)
{
    const int normal = niceOfThisThread();
    if (normal >= 19)
        GTEST_SKIP() << "the tests run at the lowest priority already";
    BackgroundImages background;
    std::atomic<int> inTheBackground{normal};
    background.add(PngData(QByteArray("first")), [&](bool) { inTheBackground = niceOfThisThread(); });
    background.drain();
    EXPECT_EQ(inTheBackground.load(), std::min(19, normal + ParallelStrips::givingWayNice));

    std::atomic<int> takenOver{-100};
    background.setPaused(true);
    const PngData png(QByteArray("second"));
    background.add(png, [&](bool) { takenOver = niceOfThisThread(); });
    EXPECT_TRUE(background.finish(png));
    EXPECT_EQ(takenOver.load(), normal);
}
#endif

// While a thread runs a job it took over, the job is under way: nobody makes the image again.
TEST(BackgroundImages, AJobTakenOverIsUnderWayUntilItEnds)
{
    BackgroundImages background;
    background.setPaused(true);
    const PngData png(QByteArray("png"));
    std::atomic<int> made{0};
    std::promise<void> begun;
    std::promise<void> mayEnd;
    std::shared_future<void> ending = mayEnd.get_future().share();
    background.add(png, [&](bool waitedFor) {
        EXPECT_TRUE(waitedFor);
        made += 1;
        begun.set_value();
        ending.wait();
    });
    std::thread taker([&] { EXPECT_TRUE(background.finish(png)); });
    begun.get_future().wait();

    EXPECT_TRUE(background.has(png));
    // Another thread that needs the image now finds the job; it queues no second one.
    background.add(png, [&](bool) { made += 1; });
    background.setPaused(false);
    mayEnd.set_value();
    taker.join();
    background.drain();
    EXPECT_EQ(made, 1);
    EXPECT_FALSE(background.has(png));
}

// The background thread gives way to the others, so nothing a thread needs waits for it: a thread
// that needs an image whose job the background has begun runs the job as well, at its own
// priority, and a cancel asks the job to stop without waiting for it.
TEST(BackgroundImages, NoThreadWaitsForAJobTheBackgroundRuns)
{
    BackgroundImages background;
    const PngData png(QByteArray("png"));
    std::promise<void> begun;
    HeldGate mayEnd;
    std::atomic<bool> stopSeen{false};
    std::atomic<int> runsWaitedFor{0};
    background.add(png, [&](bool waitedFor) {
        if (waitedFor) {
            ++runsWaitedFor;
            return;
        }
        begun.set_value();
        mayEnd.wait();
        stopSeen = BackgroundImages::stopRequested();
    });
    begun.get_future().wait();

    EXPECT_TRUE(background.finish(png));
    EXPECT_EQ(runsWaitedFor, 1) << "run here, beside the background";
    background.cancel();
    EXPECT_FALSE(mayEnd.timedOut()) << "a thread waited for the background's job";
    mayEnd.open();
    background.drain();
    EXPECT_TRUE(stopSeen) << "the job under way was asked to stop";

    // A job after the cancel is not asked to stop.
    std::atomic<bool> laterStopSeen{true};
    background.add(PngData(QByteArray("later")), [&](bool) { laterStopSeen = BackgroundImages::stopRequested(); });
    background.drain();
    EXPECT_FALSE(laterStopSeen);
}

// When the background's owner ends (the program quits), the job it was running is let go of on
// the thread ending it, which runs at its own priority, not on the background thread, which gives
// way: what the job holds (a layer's images) would keep the quit waiting for that thread.
TEST(BackgroundImages, TheJobUnderWayIsLetGoOfByTheThreadEndingIt)
{
    struct Held {
        std::atomic<bool> gone{false};
        std::thread::id goneOn;
    } held;
    struct Image {
        explicit Image(Held& h) : held(h) {}
        Image(const Image&) = delete;
        Image& operator=(const Image&) = delete;
        ~Image()
        {
            held.goneOn = std::this_thread::get_id();
            held.gone = true;
        }
        Held& held;
    };
    std::promise<void> begun;
    {
        BackgroundImages background;
        // The one instance the job holds, inside its function.
        auto image = std::make_shared<Image>(held);
        background.add(PngData(QByteArray("png")), [image, &begun](bool) {
            begun.set_value();
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!BackgroundImages::stopRequested() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
        });
        image.reset();
        begun.get_future().wait();
        EXPECT_FALSE(held.gone);
    }
    ASSERT_TRUE(held.gone);
    EXPECT_EQ(held.goneOn, std::this_thread::get_id());
}

}
