#include "support/ParallelStrips.h"

#include "support/TestingHook.h"
#include "support/ThreadHandOver.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#if defined(Q_OS_LINUX)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <cerrno>
#endif

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>


namespace {

// Never destroyed with the static objects; its workers end with the application object
// instead, while Qt still runs, rather than stay parked through the exit handlers (a worker
// whose wait expires then would tear its thread down among them). Unless waitForItsWorkers is
// null: then they are left to the process's end.
QThreadPool* makePool(QtCleanUpFunction waitForItsWorkers)
{
    auto* created = new QThreadPool;
    created->setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
    created->setExpiryTimeout(60000);
    if (waitForItsWorkers)
        qAddPostRoutine(waitForItsWorkers);
    return created;
}

// Set once the program's process is to end without its exit handlers.
std::atomic<bool> workersLeftToTheEnd{false};

QThreadPool& pool();
QThreadPool& givingWayPool();
void waitForWorkers() { pool().waitForDone(); }
void waitForGivingWayWorkers() { givingWayPool().waitForDone(); }

// A private pool: long tasks on Qt's global pool must not starve the codec and the effects.
QThreadPool& pool()
{
    static QThreadPool* const p = makePool(workersLeftToTheEnd.load() ? nullptr : &waitForWorkers);
    return *p;
}

// The workers of the threads that give way, themselves giving way.
QThreadPool& givingWayPool()
{
    static QThreadPool* const p = makePool(workersLeftToTheEnd.load() ? nullptr : &waitForGivingWayWorkers);
    return *p;
}

// Whether this thread gives way to the others (lowerThisThread was called on it).
thread_local bool givingWay = false;

#if defined(Q_OS_LINUX)
int niceOf(id_t thread)
{
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, thread);
    return errno == 0 ? nice : 0;
}

// The program's own nice value, read before main as the main thread's: a thread that gives way
// runs at this plus ten, whatever it inherited from the thread that started it (a worker started
// by a thread that gives way starts at that thread's value already).
const int programNice = niceOf(0);
#endif

bool lowerPriority()
{
#if defined(Q_OS_LINUX)
    // Linux keeps a nice value per thread; raising it needs no privilege. Ten is what `nice`
    // gives: the thread still runs on any processor the rest leave idle.
    const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
    return ::setpriority(PRIO_PROCESS, thread, std::min(programNice + ParallelStrips::givingWayNice, 19)) == 0;
#else
    return false;
#endif
}

// Set by HelperLimit on its thread; below zero, no limit.
thread_local int helperLimit = -1;

// Set by StopWhen on its thread, and on a worker while it runs that thread's bands.
thread_local const std::atomic<bool>* stopOfThisThread = nullptr;

TestingHook<> beforeEachStoppableBand;

struct Job {
    explicit Job(int n, const std::function<void(int)>& w) : count(n), work(w) {}

    const int count;
    // Points at the caller's function, which lives until every index has finished; a worker
    // that starts later finds no index left and never touches it.
    const std::function<void(int)>& work;
    std::atomic<int> next{0};
    std::atomic<int> finished{0};
    std::atomic<bool> failed{false};
    std::mutex mutex;
    std::condition_variable allDone;

    void drain()
    {
        for (;;) {
            const int index = next.fetch_add(1, std::memory_order_relaxed);
            if (index >= count)
                return;
            try {
                work(index);
            } catch (...) {
                failed.store(true);
            }
            if (finished.fetch_add(1, std::memory_order_acq_rel) + 1 == count) {
                std::lock_guard lock(mutex);
                allDone.notify_all();
            }
        }
    }
};

}

namespace ParallelStrips {

int threadCount() { return pool().maxThreadCount() + 1; }

bool givesWay() { return givingWay; }

bool runsBelowTheProgram()
{
#if defined(Q_OS_LINUX)
    return givingWay || niceOf(static_cast<id_t>(::syscall(SYS_gettid))) > programNice;
#else
    return givingWay;
#endif
}

bool lowerThisThread()
{
    static thread_local const bool lowered = [] {
        givingWay = true;
        return lowerPriority();
    }();
    return lowered;
}

void leaveWorkersToTheProcessEnd()
{
    workersLeftToTheEnd.store(true);
    qRemovePostRoutine(&waitForWorkers);
    qRemovePostRoutine(&waitForGivingWayWorkers);
}

StopWhen::StopWhen(const std::atomic<bool>* stop) : previous_(stopOfThisThread) { stopOfThisThread = stop; }

StopWhen::~StopWhen() { stopOfThisThread = previous_; }

bool stopRequested() { return stopOfThisThread && stopOfThisThread->load(std::memory_order_relaxed); }

void setBeforeEachStoppableBandForTesting(std::function<void()> hook) { beforeEachStoppableBand.set(std::move(hook)); }

HelperLimit::HelperLimit(int helpers) : previous_(helperLimit) { helperLimit = std::max(0, helpers); }

HelperLimit::~HelperLimit() { helperLimit = previous_; }

bool run(int count, const std::function<void(int index)>& work)
{
    if (count <= 0)
        return true;
    auto job = std::make_shared<Job>(count, work);
    QThreadPool& workers = givingWay ? givingWayPool() : pool();
    int helpers = std::min(count - 1, workers.maxThreadCount());
    if (helperLimit >= 0)
        helpers = std::min(helpers, helperLimit);
    for (int i = 0; i < helpers; ++i) {
        workers.start(ThreadHandOver::markedTask([job, lower = givingWay, stop = stopOfThisThread] {
            if (lower)
                lowerThisThread();
            const StopWhen stopping(stop);
            job->drain();
        }));
    }
    job->drain();
    {
        std::unique_lock lock(job->mutex);
        job->allDone.wait(lock, [&] { return job->finished.load(std::memory_order_acquire) == count; });
    }
    return !job->failed.load();
}

void runBands(int count, int minimumPerBand, const std::function<void(int begin, int end)>& work)
{
    if (count <= 0)
        return;
    // Work that may be stopped takes bands a few times finer than the threads: the band under way
    // when the stop comes is what is left to wait for.
    const std::atomic<bool>* const stop = stopOfThisThread;
    const int mostBands = stop ? std::min(threadCount() * 4, 64) : std::min(threadCount(), 16);
    const int bands = std::clamp(count / std::max(1, minimumPerBand), 1, mostBands);
    const auto runBand = [&](int begin, int end) {
        if (stop)
            beforeEachStoppableBand();
        if (stop && stop->load(std::memory_order_relaxed))
            throw Stopped();
        work(begin, end);
    };
    if (bands == 1) {
        runBand(0, count);
        return;
    }
    std::exception_ptr failure;
    std::mutex failureLock;
    run(bands, [&](int band) {
        const int begin = int((long long)count * band / bands);
        const int end = int((long long)count * (band + 1) / bands);
        try {
            runBand(begin, end);
        } catch (...) {
            const std::lock_guard lock(failureLock);
            if (!failure)
                failure = std::current_exception();
        }
    });
    if (failure)
        std::rethrow_exception(failure);
}

}
