#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <exception>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

// Runs work on a thread of its own, at this thread's priority, and answers what it returns (or
// throws). Meanwhile the program's main thread goes on handling its events but not the user's
// input, which waits until the work is done: a window repaints and answers the window system
// while a long command runs, and nothing the user does meets the command half done. Elsewhere
// (another thread, or no application object) the work simply runs here.
template <typename Work>
auto whileAnswering(Work&& work) -> std::invoke_result_t<Work&>
{
    using Result = std::invoke_result_t<Work&>;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return work();

    QEventLoop loop;
    std::optional<std::conditional_t<std::is_void_v<Result>, bool, Result>> result;
    std::exception_ptr failure;
    std::thread worker([&] {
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
        // Queued: handled once the loop runs, however soon the work ends. Named, so that Qt
        // makes the call's event itself: an event or slot object made here would be read on the
        // main thread (by the slot, or by the program's event filters) in an order only Qt's own
        // locks give, which ThreadSanitizer does not see.
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
    if constexpr (!std::is_void_v<Result>)
        return std::move(*result);
}
