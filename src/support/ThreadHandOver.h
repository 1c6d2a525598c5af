#pragma once

#include <functional>
#include <utility>

// Work that Qt hands from one thread to another (a task its thread pool starts) is ordered by
// Qt's own locks, which ThreadSanitizer does not see: Qt is not built with it. Unmarked, all the
// work reads of what the handing thread made looks like a race. The thread that hands the work
// over calls handOver(mark) once the work is made and before it is handed; the work calls
// takeOver(mark) before it reads anything of it. `mark` is the address of an object that stands
// for that hand-over alone (nothing is read from it) and lives until the work has taken it over:
// the work is taken as ordered after every hand-over ever marked with the same address, so a mark
// shared by other hand-overs would hide a race with their work. Nothing at all without the
// sanitizer.
//
// markedTask(work) makes a task for a pool that does both: its mark is the task itself, which the
// pool's thread knows without reading anything the handing thread wrote.

#if defined(__SANITIZE_THREAD__)
#define SABLECREST_MARKS_HAND_OVERS 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SABLECREST_MARKS_HAND_OVERS 1
#endif
#endif

#if defined(SABLECREST_MARKS_HAND_OVERS)
#include <sanitizer/tsan_interface.h>
#endif

namespace ThreadHandOver {

#if defined(SABLECREST_MARKS_HAND_OVERS)
inline void handOver(const void* mark) { __tsan_release(const_cast<void*>(mark)); }
inline void takeOver(const void* mark) { __tsan_acquire(const_cast<void*>(mark)); }

template <class Work>
class MarkedTask {
public:
    explicit MarkedTask(Work work) : work_(std::move(work)) {}
    // Not trivially copyable, and its copy may throw: std::function keeps it on the heap, where
    // moving the function (into the pool) leaves it, so its address is the same on both sides.
    MarkedTask(const MarkedTask& other) noexcept(false) : work_(other.work_) {}
    MarkedTask& operator=(const MarkedTask&) = delete;

    void operator()()
    {
        takeOver(this);
        work_();
    }

private:
    Work work_;
};

template <class Work>
std::function<void()> markedTask(Work work)
{
    std::function<void()> task = MarkedTask<Work>(std::move(work));
    handOver(task.template target<MarkedTask<Work>>());
    return task;
}
#else
inline void handOver(const void*) {}
inline void takeOver(const void*) {}

template <class Work>
std::function<void()> markedTask(Work work)
{
    return std::function<void()>(std::move(work));
}
#endif

}
