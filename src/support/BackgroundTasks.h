#pragma once

#include <QCoreApplication>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QPromise>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

// The program's own threads for single tasks that run beside the thread that starts them (a
// dropped image's load, a feedback attachment's, the preparation of a saved state's comparison, the
// reading of an image service's answer). Qt's global pool is left to Qt's own work (the painter's
// fills, an image's conversion in parts), which then neither waits behind the program's tasks nor
// holds them up.
//
// What a task gives back reaches the application's thread through a lock of the program's own
// and a call Qt makes by name, with nothing of the task's in it: a thread sanitizer sees each
// step, from the thread that starts a task to the task (ThreadHandOver) and from the task to the
// thread that takes its result, as ordered.
//
// The application object's end waits for the tasks under way, unless the process is to end
// without its exit handlers (leaveToTheProcessEnd). From that end on, what a task gives back is
// kept and never delivered.
namespace BackgroundTasks {

// Runs work on one of the pool's threads and returns at once. Any thread.
void start(std::function<void()> work);

// Runs `delivery` on the application's thread, later, in an event of its own, in the order the
// deliveries came. Any thread. Never once the application object has begun to end.
void deliverToTheApplicationThread(std::function<void()> delivery);

namespace detail {
// What a task's work came to: its result, or what it threw.
template <typename Result>
struct Outcome {
    std::optional<Result> result;
    std::exception_ptr failure;

    template <typename Work>
    void take(Work& work)
    {
        try {
            result.emplace(work());
        } catch (...) {
            failure = std::current_exception();
        }
    }
    void fulfil(QPromise<Result>& promise)
    {
        if (failure)
            promise.setException(failure);
        else
            promise.addResult(std::move(*result));
        promise.finish();
    }
};
}

// Runs work on one of the pool's threads and hands what it returns to `then`, on the application's
// thread, unless `context` is gone by then. Work that throws hands nothing back. Called on the
// application's thread; without an application object, both run here before this returns.
template <typename Work, typename Then>
void run(QObject* context, Work work, Then then)
{
    using Outcome = detail::Outcome<std::invoke_result_t<Work&>>;
    if (!QCoreApplication::instance()) {
        Outcome outcome;
        outcome.take(work);
        if (outcome.result)
            then(std::move(*outcome.result));
        return;
    }
    start([context = QPointer<QObject>(context), work = std::move(work), then = std::move(then)]() mutable {
        Outcome outcome;
        outcome.take(work);
        if (!outcome.result)
            return;
        deliverToTheApplicationThread(
            [context = std::move(context), then = std::move(then), result = std::move(*outcome.result)]() mutable {
                if (context)
                    then(std::move(result));
            });
    });
}

// What work returns (or throws), as a future that ends on the application's thread. Any thread;
// without an application object, work runs here before this returns.
template <typename Work>
QFuture<std::invoke_result_t<Work&>> future(Work work)
{
    using Result = std::invoke_result_t<Work&>;
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> answer = promise->future();
    promise->start();
    if (!QCoreApplication::instance()) {
        detail::Outcome<Result> outcome;
        outcome.take(work);
        outcome.fulfil(*promise);
        return answer;
    }
    start([promise = std::move(promise), work = std::move(work)]() mutable {
        detail::Outcome<Result> outcome;
        outcome.take(work);
        deliverToTheApplicationThread(
            [promise = std::move(promise), outcome = std::move(outcome)]() mutable { outcome.fulfil(*promise); });
    });
    return answer;
}

// For a process that ends without its exit handlers (ProgramEnd): the application object's end no
// longer waits for the tasks under way (a large image's load); the process's end stops them
// wherever they are.
void leaveToTheProcessEnd();

}
