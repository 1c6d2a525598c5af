#include "models/pixels/BackgroundImages.h"

#include <gtest/gtest.h>

#include <atomic>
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

}
