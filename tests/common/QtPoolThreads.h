#pragma once

#include "support/ThreadHandOver.h"

#include <QThreadPool>

#include <condition_variable>
#include <memory>
#include <mutex>

#if defined(SABLECREST_MARKS_HAND_OVERS)
// ThreadSanitizer's own: from the first on, it takes no note of what this thread reads and writes
// (its locks and hand-overs still count), until the second; a thread must not end between them.
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();

// Leaves the thread it is made on unchecked for as long as the thread lasts.
struct QtPoolThreadUnchecked {
    QtPoolThreadUnchecked() { __tsan_ignore_thread_begin(); }
    ~QtPoolThreadUnchecked() { __tsan_ignore_thread_end(); }
};
#endif

// Under ThreadSanitizer: Qt's global pool runs the work Qt hands itself (the painter's fills, an
// image's conversion in parts) on memory Qt allocates and frees itself, ordered by Qt's own
// semaphores, which the sanitizer does not see, in functions that carry no names to suppress them
// by. Every thread of that pool is started here, kept, and left unchecked; the program's own
// threads, its own tasks among them (they run on a pool of the program's: BackgroundTasks), and
// what Qt does on them, are checked still. Called at the start of each test program
// (not by a run that only lists its tests), and again once something has ended the pool's threads
// (QThreadPool::waitForDone does). Nothing at all without the sanitizer.
inline void startQtPoolThreadsUnchecked()
{
#if defined(SABLECREST_MARKS_HAND_OVERS)
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setExpiryTimeout(-1);
    struct Count {
        std::mutex mutex;
        std::condition_variable changed;
        int started = 0;
        int finished = 0;
    };
    const auto count = std::make_shared<Count>();
    const int threads = pool->maxThreadCount();
    for (int i = 0; i < threads; ++i)
        pool->start(ThreadHandOver::markedTask([count, threads] {
            static thread_local const QtPoolThreadUnchecked unchecked;
            std::unique_lock lock(count->mutex);
            ++count->started;
            count->changed.notify_all();
            // Each task waits until every thread has one: none takes two, so each thread has one.
            count->changed.wait(lock, [&] { return count->started == threads; });
            ++count->finished;
            count->changed.notify_all();
        }));
    std::unique_lock lock(count->mutex);
    count->changed.wait(lock, [&] { return count->finished == threads; });
#endif
}
