#pragma once

#include <mutex>

// The lock of one part of PixelCache (its decoded images, its reduced copies, its mask outlines).
// The cache's one lock order: no part's lock is taken while another part's is held on the same
// thread, so no two threads can wait for each other's part. A part never calls into another
// with its lock held, and what a part asks with its lock held (its budget) takes no part's
// lock: the other parts' byte counts are atomics, and the machine's figures are behind
// MachineBudget's lock, which is innermost and takes nothing.
//
// Each lock checks the order as it is taken; a nesting is counted and reported, not fatal, as
// it is a deadlock only once some other thread takes the two the other way round.
class PixelCachePartLock {
public:
    explicit PixelCachePartLock(std::mutex& mutex);
    ~PixelCachePartLock();
    PixelCachePartLock(const PixelCachePartLock&) = delete;
    PixelCachePartLock& operator=(const PixelCachePartLock&) = delete;

    // Times a part's lock was taken with another part's held, in this process.
    static int nestings();

private:
    std::lock_guard<std::mutex> lock_;
};
