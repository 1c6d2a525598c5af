#pragma once

#include "models/codecs/PngData.h"

#include <QHash>
#include <QImage>

#include <list>
#include <memory>
#include <mutex>
#include <optional>

namespace PngEncoder {
struct StripIndex;
}

// Decoded images kept with the PNG bytes that produced them, least recently used first
// out, within a budget of decoded bytes. Keyed by the shared buffer of a PngData: each
// entry holds a copy of the PngData, so its buffer (and so its address, the key) stays
// alive and cannot be reused by other bytes while the entry exists. Thread-safe.
//
// Bytes our encoder made also keep the encoder's strip index, so that an edit of the image
// can reuse the compressed strips it did not touch.
class PngImageCache {
public:
    explicit PngImageCache(qint64 budgetBytes);

    struct Found {
        QImage image;
        std::shared_ptr<const PngEncoder::StripIndex> strips; // null for bytes from elsewhere
    };

    std::optional<QImage> find(const PngData& png);
    std::optional<Found> findWithStrips(const PngData& png);
    // The PNG our encoder made of this very image (the same shared, unchanged pixels), if kept.
    std::optional<PngData> findEncodingOf(const QImage& image);
    // Keeps image for png's buffer; an image larger than the whole budget is not kept.
    void insert(const PngData& png, const QImage& image, std::shared_ptr<const PngEncoder::StripIndex> strips = {});
    void clear();

    qint64 cachedBytes() const;
    int count() const;

private:
    struct Entry {
        PngData png;
        QImage image;
        std::shared_ptr<const PngEncoder::StripIndex> strips;
    };
    using Iterator = std::list<Entry>::iterator;
    void erase(Iterator entry);
    void evictToFit();

    mutable std::mutex mutex_;
    const qint64 budget_;
    qint64 used_ = 0;
    std::list<Entry> entries_; // most recently used first
    QHash<const void*, Iterator> index_;
    // Our own encodings by the cache key of their image: a QImage keeps its key only while
    // its pixels are shared and untouched, so a match means the very same pixels.
    QHash<qint64, Iterator> encodings_;
};
