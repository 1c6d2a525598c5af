#pragma once

#include <QThreadPool>

#include <atomic>
#include <chrono>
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
        pool_->start([this, &started] {
            started.set_value();
            if (released_.wait_for(std::chrono::seconds(30)) == std::future_status::timeout)
                timedOut_ = true;
        });
        started.get_future().wait();
    }
    ~QtPoolHeld()
    {
        release_.set_value();
        pool_->waitForDone();
        pool_->setMaxThreadCount(threadsBefore_);
    }
    QtPoolHeld(const QtPoolHeld&) = delete;
    QtPoolHeld& operator=(const QtPoolHeld&) = delete;

    bool timedOut() const { return timedOut_; }

private:
    QThreadPool* pool_ = QThreadPool::globalInstance();
    const int threadsBefore_ = pool_->maxThreadCount();
    std::promise<void> release_;
    std::shared_future<void> released_ = release_.get_future().share();
    std::atomic<bool> timedOut_{false};
};
