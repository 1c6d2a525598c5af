/*
 * Replaces the C allocation functions with versions that forward to glibc and keep a running total
 * of live heap bytes. A successful allocation adds to the total and may raise the peak, and a free
 * subtracts. resetPeak stores the current total as the baseline, so peakSinceReset can give the
 * extra bytes one operation needed.
 */
#include "AllocationTracker.h"

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

// glibc's own allocator entry points; the definitions below stand in front of them for the
// whole benchmark program.
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace {

std::atomic<std::size_t> inUse{0};
std::atomic<std::size_t> peak{0};
std::atomic<std::size_t> base{0};

// Sizes come from malloc_usable_size, so removed can later work out what to subtract from the
// pointer alone.
void added(void* p)
{
    if (!p)
        return;
    const std::size_t now = inUse.fetch_add(malloc_usable_size(p), std::memory_order_relaxed) + malloc_usable_size(p);
    std::size_t seen = peak.load(std::memory_order_relaxed);
    // A failed exchange reloads seen, so the loop ends once this thread stores its total or
    // another has stored one at least as high.
    while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
    }
}

void removed(void* p)
{
    if (p)
        inUse.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
}

}

extern "C" {

void* malloc(size_t size)
{
    void* p = __libc_malloc(size);
    added(p);
    return p;
}

void* calloc(size_t count, size_t size)
{
    void* p = __libc_calloc(count, size);
    added(p);
    return p;
}

void* realloc(void* old, size_t size)
{
    // Subtracted first, since the old block's size cannot be read once realloc has released it.
    removed(old);
    void* p = __libc_realloc(old, size);
    // A failed realloc keeps the old block.
    added(p ? p : (size ? old : nullptr));
    return p;
}

void free(void* p)
{
    removed(p);
    __libc_free(p);
}

void* memalign(size_t alignment, size_t size)
{
    void* p = __libc_memalign(alignment, size);
    added(p);
    return p;
}

void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }

int posix_memalign(void** out, size_t alignment, size_t size)
{
    void* p = memalign(alignment, size);
    if (!p)
        return ENOMEM;
    *out = p;
    return 0;
}

}

namespace AllocationTracker {

std::size_t bytesInUse() { return inUse.load(); }

void resetPeak()
{
    base = inUse.load();
    peak = base.load();
}

std::size_t peakSinceReset()
{
    const std::size_t p = peak.load();
    const std::size_t b = base.load();
    return p > b ? p - b : 0;
}

}
