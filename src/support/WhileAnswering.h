#pragma once

#include "support/ParallelStrips.h"
#include "support/ProjectChangeGate.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QThread>

#include <atomic>
#include <exception>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

// One run of whileAnswering, on the main thread: what stands still while its work runs, and the
// wait for it.
class WhileAnsweringRun : public QObject {
    Q_OBJECT

public:
    WhileAnsweringRun();
    ~WhileAnsweringRun() override;
    WhileAnsweringRun(const WhileAnsweringRun&) = delete;
    WhileAnsweringRun& operator=(const WhileAnsweringRun&) = delete;

    // What the work's bands look at (ParallelStrips::StopWhen): set once the program ends first.
    const std::atomic<bool>* stop() const { return &stop_; }
    // Handles the main thread's events but not the user's input until the work has ended: true
    // then. False when the program ended first (its event loops were told to end): the work is
    // told to stop at its next band, and the window goes on answering until it has.
    bool answerUntilTheWorkEnds();
    // Whether the work of a run is under way now.
    static bool workUnderWay();

public slots:
    // Called by name from the work's thread, queued, once the work has ended.
    void workEnded();

private:
    ProjectChangeGate::Hold hold_;
    QEventLoop loop_;
    std::atomic<bool> stop_{false};
    bool ended_ = false;
};

// What whileAnswering answers: the work's result, or nothing when the program ended before the
// work did; for work without a result, whether it ran to its end.
template <typename Result>
struct WhileAnsweringOutcome {
    using Type = std::optional<Result>;
};
template <>
struct WhileAnsweringOutcome<void> {
    using Type = bool;
};

// Runs work on a thread of its own, at this thread's priority, and answers what it returns (or
// throws). Meanwhile the program's main thread goes on handling its events but not the user's
// input, which waits in the window system until the work is done: a window repaints while a
// long command runs, and nothing the user does meets the command half done. Nor does anything
// else change a project meanwhile (ProjectChangeGate); a close the window system asks for, and
// any dialog opened meanwhile, waits for the work too, so that no dialog's loop takes the input
// held since it began. When the program ends first, the work stops at its next band
// (ParallelStrips::StopWhen), the window answering until it has, and nothing comes back.
// Elsewhere (another thread, or no application object) the work simply runs here.
template <typename Work>
auto whileAnswering(Work&& work) -> typename WhileAnsweringOutcome<std::invoke_result_t<Work&>>::Type
{
    using Result = std::invoke_result_t<Work&>;
    using Outcome = typename WhileAnsweringOutcome<Result>::Type;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        if constexpr (std::is_void_v<Result>) {
            work();
            return true;
        } else {
            return Outcome(work());
        }
    }

    WhileAnsweringRun run;
    std::optional<std::conditional_t<std::is_void_v<Result>, bool, Result>> result;
    std::exception_ptr failure;
    std::thread worker([&] {
        {
            const ParallelStrips::StopWhen stopping(run.stop());
            try {
                if constexpr (std::is_void_v<Result>) {
                    work();
                    result.emplace(true);
                } else {
                    result.emplace(work());
                }
            } catch (...) {
                failure = std::current_exception();
            }
        }
        // Queued: handled once the loop runs, however soon the work ends. Named, so that Qt
        // makes the call's event itself: an event or slot object made here would be read on the
        // main thread (by the slot, or by the program's event filters) in an order only Qt's own
        // locks give, which ThreadSanitizer does not see.
        QMetaObject::invokeMethod(&run, "workEnded", Qt::QueuedConnection);
    });
    const bool ended = run.answerUntilTheWorkEnds();
    worker.join();
    if (!ended)
        return Outcome{};
    if (failure)
        std::rethrow_exception(failure);
    if constexpr (std::is_void_v<Result>)
        return true;
    else
        return Outcome(std::move(*result));
}
