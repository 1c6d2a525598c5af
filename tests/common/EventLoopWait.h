#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFuture>

#include <optional>

// How long a test waits for something that is bound to happen: long enough for a sanitizer
// build on a machine running every test at once, and never spent when the condition holds.
inline constexpr int generousWaitMilliseconds = 30'000;

// Runs the event loop until the condition holds or the time is up; says whether it holds.
template <typename Condition>
bool waitUntil(Condition condition, int milliseconds = generousWaitMilliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Runs the event loop for a fixed time. Only for proving that something does not happen
// within that time (a late request, a second delivery): anything a test expects to happen is
// waited for with waitUntil.
inline void runEventsFor(int milliseconds)
{
    waitUntil([] { return false; }, milliseconds);
}

// The future's result once it has one, pumping the event loop meanwhile; nothing when it
// did not finish in time or ended without a result.
template <typename T>
std::optional<T> waitForFuture(QFuture<T> future, int milliseconds = generousWaitMilliseconds)
{
    if (!waitUntil([&] { return future.isFinished(); }, milliseconds))
        return std::nullopt;
    if (future.isCanceled() || future.resultCount() == 0)
        return std::nullopt;
    return future.result();
}
