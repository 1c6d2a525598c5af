#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

// Holds a writer's writes open (as its before-write hook) until released, or until five seconds
// have passed, so that a writer that runs on the caller's thread, or a caller that waits for
// the write, fails the test instead of hanging it.
class WriteGate {
public:
    std::function<void()> hook()
    {
        return [this] {
            std::unique_lock lock(mutex_);
            ++entered_;
            changed_.notify_all();
            changed_.wait_for(lock, std::chrono::seconds(5), [this] { return released_; });
            ++left_;
        };
    }
    bool waitUntilEntered(int count)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return entered_ >= count; });
    }
    int entered()
    {
        std::lock_guard lock(mutex_);
        return entered_;
    }
    // Writes that went on, released or not.
    int left()
    {
        std::lock_guard lock(mutex_);
        return left_;
    }
    void release()
    {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int entered_ = 0;
    int left_ = 0;
    bool released_ = false;
};
