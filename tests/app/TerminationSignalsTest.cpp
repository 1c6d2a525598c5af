#include "app/TerminationSignals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

namespace {

std::atomic<int> quietHandlerCalls{0};
void quietHandler(int) { quietHandlerCalls.fetch_add(1); }

// A thread that raises SIGTERM at itself over and over, so the watcher's handler runs on it; it
// shares one CPU with a thread that only spins, so it is often preempted in the middle of the
// handler.
class SignallingThread {
public:
    SignallingThread()
    {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        sched_getaffinity(0, sizeof allowed, &allowed);
        int cpu = 0;
        while (cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &allowed))
            ++cpu;
        CPU_ZERO(&one_);
        CPU_SET(cpu, &one_);
        signaller_ = std::thread([this] {
            pthread_setaffinity_np(pthread_self(), sizeof one_, &one_);
            while (!stop_.load()) {
                ::raise(SIGTERM);
                loops_.fetch_add(1);
            }
        });
        spinner_ = std::thread([this] {
            pthread_setaffinity_np(pthread_self(), sizeof one_, &one_);
            while (!stop_.load()) {
            }
        });
    }
    ~SignallingThread()
    {
        stop_ = true;
        signaller_.join();
        spinner_.join();
    }

    // Returns once the thread has raised the signal `count` more times: a handler that was
    // running when this was called has finished.
    void waitForLoops(int count) const
    {
        const long start = loops_.load();
        while (loops_.load() < start + count)
            std::this_thread::yield();
    }

private:
    cpu_set_t one_;
    std::atomic<bool> stop_{false};
    std::atomic<long> loops_{0};
    std::thread signaller_;
    std::thread spinner_;
};

}

// The watcher going away while its handler runs on another thread: the handler never writes into
// a descriptor the watcher has closed, which by then may be another file's (here a pipe's that
// takes the freed numbers), and never into a socket whose other end is gone.
TEST(TerminationSignals, AHandlerRunningWhileTheWatcherGoesWritesNowhereElse)
{
    struct sigaction quiet = {};
    quiet.sa_handler = quietHandler;
    sigemptyset(&quiet.sa_mask);
    struct sigaction before = {};
    ASSERT_EQ(::sigaction(SIGTERM, &quiet, &before), 0);
    struct sigaction pipeBefore = {};
    struct sigaction countPipe = quiet;
    static std::atomic<int> brokenPipes{0};
    countPipe.sa_handler = [](int) { brokenPipes.fetch_add(1); };
    ASSERT_EQ(::sigaction(SIGPIPE, &countPipe, &pipeBefore), 0);

    int strayBytes = 0;
    {
        SignallingThread signalling;
        for (int round = 0; round < 3000 && strayBytes == 0 && brokenPipes.load() == 0; ++round) {
            auto watcher = std::make_unique<TerminationSignals>();
            signalling.waitForLoops(1);
            watcher.reset();
            int other[2];
            ASSERT_EQ(::pipe2(other, O_NONBLOCK | O_CLOEXEC), 0);
            signalling.waitForLoops(2);
            char byte;
            while (::read(other[0], &byte, 1) == 1)
                ++strayBytes;
            ::close(other[0]);
            ::close(other[1]);
        }
    }
    EXPECT_EQ(strayBytes, 0) << "a handler wrote into a file the watcher no longer owned";
    EXPECT_EQ(brokenPipes.load(), 0) << "a handler wrote into a socket whose reading end was closed";
    EXPECT_GT(quietHandlerCalls.load(), 0) << "the earlier handling came back";
    ::sigaction(SIGPIPE, &pipeBefore, nullptr);
    ::sigaction(SIGTERM, &before, nullptr);
}
