#pragma once

#include "models/codecs/PngData.h"

#include <QHash>
#include <QImage>
#include <QSize>

#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

// Small copies of PNG images for thumbnails, scaled down with area averaging. Drawing a
// thumbnail from the full image would read all of it on every repaint (and decode it again
// whenever the decoded-image cache had let it go); here each PNG value is reduced once, and
// each size asked for is made from that reduced copy once.
//
// Keyed by the PngData's identity, as PngImageCache is. An entry holds a weak reference to the
// value, not its bytes: a thumbnail never keeps a layer's PNG alive, the entry lapses once the
// last copy of the value is gone, and meanwhile no other value can take its identity. At most
// `capacity` values are kept, least recently used out first. Safe to use from any thread.
class PngThumbnailCache {
public:
    explicit PngThumbnailCache(int capacity = 128);

    // The one the views draw from.
    static PngThumbnailCache& shared();

    // The PNG's image scaled to `size` pixels (the caller keeps the aspect ratio); nothing when
    // the bytes do not decode or the size is empty.
    std::optional<QImage> scaled(const PngData& png, QSize size);

    // `to` holds image, made by an edit from the pixels of `from` that changed only the rows in
    // changedRows ([first, last) each). When `from` has a reduced copy, `to` gets one made from
    // it by reducing those rows again: an edit's thumbnails then read only what it changed,
    // not the whole image. Otherwise nothing (the copy is made when first asked for).
    void carryOver(const PngData& from, const PngData& to, const QImage& image,
                   const std::vector<std::pair<int, int>>& changedRows);

    // png is an older snapshot now: an edit made new bytes from its pixels. Its thumbnails go
    // once another value is superseded, so of a history only the layer as it is and the step
    // an undo goes back to keep theirs; a superseded value shown again is current again.
    void supersede(const PngData& png);

    // Values held (lapsed ones go when another is added).
    int count() const;
    void clear();

    // The reduced copy's longer side is at least this, so any thumbnail up to half of it is
    // still averaged from several of its pixels per thumbnail pixel.
    static constexpr int reducedSide = 256;

private:
    struct Entry {
        const void* key = nullptr;
        std::weak_ptr<const void> value;
        QImage reduced;
        std::vector<QImage> sizes;
    };
    using Iterator = std::list<Entry>::iterator;
    // With the mutex held: png's reduced copy as the newest entry, in place of any earlier one
    // of its buffer.
    void keepReduced(const PngData& png, const QImage& reduced);
    void erase(Iterator entry);
    void eraseLapsedAndOld();

    mutable std::mutex mutex_;
    const int capacity_;
    std::list<Entry> entries_; // most recently used first
    QHash<const void*, Iterator> index_;
    const void* superseded_ = nullptr; // the key of the latest superseded value with an entry
};
