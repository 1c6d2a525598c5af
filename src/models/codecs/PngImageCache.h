#pragma once

#include "models/codecs/PngData.h"

#include <QHash>
#include <QImage>

#include <list>
#include <memory>
#include <mutex>
#include <optional>

// Decoded images kept with the PNG bytes that produced them, least recently used first
// out, within a budget of decoded bytes. Keyed by the shared buffer of a PngData: each
// entry holds a copy of the PngData, so its buffer (and so its address, the key) stays
// alive and cannot be reused by other bytes while the entry exists. Thread-safe.
class PngImageCache {
public:
    explicit PngImageCache(qint64 budgetBytes);

    std::optional<QImage> find(const PngData& png);
    // Keeps image for png's buffer; an image larger than the whole budget is not kept.
    void insert(const PngData& png, const QImage& image);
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

private:
    struct Entry {
        PngData png;
        QImage image;
    };
    struct Refusal {
        std::weak_ptr<const QByteArray> buffer;
        QString description;
    };
    void evictToFit();

    mutable std::mutex mutex_;
    const qint64 budget_;
    qint64 used_ = 0;
    std::list<Entry> entries_; // most recently used first
    QHash<const void*, std::list<Entry>::iterator> index_;
    QHash<const void*, Refusal> refusals_;
    std::list<const void*> refusalOrder_; // oldest first
};
