#pragma once

#include "models/codecs/PngData.h"

#include <QHash>
#include <QImage>

#include <atomic>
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
//
// The images kept are those of what is shown and edited, not of old snapshots: the PNG an edit
// started from is superseded by the edit's PNG, and of superseded images only the latest few
// stay (so that an undo shows its step at once). A superseded image that is looked up again
// (another layer still shows the same bytes, an undo went back to it) is current again.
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
    // png is an older snapshot now: an edit made new bytes from its pixels.
    void supersede(const PngData& png);
    static constexpr int keptSuperseded = 1;
    void clear();

    // Why the bytes of png's buffer were refused, remembered so that a damaged layer is not
    // decoded again on every paint. Only the identity is held, not the bytes: an entry lapses
    // when the last copy of its PngData goes. At most maxRefusals are kept, oldest out first.
    std::optional<QString> findRefusal(const PngData& png);
    void insertRefusal(const PngData& png, const QString& refusal);
    int refusalCount() const;
    static constexpr int maxRefusals = 256;

    qint64 cachedBytes() const;
    int count() const;

    // Whole PNGs decoded because no cache held their image, in this process so far: what a
    // benchmark reads to see which actions decode. The decoding side counts each one.
    static qint64 fullDecodeCount() { return fullDecodes_.load(std::memory_order_relaxed); }
    static void countFullDecode() { fullDecodes_.fetch_add(1, std::memory_order_relaxed); }

private:
    struct Entry {
        PngData png;
        QImage image;
        std::shared_ptr<const PngEncoder::StripIndex> strips;
        bool superseded = false;
    };
    struct Refusal {
        std::weak_ptr<const void> buffer;
        QString description;
    };
    using Iterator = std::list<Entry>::iterator;
    void erase(Iterator entry);
    void makeCurrent(Iterator entry);
    void evictToFit();

    mutable std::mutex mutex_;
    const qint64 budget_;
    qint64 used_ = 0;
    std::list<Entry> entries_; // most recently used first
    std::list<const void*> superseded_; // oldest first
    QHash<const void*, Iterator> index_;
    QHash<const void*, Refusal> refusals_;
    std::list<const void*> refusalOrder_; // oldest first
    // Our own encodings by the cache key of their image: a QImage keeps its key only while
    // its pixels are shared and untouched, so a match means the very same pixels.
    QHash<qint64, Iterator> encodings_;
    static inline std::atomic<qint64> fullDecodes_ = 0;
};
