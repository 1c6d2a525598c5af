#include "support/LargeImageAllocation.h"

#include "support/LargeBlockPool.h"
#include "support/MachineMemory.h"
#include "support/MemoryShortage.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>

#if defined(__linux__)
#include <sys/mman.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

constexpr size_t hugePage = size_t(2) << 20;
// From one huge page up. Below it rounding up would waste memory; above it an ordinary
// allocation faults in hundreds of pages, each tens of microseconds on a virtual machine (a
// 3 MB level of a 48-megapixel photo copied on every stroke took 12 ms that way).
constexpr size_t threshold = hugePage;
// Freed blocks kept for the next image of the same size, up to this much memory, or room for two
// of the largest images asked for, which an edit of a big photo takes and gives back, up to an
// eighth of the machine's memory.
constexpr size_t keptBytesLimit = size_t(192) << 20;
// Once no large image has been taken or freed for this long, no edit is under way.
constexpr std::chrono::milliseconds quietBeforeReturning{1500};

LargeBlockPool& pool()
{
    // Never destroyed: images may be released during static destruction.
    static LargeBlockPool* instance = [] {
        const std::optional<MachineMemory::Figures> memory = MachineMemory::now();
        const size_t ceiling = memory ? size_t(memory->physical / 8) : keptBytesLimit;
        return new LargeBlockPool(keptBytesLimit, quietBeforeReturning, ceiling);
    }();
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

#if defined(__linux__)
void unmap(void* info)
{
    auto* mapping = static_cast<Allocation*>(info);
    munmap(mapping->memory, mapping->size);
    delete mapping;
}
#endif

}

namespace LargeImageAllocation {

size_t keptBytes() { return pool().keptBytes(); }

void returnKeptMemory()
{
    pool().returnAll();
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

namespace {

// An image over a block of the pool's, given back to it when the image goes; null (and the
// block given back) when the image cannot be made.
QImage overBlock(void* memory, size_t rounded, int width, int height)
{
    auto* allocation = new Allocation{memory, rounded};
    QImage image(static_cast<uchar*>(memory), width, height, qsizetype(size_t(width) * 4),
                 QImage::Format_ARGB32_Premultiplied, release, allocation);
    if (image.isNull())
        release(allocation);
    return image;
}

size_t roundedToHugePages(size_t bytes) { return (bytes + hugePage - 1) / hugePage * hugePage; }

std::atomic<size_t> freshTaken{0};

}

ReadyMemory::ReadyMemory(const std::vector<QSize>& sizes)
{
    pool().hold();
    makeReady(sizes);
}

ReadyMemory::~ReadyMemory() { pool().release(); }

void makeReady(const std::vector<QSize>& sizes)
{
    std::vector<size_t> blocks;
    for (const QSize size : sizes) {
        if (size.isEmpty())
            continue;
        const size_t bytes = size_t(size.width()) * 4 * size_t(size.height());
        if (bytes >= threshold)
            blocks.push_back(roundedToHugePages(bytes));
    }
#if defined(__linux__)
    if (!blocks.empty() && !MemoryShortage::isSimulated())
        pool().makeReady(blocks);
#endif
}

size_t freshBytes() { return freshTaken.load(std::memory_order_relaxed); }

void waitForReadyMemory() { pool().waitForPreparation(); }

QImage keptImage(int width, int height)
{
    if (width <= 0 || height <= 0 || MemoryShortage::isSimulated())
        return QImage();
#if defined(__linux__)
    const size_t bytes = size_t(width) * 4 * size_t(height);
    if (bytes >= threshold) {
        const size_t rounded = roundedToHugePages(bytes);
        if (void* memory = pool().takeKept(rounded))
            return overBlock(memory, rounded, width, height);
    }
#endif
    return QImage();
}

QImage premultipliedImage(int width, int height)
{
    if (width <= 0 || height <= 0 || MemoryShortage::isSimulated())
        return QImage();
    const size_t bytesPerLine = size_t(width) * 4;
    const size_t bytes = bytesPerLine * size_t(height);
#if defined(__linux__)
    if (bytes >= threshold) {
        const size_t rounded = roundedToHugePages(bytes);
        void* memory = pool().take(rounded);
        if (!memory) {
            freshTaken.fetch_add(rounded, std::memory_order_relaxed);
            memory = std::aligned_alloc(hugePage, rounded);
            if (memory)
                madvise(memory, rounded, MADV_HUGEPAGE); // a hint: without it, plain pages
        }
        if (memory) {
            if (QImage image = overBlock(memory, rounded, width, height); !image.isNull())
                return image;
        }
    }
#endif
    return QImage(width, height, QImage::Format_ARGB32_Premultiplied);
}

QImage sparseImage(int width, int height)
{
    if (width <= 0 || height <= 0 || MemoryShortage::isSimulated())
        return QImage();
    const size_t bytesPerLine = size_t(width) * 4;
    const size_t bytes = bytesPerLine * size_t(height);
#if defined(__linux__)
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (memory == MAP_FAILED)
        return QImage();
    // A touch maps one small page, not a huge one that would take 2 MB for a few rows.
    madvise(memory, bytes, MADV_NOHUGEPAGE);
    auto* mapping = new Allocation{memory, bytes};
    QImage image(static_cast<uchar*>(memory), width, height, qsizetype(bytesPerLine),
                 QImage::Format_ARGB32_Premultiplied, unmap, mapping);
    if (image.isNull())
        unmap(mapping);
    return image;
#else
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
#endif
}

}
