#pragma once

#include "models/png/PngData.h"

#include <QHash>
#include <QImage>

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace PngEncoder {
struct StripIndex;
}

// PixelCache's decoded images, kept with the PNG bytes that produced them. Keyed by the shared
// buffer of a PngData: each entry holds a copy of the PngData, so its buffer (and so its
// address, the key) stays alive and cannot be reused by other bytes while the entry exists.
// Bytes our encoder made also keep the encoder's strip index. Thread-safe.
//
// What stays (PixelCache's policy, kept here):
// - An image a viewer shows stays whatever the budget, while it is shown.
// - Of superseded images (the PNG an edit started from) only the latest keptSuperseded stay,
//   unless shown; one looked up again is current again.
// - An image decoded only to make smaller copies of it (inserted forLevels, and asked for at full
//   size by nobody since) goes once those copies are made, when the cache is told so
//   (releaseIfForLevels), unless it is shown at full size.
// - The rest stays within the budget, least recently used out first. The budget is asked of
//   the function given, with the decoded bytes held now, whenever the cache grows or stops
//   showing something. An image larger than the whole budget is kept only while it is shown;
//   the image just added stays until the next one comes.
//
// Images it lets go of are handed to `release` once its lock is let go: the last reference to a
// large image returns its memory to the system, which takes long enough to be done elsewhere
// than on the thread that edits or paints. Without one they are dropped on the calling thread.
class DecodedImages {
public:
    using Budget = std::function<qint64(qint64 heldBytes)>;
    using Release = std::function<void(std::vector<QImage> images)>;
    explicit DecodedImages(Budget budget, Release release = {});

    struct Found {
        QImage image;
        std::shared_ptr<const PngEncoder::StripIndex> strips; // null for bytes from elsewhere
    };

    std::optional<QImage> find(const PngData& png);
    // As find, for making smaller copies of the image: an image inserted forLevels stays so.
    std::optional<QImage> findForLevels(const PngData& png);
    std::optional<Found> findWithStrips(const PngData& png);
    // The PNG our encoder made of this very image (the same shared, unchanged pixels), if kept.
    std::optional<PngData> findEncodingOf(const QImage& image);
    // Whether png's image is kept, without counting as a use.
    bool contains(const PngData& png) const;
    // png's image and strips, if kept, without counting as a use.
    std::optional<Found> peek(const PngData& png) const;
    void insert(const PngData& png, const QImage& image, std::shared_ptr<const PngEncoder::StripIndex> strips = {},
                bool forLevels = false);
    // Drops png's image when it was inserted forLevels, nobody has asked for it at full size
    // since, and no viewer shows it; true when it went.
    bool releaseIfForLevels(const PngData& png);
    // Whether png's image is kept as one inserted forLevels (without counting as a use).
    bool holdsForLevels(const PngData& png) const;
    // When an edit made new bytes from a value's pixels, in order: each supersession is later
    // than every one before it.
    using Supersession = std::uint64_t;
    Supersession nextSupersession();
    // png is an older snapshot now: an edit made new bytes from its pixels, at `when` (one of
    // nextSupersession's, by default a new one). An image kept only after a later value was
    // superseded (an edit's image completed in the background, which may lag behind the edits)
    // is older than the latest older snapshot and goes at once, unless it is shown, which keeps it
    // current.
    void supersede(const PngData& png);
    void supersede(const PngData& png, Supersession when);
    // Whether png's image, superseded at `when`, would stay if it were kept now.
    bool keepsSuperseded(const PngData& png, Supersession when) const;
    static constexpr int keptSuperseded = 1;

    // What `viewer` shows now, in place of what it showed before.
    void show(const void* viewer, std::vector<PngData> shown);
    void forget(const void* viewer);
    // Every viewer that shows `from` shows `to` as well from now on, until it says what it shows
    // again: an edit's PNG is shown in its basis's place before the viewer has drawn it.
    void showAlongside(const PngData& from, const PngData& to);
    bool isShown(const PngData& png) const;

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
        std::shared_ptr<const PngEncoder::StripIndex> strips;
        bool superseded = false;
        bool forLevels = false;
    };
    struct Refusal {
        std::weak_ptr<const void> buffer;
        QString description;
    };
    using Iterator = std::list<Entry>::iterator;
    // With the mutex held, from here on.
    bool shownKey(const void* key) const { return shownCount_.value(key) > 0; }
    void countShown(const std::vector<PngData>& shown, int step);
    void erase(Iterator entry);
    void makeCurrent(Iterator entry);
    // A lookup's hit: most recently used, and current again if it was superseded; wanted at
    // full size unless only for levels.
    void use(Iterator entry, bool forLevels = false);
    std::optional<Found> lookUp(const PngData& png, bool forLevels);
    // Drops what is neither shown nor `kept`, least recently used first, until the budget holds.
    void evictToFit(const void* kept = nullptr);
    // Without the mutex held: hands the images let go of to release_.
    void handOver();

    mutable std::mutex mutex_;
    const Budget budget_;
    const Release release_;
    std::vector<QImage> released_; // erased, not handed over yet
    std::atomic<qint64> used_{0}; // read without the lock, by the other parts' budgets
    std::list<Entry> entries_; // most recently used first
    std::list<const void*> superseded_; // oldest first
    std::atomic<Supersession> supersessions_{0}; // the latest given out
    QHash<const void*, Iterator> index_;
    QHash<const void*, Refusal> refusals_;
    std::list<const void*> refusalOrder_; // oldest first
    // Our own encodings by the cache key of their image: a QImage keeps its key only while
    // its pixels are shared and untouched, so a match means the very same pixels.
    QHash<qint64, Iterator> encodings_;
    // What each viewer shows (the values held, so their identities stay theirs), and how many
    // viewers show each identity.
    std::map<const void*, std::vector<PngData>> viewers_;
    QHash<const void*, int> shownCount_;
};
