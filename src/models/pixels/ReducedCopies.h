#pragma once

#include "models/pixels/PixelRuns.h"
#include "models/png/PngData.h"

#include <QHash>
#include <QImage>
#include <QSize>

#include <atomic>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

// PixelCache's smaller copies of PNG images: per PNG value some of its levels of halvings
// (ImageReduction; a canvas below full size reads one, thumbnails are made from another), and
// the thumbnail sizes made. Making them is the cache's: this only keeps what it is given.
//
// Keyed by the PngData's identity. An entry holds a weak reference to the value, not its bytes:
// a reduced copy never keeps a layer's PNG alive, the entry lapses once the last copy of the
// value is gone, and meanwhile no other value can take its identity.
//
// What stays:
// - A level a viewer shows stays while it is shown (the viewer holds the value).
// - Of the rest, at most `capacity` values, and levels of no more than the budget's bytes, least
//   recently used out first. The budget is asked of the function given, with the bytes held now.
// - Of superseded values (the PNG an edit started from) only the latest keeps its copies.
// Safe to use from any thread.
class ReducedCopies {
public:
    using Budget = std::function<qint64(qint64 heldBytes)>;
    ReducedCopies(int capacity, Budget budget);

    // The level thumbnails are made from has a longer side of at least this (unless the image's
    // own is shorter), so any thumbnail up to half of it is still averaged from several of its
    // pixels per thumbnail pixel.
    static constexpr int reducedSide = 256;

    struct Found {
        QImage thumbnail; // of the size asked for; null when none was made
        QImage reduced;   // the value's level `level`; null when none is kept
    };
    // What is kept for png; a value found is the most recently used and current again.
    Found find(const PngData& png, int level, QSize size);
    // png's level `level`; null when it is not kept. A value found is the most recently used.
    QImage level(const PngData& png, int level);
    // Every level kept for png, by level, without counting as a use.
    std::map<int, QImage> levelsOf(const PngData& png) const;
    // The finest level kept for png above `level` (nearer full size), with its number; a null
    // image when none is.
    std::pair<int, QImage> finerThan(const PngData& png, int level) const;

    // Keeps png's level, and a thumbnail made from it (or from the full image) unless null;
    // `full` is the size of png's image.
    void keep(const PngData& png, QSize full, int level, const QImage& reduced, const QImage& thumbnail = QImage());
    // The size of png's image, when a level of it is kept; an empty size otherwise.
    QSize fullSizeOf(const PngData& png) const;

    // png is an older snapshot now: an edit made new bytes from its pixels. Its copies go
    // once another value is superseded, so of a history only the layer as it is and the step
    // an undo goes back to keep theirs; a superseded value shown again is current again.
    void supersede(const PngData& png);

    // The levels `viewer` shows now (each a value and a level), in place of what it showed before;
    // false when they are the ones it showed (and nothing is looked at again).
    bool show(const void* viewer, std::vector<std::pair<PngData, int>> shown);
    void forget(const void* viewer);
    // Every viewer that shows a level of `from` shows that level of `to` as well, until it says
    // what it shows again.
    void showAlongside(const PngData& from, const PngData& to);
    bool isShown(const PngData& png, int level) const;
    // Whether some viewer shows a level of png and every level of it shown is kept.
    bool holdsShownLevels(const PngData& png) const;
    // The levels of png some viewer shows that are not kept.
    std::vector<int> missingShownLevels(const PngData& png) const;

    // The finest level above 0 that a viewer shows of an image of size `full`; 0 when none.
    int finestShownLevel(QSize full) const;

    // A superseded value's level, kept as the pixels the edit that superseded it changed, as they
    // were: the value's level is its successor's (the edit's PNG) with those pixels put back. Of
    // a history's snapshots these stay, a layer's steps for the pixels each edit touched, so that
    // a jump back to any of them shows it without decoding it.
    struct Earlier {
        PngData successor;
        QSize full; // the size of the value's image
        PixelRuns before;
    };
    // Keeps png's level `level` as its successor's with `earlier`'s rows. Within a share of the
    // budget, oldest out first; an entry lapses with png.
    void keepEarlier(const PngData& png, int level, Earlier earlier);
    // png's level `level` as its successor's, when kept.
    std::optional<Earlier> earlier(const PngData& png, int level) const;
    // The finest level of png no finer than `level` that is kept as its successor's; 0 when none.
    int earlierLevel(const PngData& png, int level) const;
    int earlierCount() const;

    // Values held (lapsed ones go when another is added).
    int count() const;
    // Bytes of the levels and thumbnails held.
    qint64 bytes() const { return bytes_.load(std::memory_order_relaxed); }
    void clear();

private:
    struct Entry {
        const void* key = nullptr;
        std::weak_ptr<const void> value;
        QSize full;
        std::map<int, QImage> levels;
        std::vector<QImage> sizes;
    };
    using Iterator = std::list<Entry>::iterator;
    // With the mutex held, from here on.
    Iterator findLive(const PngData& png) const;
    bool shownLevel(const void* key, int level) const;
    bool shownKey(const void* key) const;
    void countShown(const std::vector<std::pair<PngData, int>>& shown, int step);
    void drop(Entry& entry, std::map<int, QImage>::iterator level);
    void erase(Iterator entry);
    void eraseLapsedAndOld();

    struct EarlierEntry {
        std::weak_ptr<const void> value;
        Earlier earlier;
        qint64 bytes = 0;
    };
    using EarlierKey = std::pair<const void*, int>;
    void eraseEarlier(std::map<EarlierKey, EarlierEntry>::iterator entry);

    mutable std::mutex mutex_;
    std::map<EarlierKey, EarlierEntry> earlier_;
    std::list<EarlierKey> earlierOrder_; // oldest first
    const int capacity_;
    const Budget budget_;
    std::atomic<qint64> bytes_{0};
    mutable std::list<Entry> entries_; // most recently used first
    QHash<const void*, Iterator> index_;
    const void* superseded_ = nullptr; // the key of the latest superseded value with an entry
    std::map<const void*, std::vector<std::pair<PngData, int>>> viewers_;
    QHash<std::pair<const void*, int>, int> shownCount_;
};
