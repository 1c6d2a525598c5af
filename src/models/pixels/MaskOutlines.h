#pragma once

#include "models/pixels/MaskOutlineTracing.h"
#include "models/png/PngData.h"

#include <list>
#include <memory>
#include <mutex>

// PixelCache's traced outlines of selection masks (MaskOutlineTracing), for the marching ants.
// Keyed by the mask's PngData identity, as the rest of the cache is: an entry holds a weak
// reference to the value, so it never keeps a mask alive, it lapses once the last copy of the
// value is gone, and meanwhile no other value can take its identity. Only a few masks are on
// screen at once: at most `capacity` outlines are kept, least recently used out first.
// Safe to use from any thread.
class MaskOutlines {
public:
    explicit MaskOutlines(int capacity);

    using Outline = std::shared_ptr<const SelectionMaskOutlinePlan>;
    // The outline kept for mask, now the most recently used; null when none is.
    Outline find(const PngData& mask);
    void keep(const PngData& mask, Outline outline);
    // Outlines kept (lapsed ones go when another is added).
    int count() const;
    void clear();

private:
    struct Entry {
        const void* key = nullptr;
        std::weak_ptr<const void> value;
        Outline outline;
    };

    const int capacity_;
    mutable std::mutex mutex_;
    std::list<Entry> entries_; // most recently used first
};
