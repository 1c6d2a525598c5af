#include "models/pixels/BackgroundImages.h"
#include "common/ThreadNice.h"

#include <gtest/gtest.h>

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
    EXPECT_GT(inTheBackground.load(), normal);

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

// drain runs every retry due later at once, even one scheduled after it began by work that was
// under way then (a job or a retry that met a shortage, say), and waits for what that queues. A
// retry that keeps scheduling itself runs once per drain: drain does not wait on it forever.
TEST(BackgroundImages, DrainRunsTheRetriesOfWorkUnderWayWhenItBegan)
{
    using namespace std::chrono_literals;
    const PngData png(QByteArray("png"));
    struct Case {
        const char* name;
        // Starts work on `background` that, once `mayEnd` is set, schedules or queues what sets
        // `done`; `begun` is set once the work is under way.
        std::function<void(BackgroundImages&, std::promise<void>& begun, std::shared_future<void> mayEnd,
                           std::atomic<bool>& done)>
            start;
    };
    const Case cases[] = {
        {"a job under way schedules a retry",
         [&](BackgroundImages& background, std::promise<void>& begun, std::shared_future<void> mayEnd,
             std::atomic<bool>& done) {
             background.add(png, [&background, &begun, mayEnd, &done](bool) {
                 begun.set_value();
                 mayEnd.wait();
                 background.retryLater(1h, [&done] { done = true; });
             });
         }},
        {"a retry under way queues a job",
         [&](BackgroundImages& background, std::promise<void>& begun, std::shared_future<void> mayEnd,
             std::atomic<bool>& done) {
             background.retryLater(0ms, [&background, &begun, mayEnd, &done, png] {
                 begun.set_value();
                 mayEnd.wait();
                 background.add(png, [&done](bool) {
                     std::this_thread::sleep_for(20ms); // long enough to be missed by a drain that did not wait
                     done = true;
                 });
             });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BackgroundImages background;
        std::promise<void> begun;
        std::promise<void> mayEnd;
        std::atomic<bool> done{false};
        c.start(background, begun, mayEnd.get_future().share(), done);
        begun.get_future().wait();
        std::thread drainer([&] { background.drain(); });
        std::this_thread::sleep_for(50ms); // the drain begins while the work is under way
        mayEnd.set_value();
        drainer.join();
        EXPECT_TRUE(done);
    }

    BackgroundImages background;
    std::atomic<int> runs{0};
    std::function<void()> again = [&] {
        runs += 1;
        background.retryLater(1h, again);
    };
    background.retryLater(1h, again);
    background.drain();
    EXPECT_EQ(runs, 1);
    background.drain();
    EXPECT_EQ(runs, 2);
}

}
