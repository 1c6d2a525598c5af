#include "models/pixels/PixelCachePartLock.h"

#include <QtGlobal>

namespace {

thread_local int heldOnThisThread = 0;
std::atomic<int> nestingCount{0};

// Runs before the lock is taken: a nesting that would deadlock is reported before it waits.
std::mutex& checked(std::mutex& mutex)
{
    if (heldOnThisThread > 0 && nestingCount.fetch_add(1, std::memory_order_relaxed) == 0)
        qWarning("PixelCache: a part's lock was taken while another part's was held");
    return mutex;
}

}

PixelCachePartLock::PixelCachePartLock(std::mutex& mutex) : lock_(checked(mutex)) { heldOnThisThread += 1; }

PixelCachePartLock::~PixelCachePartLock() { heldOnThisThread -= 1; }

int PixelCachePartLock::nestings() { return nestingCount.load(std::memory_order_relaxed); }
