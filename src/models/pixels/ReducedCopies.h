#pragma once

#include "models/png/PngData.h"

#include <QHash>
#include <QImage>
#include <QSize>

#include <list>
#include <memory>
#include <mutex>
#include <vector>

// PixelCache's small copies of PNG images: per PNG value one copy averaged down once (its
// longer side at least reducedSide), and the thumbnail sizes made from it. Decoding is the
// cache's: this only keeps what it is given.
//
// Keyed by the PngData's identity. An entry holds a weak reference to the value, not its bytes:
// a reduced copy never keeps a layer's PNG alive, the entry lapses once the last copy of the
// value is gone, and meanwhile no other value can take its identity. At most `capacity` values
// are kept, least recently used out first. Safe to use from any thread.
class ReducedCopies {
public:
    explicit ReducedCopies(int capacity);

    // The reduced copy's longer side is at least this, so any thumbnail up to half of it is
    // still averaged from several of its pixels per thumbnail pixel.
    static constexpr int reducedSide = 256;

    struct Found {
        QImage thumbnail; // of the size asked for; null when none was made
        QImage reduced;   // the value's reduced copy; null when none is kept
    };
    // What is kept for png; a value found is the most recently used and current again.
    Found find(const PngData& png, QSize size);
    // The reduced copy kept for png; null when none is.
    QImage reducedOf(const PngData& png) const;

    // Keeps png's reduced copy, and a thumbnail made from it (or from the full image) unless null.
    void keep(const PngData& png, const QImage& reduced, const QImage& thumbnail = QImage());

    // png is an older snapshot now: an edit made new bytes from its pixels. Its copies go
    // once another value is superseded, so of a history only the layer as it is and the step
    // an undo goes back to keep theirs; a superseded value shown again is current again.
    void supersede(const PngData& png);

    // Values held (lapsed ones go when another is added).
    int count() const;
    void clear();

private:
    struct Entry {
        const void* key = nullptr;
        std::weak_ptr<const void> value;
        QImage reduced;
        std::vector<QImage> sizes;
    };
    using Iterator = std::list<Entry>::iterator;
    void erase(Iterator entry);
    void eraseLapsedAndOld();

    mutable std::mutex mutex_;
    const int capacity_;
    std::list<Entry> entries_; // most recently used first
    QHash<const void*, Iterator> index_;
    const void* superseded_ = nullptr; // the key of the latest superseded value with an entry
};
