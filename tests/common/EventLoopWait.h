#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFuture>
#include <QTimer>

#include <optional>

// How long a test waits for something that is bound to happen: long enough for a sanitizer
// build on a machine running every test at once, and never spent when the condition holds.
inline constexpr int generousWaitMilliseconds = 30'000;

// Runs a running event loop, as the program's own runs from its start to its end, until the
// condition holds or the time is up; says whether it holds. The wait is a loop's exec, not events
// pumped from outside any loop: what the program does differently inside its loop (a deferred
// delete, work that notes the depth of loops it began in) happens here as it does there.
template <typename Condition>
bool waitUntil(Condition condition, int milliseconds = generousWaitMilliseconds)
{
    // The test's own steps run outside any loop, where the program's run inside its loop and return
    // to it: what they asked to be deleted later (a window a key closed) goes as it would then.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (condition())
        return true;
    const QDeadlineTimer deadline(milliseconds);
    QEventLoop loop;
    bool holds = false;
    QTimer check;
    check.setTimerType(Qt::PreciseTimer);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        holds = condition();
        if (holds || deadline.hasExpired())
            loop.quit();
    });
    check.start(1);
    loop.exec();
    return holds;
}

// Runs the event loop for a fixed time. Only for proving that something does not happen
// within that time (a late request, a second delivery): anything a test expects to happen is
// waited for with waitUntil.
inline void runEventsFor(int milliseconds)
{
    waitUntil([] { return false; }, milliseconds);
}

// Runs `steps` from inside a running event loop, as everything the program does runs inside the
// loop main runs (or a dialog's): what is put off "until the current event has been handled" is
// then put off for real, and a loop the code under test ends or waits in is a nested one.
template <typename Steps>
void runInsideEventLoop(Steps steps)
{
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        // Ended however the steps end, a failed assertion's early return included.
        struct Quit {
            QEventLoop& loop;
            ~Quit() { loop.quit(); }
        } const quit{loop};
        steps();
    });
    loop.exec();
}

// The future's result once it has one, the event loop running meanwhile; nothing when it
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
