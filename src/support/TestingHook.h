#pragma once

#include <functional>
#include <mutex>
#include <utility>

// Something a test runs at one place of the program's work, to see the program's state there;
// empty, and doing nothing, in the program. A test may set it while another thread runs it.
template <typename... Args>
class TestingHook {
public:
    void set(std::function<void(Args...)> hook)
    {
        const std::lock_guard lock(mutex_);
        hook_ = std::move(hook);
    }

    void operator()(Args... args) const
    {
        std::function<void(Args...)> hook;
        {
            const std::lock_guard lock(mutex_);
            hook = hook_;
        }
        if (hook)
            hook(std::forward<Args>(args)...);
    }

private:
    mutable std::mutex mutex_;
    std::function<void(Args...)> hook_;
};
