#pragma once

#include "common/QtPoolThreads.h"
#include "support/ThreadHandOver.h"

#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>

// Holds the only thread Qt's global pool may use, until this goes or half a minute has passed: a
// fill Qt's painter hands to the pool meanwhile waits for the hold to time out, which timedOut()
// then tells.
class QtPoolHeld {
public:
    QtPoolHeld()
    {
        pool_->setMaxThreadCount(1);
        std::promise<void> started;
        std::function<void()> hold = [this, &started] {
            ThreadHandOver::takeOver(&handedOver_);
            started.set_value();
            if (released_.wait_for(std::chrono::seconds(30)) == std::future_status::timeout)
                timedOut_ = true;
            ThreadHandOver::handOver(&handedOver_);
        };
        ThreadHandOver::handOver(&handedOver_);
        pool_->start(std::move(hold));
        started.get_future().wait();
    }
    ~QtPoolHeld()
    {
        release_.set_value();
        // The hold's end, which waitForDone waits for, is ordered before the hold is taken apart.
        pool_->waitForDone();
        ThreadHandOver::takeOver(&handedOver_);
        pool_->setMaxThreadCount(threadsBefore_);
        // waitForDone ended the pool's threads.
        startQtPoolThreadsUnchecked();
    }
    QtPoolHeld(const QtPoolHeld&) = delete;
    QtPoolHeld& operator=(const QtPoolHeld&) = delete;

    bool timedOut() const { return timedOut_; }

private:
    // Marks the hold's start and end, which Qt's pool orders unseen by ThreadSanitizer: this hold's
    // own, so that no other hand-over to the pool is taken as ordered by them.
    const char handedOver_ = 0;
    QThreadPool* pool_ = QThreadPool::globalInstance();
    const int threadsBefore_ = pool_->maxThreadCount();
    std::promise<void> release_;
    std::shared_future<void> released_ = release_.get_future().share();
    std::atomic<bool> timedOut_{false};
};
