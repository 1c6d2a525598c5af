#include "support/LargeImageAllocation.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

constexpr size_t hugePage = size_t(2) << 20;
// Below this an ordinary allocation is as quick, and rounding up would waste memory.
constexpr size_t threshold = size_t(8) << 20;
// Freed blocks kept for the next image of the same size, up to this much memory. Fresh memory
// is cleared and mapped by the kernel page by page on first touch; on a virtual machine that
// costs tens of milliseconds for one layer, and editing frees and takes layer-sized blocks
// all the time (a stroke's live image, a cached decode evicted).
constexpr size_t keptBytesLimit = size_t(192) << 20;
// Once no large image has been taken or freed for this long, no edit is under way: the kept
// blocks go back to the system, all but one, which the next stroke's start takes.
constexpr std::chrono::milliseconds quietBeforeReturning{1500};

struct Block {
    void* memory;
    size_t size;
};

class BlockPool {
public:
    // A kept block of the size, or null. Either way one block of that size is made ready in
    // the background for the next request, since the same sizes come back while editing.
    void* take(size_t size)
    {
        void* memory = nullptr;
        {
            std::lock_guard lock(mutex_);
            noteActivity();
            for (auto it = blocks_.rbegin(); it != blocks_.rend(); ++it) {
                if (it->size == size) {
                    memory = it->memory;
                    kept_ -= size;
                    blocks_.erase(std::next(it).base());
                    break;
                }
            }
            if (preparing_ || size > keptBytesLimit)
                return memory;
            for (const Block& block : blocks_) {
                if (block.size == size)
                    return memory;
            }
            preparing_ = true;
        }
        std::thread([this, size] {
            void* fresh = std::aligned_alloc(hugePage, size);
            if (fresh) {
#if defined(__linux__)
                madvise(fresh, size, MADV_HUGEPAGE);
#endif
                std::memset(fresh, 0, size); // the page faults happen here, not on the next image
                give(fresh, size);
            }
            std::lock_guard lock(mutex_);
            preparing_ = false;
        }).detach();
        return memory;
    }

    void give(void* memory, size_t size)
    {
        {
            std::lock_guard lock(mutex_);
            if (size <= keptBytesLimit) {
                noteActivity();
                // The oldest blocks make room: the newest are likeliest to fit the next image.
                while (kept_ + size > keptBytesLimit && !blocks_.empty()) {
                    std::free(blocks_.front().memory);
                    kept_ -= blocks_.front().size;
                    blocks_.erase(blocks_.begin());
                }
                blocks_.push_back(Block{memory, size});
                kept_ += size;
                return;
            }
        }
        std::free(memory);
    }

    size_t keptBytes()
    {
        std::lock_guard lock(mutex_);
        return kept_;
    }

private:
    // Called with the mutex held: pushes the moment of returning memory back, and starts the
    // thread that waits for it on first use.
    void noteActivity()
    {
        quietFrom_ = std::chrono::steady_clock::now() + quietBeforeReturning;
        if (!returning_) {
            returning_ = true;
            std::thread([this] { returnWhenQuiet(); }).detach();
        }
        returnNeeded_.notify_one();
    }

    void returnWhenQuiet()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            returnNeeded_.wait(lock, [this] { return blocks_.size() > 1; });
            // Every take or give moves the moment on and wakes this wait.
            while (std::chrono::steady_clock::now() < quietFrom_)
                returnNeeded_.wait_until(lock, quietFrom_);
            if (blocks_.size() <= 1)
                continue;
            // The newest block stays for the next stroke; the others are unmapped.
            std::vector<Block> returned(blocks_.begin(), blocks_.end() - 1);
            blocks_.erase(blocks_.begin(), blocks_.end() - 1);
            for (const Block& block : returned)
                kept_ -= block.size;
            lock.unlock();
            for (const Block& block : returned)
                std::free(block.memory);
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable returnNeeded_;
    std::vector<Block> blocks_;
    size_t kept_ = 0;
    bool preparing_ = false;
    bool returning_ = false;
    std::chrono::steady_clock::time_point quietFrom_;
};

BlockPool& pool()
{
    // Never destroyed: images may be released during static destruction.
    static BlockPool* instance = new BlockPool;
    return *instance;
}

struct Allocation {
    void* memory;
    size_t size;
};

void release(void* info)
{
    auto* allocation = static_cast<Allocation*>(info);
    pool().give(allocation->memory, allocation->size);
    delete allocation;
}

}

namespace LargeImageAllocation {

size_t keptBytes() { return pool().keptBytes(); }

QImage premultipliedImage(int width, int height)
{
    if (width <= 0 || height <= 0)
        return QImage();
    const size_t bytesPerLine = size_t(width) * 4;
    const size_t bytes = bytesPerLine * size_t(height);
#if defined(__linux__)
    if (bytes >= threshold) {
        const size_t rounded = (bytes + hugePage - 1) / hugePage * hugePage;
        void* memory = pool().take(rounded);
        if (!memory) {
            memory = std::aligned_alloc(hugePage, rounded);
            if (memory)
                madvise(memory, rounded, MADV_HUGEPAGE); // a hint: without it, plain pages
        }
        if (memory) {
            auto* allocation = new Allocation{memory, rounded};
            QImage image(static_cast<uchar*>(memory), width, height, qsizetype(bytesPerLine),
                         QImage::Format_ARGB32_Premultiplied, release, allocation);
            if (!image.isNull())
                return image;
            release(allocation);
        }
    }
#endif
    return QImage(width, height, QImage::Format_ARGB32_Premultiplied);
}

}
