#pragma once

#include <atomic>
#include <exception>
#include <functional>

// The program's one parallel-for. Runs work(0) … work(count - 1) on a private pool of
// worker threads, the calling thread included, and returns when every index has run. The
// caller always takes part, so a call finishes even when every worker is busy (or when work
// itself calls run again, or the caller is a pool thread).
// A throwing index counts as failed and run answers false; the other indexes still run.
// Work that writes a QImage reaches its rows through an ImageRows taken before the call.
namespace ParallelStrips {

bool run(int count, const std::function<void(int index)>& work);

// Splits [0, count) (rows or columns) into contiguous bands of at least minimumPerBand and runs
// work(begin, end) on each through run(); small counts run inline. An exception thrown by a
// band (out of memory) is rethrown here once every band has ended.
void runBands(int count, int minimumPerBand, const std::function<void(int begin, int end)>& work);

// Threads that run() may use at once, the caller included.
int threadCount();

// For work someone waits for that the program's end gives up (an effect): while one lives on a
// thread, runBands there, and on the workers its bands go to, ends before its next band once
// `stop` is set, throwing Stopped (the bands under way run to their end). Its bands are cut finer,
// so that the next one is never far off. A null `stop` ends no band.
class StopWhen {
public:
    explicit StopWhen(const std::atomic<bool>* stop);
    ~StopWhen();
    StopWhen(const StopWhen&) = delete;
    StopWhen& operator=(const StopWhen&) = delete;

private:
    const std::atomic<bool>* previous_;
};
// Thrown by runBands when a StopWhen asked its work to end.
struct Stopped : std::exception {
    const char* what() const noexcept override { return "stopped"; }
};
// Whether a StopWhen asks the work this thread runs to end.
bool stopRequested();
// For tests: runs before each band of the work a StopWhen covers, on the band's thread; an empty
// function removes it.
void setBeforeEachStoppableBandForTesting(std::function<void()> hook);

// For a thread whose work nobody waits for as it happens (compression in the background): from
// now on it, and the workers its run() hands work to, give way to the rest of the program's
// threads, the window's first. Those workers are a pool of their own, so the editor's parallel
// work never runs on them. Lasts as long as the thread (a thread's priority is not raised again
// without privileges). Answers whether the system lowered it. Its nice value becomes the
// program's plus givingWayNice, never more, however the thread was started.
bool lowerThisThread();
constexpr int givingWayNice = 10;
// Whether this thread gives way (lowerThisThread was called on it, or it is a worker of such a
// thread's runs).
bool givesWay();
// Whether this thread runs below the program's other threads: it gives way, or it was started by
// a thread that did (a thread starts at the nice value of the one that starts it) and so runs at a
// higher nice value than the program's, for good. A thread such a one starts runs there too.
bool runsBelowTheProgram();

// For a process that ends without its exit handlers (ProgramEnd), once no run() is under way on
// a thread of the program's own: the application object's end no longer waits for the workers
// (those of threads that give way may wait long for a processor on a busy machine, and each idle
// one is woken and joined in turn); the process's end stops them wherever they are.
void leaveWorkersToTheProcessEnd();

// While one lives, run() on its thread hands work to at most `helpers` workers: work in the
// background leaves the other processors to the editor's own parallel work.
class HelperLimit {
public:
    explicit HelperLimit(int helpers);
    ~HelperLimit();
    HelperLimit(const HelperLimit&) = delete;
    HelperLimit& operator=(const HelperLimit&) = delete;

private:
    int previous_;
};

}
