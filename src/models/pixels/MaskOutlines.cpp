/*
 * Keeps traced outlines in a list ordered by last use, searched linearly by mask identity. A hit
 * moves its entry to the front, and adding one clears lapsed entries before trimming from the
 * back.
 */
#include "models/pixels/MaskOutlines.h"

#include "models/pixels/PixelCachePartLock.h"

#include <algorithm>

// At least 1, so the trimming in keep cannot drop the entry it has just added.
MaskOutlines::MaskOutlines(int capacity) : capacity_(std::max(1, capacity)) {}

MaskOutlines::Outline MaskOutlines::find(const PngData& mask)
{
    if (mask.isEmpty())
        return nullptr;
    const PixelCachePartLock lock(mutex_);
    const auto found = std::find_if(entries_.begin(), entries_.end(),
                                    [key = mask.bufferIdentity()](const Entry& e) { return e.key == key; });
    if (found == entries_.end() || found->value.expired())
        return nullptr;
    // Relinks the node without copying it, so found stays valid for the return.
    entries_.splice(entries_.begin(), entries_, found);
    return found->outline;
}

void MaskOutlines::keep(const PngData& mask, Outline outline)
{
    if (mask.isEmpty() || !outline)
        return;
    std::list<Entry> dropped; // released outside the lock
    const PixelCachePartLock lock(mutex_);
    const void* key = mask.bufferIdentity();
    for (auto it = entries_.begin(); it != entries_.end();) {
        // Taken before the splice, which moves the node into dropped, where its successor is no
        // longer that of entries_.
        const auto next = std::next(it);
        if (it->key == key || it->value.expired())
            dropped.splice(dropped.end(), entries_, it);
        it = next;
    }
    entries_.push_front(Entry{key, mask.weakBuffer(), std::move(outline)});
    while (int(entries_.size()) > capacity_)
        dropped.splice(dropped.end(), entries_, std::prev(entries_.end()));
}

int MaskOutlines::count() const
{
    const PixelCachePartLock lock(mutex_);
    return int(entries_.size());
}

void MaskOutlines::clear()
{
    std::list<Entry> dropped;
    const PixelCachePartLock lock(mutex_);
    dropped.swap(entries_);
}
