#pragma once

#include <atomic>
#include <chrono>
#include <thread>

// Where a thread of the code under test waits until the test opens it: long enough past any wait
// of a thread that should not wait for it, which then shows (timedOut) instead of hanging the test.
class HeldGate {
public:
    // Waits until the gate is open, or the deadline has passed (noted).
    void wait()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!open_) {
            if (std::chrono::steady_clock::now() > deadline) {
                timedOut_ = true;
                return;
            }
            std::this_thread::yield();
        }
    }
    void open() { open_ = true; }
    bool isOpen() const { return open_; }
    bool timedOut() const { return timedOut_; }

private:
    std::atomic<bool> open_{false};
    std::atomic<bool> timedOut_{false};
};
