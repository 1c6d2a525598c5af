#include "support/WhileAnswering.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <thread>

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
    const int answer = whileAnswering([&] {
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
        whileAnswering([&] { ranOn = std::this_thread::get_id(); });
    }).join();
    EXPECT_EQ(ranOn, caller);
}
