#include "support/ParallelStrips.h"

#include <gtest/gtest.h>

#include <atomic>

// Work under a StopWhen stops before its next band once asked, on the workers as well as on
// its own thread: only the bands already under way when the stop came run to their end.
TEST(ParallelStrips, WorkThatMayBeStoppedEndsBeforeItsNextBand)
{
    std::atomic<bool> stop{false};
    std::atomic<int> begun{0};
    std::atomic<int> nestedBands{0};
    std::atomic<bool> nestedStopped{false};
    bool stopped = false;
    {
        const ParallelStrips::StopWhen stopping(&stop);
        try {
            ParallelStrips::runBands(4096, 1, [&](int, int) {
                if (begun.fetch_add(1) != 2)
                    return;
                stop = true;
                // Work this band hands on, on whichever thread it runs, stops too.
                try {
                    ParallelStrips::runBands(64, 1, [&](int, int) { nestedBands.fetch_add(1); });
                } catch (const ParallelStrips::Stopped&) {
                    nestedStopped = true;
                }
            });
        } catch (const ParallelStrips::Stopped&) {
            stopped = true;
        }
    }
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(nestedStopped);
    EXPECT_EQ(nestedBands.load(), 0);
    // Its bands are at least four to a thread; besides the three before the stop, at most one on
    // each other thread had begun.
    EXPECT_LE(begun.load(), ParallelStrips::threadCount() + 2);
    EXPECT_FALSE(ParallelStrips::stopRequested()) << "the stop lasts only as long as its StopWhen";
}
