/*
 * Keeps scaled-down images per PNG value in a list ordered by use, with a hash from the value's
 * identity to its list node. keep() puts images in, find() and level() move what they hit to the
 * front, and show() records which levels views need. keep() and show() end in eraseLapsedAndOld(),
 * which evicts from the back around the shown levels. A second store, filled and trimmed by
 * keepEarlier(), holds older values as pixel differences. Both stores share one byte count, so
 * adding or removing an image must adjust bytes_ too. The private helpers expect the mutex to be
 * held already.
 */
#include "models/pixels/ReducedCopies.h"

#include "models/pixels/PixelCachePartLock.h"

#include <algorithm>

namespace {

qint64 bytesOf(const QImage& image) { return image.sizeInBytes(); }

}

// A capacity below one is raised to one. The budget function may be empty, and then only the
// number of values limits the entries.
ReducedCopies::ReducedCopies(int capacity, Budget budget)
    : capacity_(std::max(1, capacity))
    , budget_(std::move(budget))
{
}

// An expired entry counts as absent here but stays in the list until a later call erases it.
ReducedCopies::Iterator ReducedCopies::findLive(const PngData& png) const
{
    const auto found = index_.constFind(png.bufferIdentity());
    if (png.isEmpty() || found == index_.constEnd() || found.value()->value.expired())
        return entries_.end();
    return found.value();
}

ReducedCopies::Found ReducedCopies::find(const PngData& png, int level, QSize size)
{
    const PixelCachePartLock lock(mutex_);
    const Iterator found = findLive(png);
    if (found == entries_.end())
        return {};
    // With superseded_ cleared, the next supersede() has no earlier value to erase, so this one
    // keeps its copies.
    if (found->key == superseded_)
        superseded_ = nullptr;
    // Splicing relinks the node without moving it, so the iterators stored in index_ stay valid.
    entries_.splice(entries_.begin(), entries_, found);
    const Entry& entry = entries_.front();
    const auto reduced = entry.levels.find(level);
    const QImage image = reduced == entry.levels.end() ? QImage() : reduced->second;
    for (const QImage& made : entry.sizes)
        if (made.size() == size)
            return {made, image};
    return {QImage(), image};
}

QImage ReducedCopies::level(const PngData& png, int level)
{
    const PixelCachePartLock lock(mutex_);
    const Iterator found = findLive(png);
    if (found == entries_.end())
        return QImage();
    const auto kept = found->levels.find(level);
    if (kept == found->levels.end())
        return QImage();
    // Only a hit on the level itself counts as a use: the returns above leave the order and
    // superseded_ as they were, whereas find() renews an entry even without the level.
    if (found->key == superseded_)
        superseded_ = nullptr;
    entries_.splice(entries_.begin(), entries_, found);
    return kept->second;
}

std::map<int, QImage> ReducedCopies::levelsOf(const PngData& png) const
{
    const PixelCachePartLock lock(mutex_);
    const Iterator found = findLive(png);
    return found == entries_.end() ? std::map<int, QImage>() : found->levels;
}

std::pair<int, QImage> ReducedCopies::finerThan(const PngData& png, int level) const
{
    const PixelCachePartLock lock(mutex_);
    const Iterator found = findLive(png);
    if (found == entries_.end())
        return {0, QImage()};
    // The first level not below the one asked for; the one before it is the nearest finer level.
    // With 1, 3 and 5 kept, asking for 4 finds 5 here and returns 3, and asking for 1 finds the
    // beginning and returns a null image.
    const auto below = found->levels.lower_bound(level);
    if (below == found->levels.begin())
        return {0, QImage()};
    return *std::prev(below);
}

QSize ReducedCopies::fullSizeOf(const PngData& png) const
{
    const PixelCachePartLock lock(mutex_);
    const Iterator found = findLive(png);
    return found == entries_.end() ? QSize() : found->full;
}

void ReducedCopies::keep(const PngData& png, QSize full, int level, const QImage& reduced, const QImage& thumbnail)
{
    if (png.isEmpty() || reduced.isNull())
        return;
    const void* key = png.bufferIdentity();
    const PixelCachePartLock lock(mutex_);
    // New images must not go into a lapsed entry: its weak reference stays expired, so findLive()
    // would never return them. The index is searched again below because erase() changes it.
    const auto found = index_.find(key);
    if (found != index_.end() && found.value()->value.expired())
        erase(found.value());
    if (const auto kept = index_.find(key); kept != index_.end()) {
        entries_.splice(entries_.begin(), entries_, kept.value());
    } else {
        entries_.push_front(Entry{key, png.weakBuffer(), full, {}, {}});
        index_.insert(key, entries_.begin());
    }
    Entry& entry = entries_.front();
    QImage& kept = entry.levels[level];
    // A level kept already is this very copy: only the thumbnail is new.
    if (kept.cacheKey() != reduced.cacheKey()) {
        // A level just created is a null image of 0 bytes, so the difference suits a new level and
        // a replaced one: 4000 bytes in place of 1000 add 3000.
        bytes_ += bytesOf(reduced) - bytesOf(kept);
        kept = reduced;
    }
    if (!thumbnail.isNull()) {
        std::vector<QImage>& sizes = entry.sizes;
        // A few sizes per value: the layer row, the tab, and a change of screen scale.
        if (sizes.size() >= 4) {
            // The fifth thumbnail pushes out the one added first; being found does not renew a
            // thumbnail.
            bytes_ -= bytesOf(sizes.front());
            sizes.erase(sizes.begin());
        }
        sizes.push_back(thumbnail);
        bytes_ += bytesOf(thumbnail);
    }
    // This comes last because it can erase even the entry just filled, when that alone is over the
    // budget; entry and kept must not be used after it.
    eraseLapsedAndOld();
}

void ReducedCopies::supersede(const PngData& png)
{
    const void* key = png.bufferIdentity();
    const PixelCachePartLock lock(mutex_);
    if (key == superseded_)
        return;
    // superseded_ is either null or a key in index_, which erase() and the lookup below maintain,
    // so the iterator read here is valid. After supersede(A), supersede(B) erases A's entry,
    // unless a kept level of A is shown; then A stays on as an ordinary entry.
    if (superseded_ && !shownKey(superseded_))
        erase(index_.value(superseded_));
    const auto found = index_.find(key);
    superseded_ = found != index_.end() && !found.value()->value.expired() ? key : nullptr;
}

bool ReducedCopies::show(const void* viewer, std::vector<std::pair<PngData, int>> shown)
{
    const PixelCachePartLock lock(mutex_);
    const auto before = viewers_.find(viewer);
    // A view says what it shows on every paint; mostly nothing has changed, and then nothing
    // here has to be looked at again.
    const auto same = [](const std::pair<PngData, int>& a, const std::pair<PngData, int>& b) {
        return a.second == b.second && a.first.sharesBufferWith(b.first);
    };
    // The order of the pairs matters to the comparison. A list that showAlongside() has lengthened
    // differs from the view's own, so the view's next call replaces it.
    if (before == viewers_.end() ? shown.empty()
                                 : std::equal(before->second.begin(), before->second.end(), shown.begin(), shown.end(), same))
        return false;
    if (before != viewers_.end()) {
        countShown(before->second, -1);
        viewers_.erase(before);
    }
    if (!shown.empty()) {
        // Counted before the move below empties the list. Eviction waits until the old list is
        // counted out and the new one in, so a level in both is not dropped in between.
        countShown(shown, +1);
        viewers_.emplace(viewer, std::move(shown));
    }
    eraseLapsedAndOld();
    return true;
}

void ReducedCopies::forget(const void* viewer) { show(viewer, {}); }

void ReducedCopies::showAlongside(const PngData& from, const PngData& to)
{
    if (to.isEmpty())
        return;
    const PixelCachePartLock lock(mutex_);
    for (auto& [viewer, shown] : viewers_) {
        // Gathered apart, since growing the viewer's list while walking it would invalidate the
        // loop. Each added pair is counted as well, so that show() can later count the whole list
        // out again.
        std::vector<std::pair<PngData, int>> added;
        for (const auto& [png, level] : shown)
            if (png.sharesBufferWith(from))
                added.emplace_back(to, level);
        countShown(added, +1);
        shown.insert(shown.end(), added.begin(), added.end());
    }
}

bool ReducedCopies::isShown(const PngData& png, int level) const
{
    const PixelCachePartLock lock(mutex_);
    return shownLevel(png.bufferIdentity(), level);
}

bool ReducedCopies::holdsShownLevels(const PngData& png) const
{
    const PixelCachePartLock lock(mutex_);
    const Iterator found = findLive(png);
    if (found == entries_.end())
        return false;
    // Stays false when no viewer shows the value, so that case answers false rather than trivially
    // true.
    bool any = false;
    for (const auto& [shown, count] : shownCount_.asKeyValueRange()) {
        if (shown.first != found->key || count <= 0)
            continue;
        if (!found->levels.contains(shown.second))
            return false;
        any = true;
    }
    return any;
}

std::vector<int> ReducedCopies::missingShownLevels(const PngData& png) const
{
    const PixelCachePartLock lock(mutex_);
    std::vector<int> missing;
    if (png.isEmpty())
        return missing;
    const Iterator found = findLive(png);
    // Without a live entry every shown level of the value is missing. The levels come in the
    // hash's order, not sorted.
    for (const auto& [shown, count] : shownCount_.asKeyValueRange()) {
        if (shown.first == png.bufferIdentity() && count > 0
            && (found == entries_.end() || !found->levels.contains(shown.second)))
            missing.push_back(shown.second);
    }
    return missing;
}

int ReducedCopies::finestShownLevel(QSize full) const
{
    const PixelCachePartLock lock(mutex_);
    int finest = 0;
    for (const auto& [viewer, shown] : viewers_) {
        for (const auto& [png, level] : shown) {
            if (level <= 0 || (finest > 0 && level >= finest))
                continue;
            // The full size is known only from an entry, so a shown value without a live one is
            // passed over.
            if (const Iterator entry = findLive(png); entry != entries_.end() && entry->full == full)
                finest = level;
        }
    }
    return finest;
}

bool ReducedCopies::shownLevel(const void* key, int level) const { return shownCount_.value({key, level}) > 0; }

// True only when a level is both shown and kept. A value shown at level 3 of which only level 2 is
// kept counts as not shown, and can be evicted whole.
bool ReducedCopies::shownKey(const void* key) const
{
    const auto found = index_.constFind(key);
    if (found == index_.constEnd())
        return false;
    for (const auto& [level, image] : found.value()->levels)
        if (shownLevel(key, level))
            return true;
    return false;
}

void ReducedCopies::countShown(const std::vector<std::pair<PngData, int>>& shown, int step)
{
    for (const auto& [png, level] : shown) {
        int& count = shownCount_[{png.bufferIdentity(), level}];
        count += step;
        // Pairs at zero are removed, so the hash does not grow with values no longer shown. The
        // reference count is dangling after this.
        if (count <= 0)
            shownCount_.remove({png.bufferIdentity(), level});
    }
}

void ReducedCopies::drop(Entry& entry, std::map<int, QImage>::iterator level)
{
    bytes_ -= bytesOf(level->second);
    entry.levels.erase(level);
}

void ReducedCopies::erase(Iterator entry)
{
    if (entry->key == superseded_)
        superseded_ = nullptr;
    qint64 held = 0;
    for (const auto& [level, image] : entry->levels)
        held += bytesOf(image);
    for (const QImage& size : entry->sizes)
        held += bytesOf(size);
    bytes_ -= held;
    // The key is read from the node, so the node itself goes last.
    index_.remove(entry->key);
    entries_.erase(entry);
}

void ReducedCopies::eraseLapsedAndOld()
{
    int unshown = 0;
    qint64 shownBytes = 0;
    for (auto it = entries_.begin(); it != entries_.end();) {
        const auto next = std::next(it);
        if (it->value.expired()) {
            erase(it);
        } else if (shownKey(it->key)) {
            for (const auto& [level, image] : it->levels)
                if (shownLevel(it->key, level))
                    shownBytes += bytesOf(image);
        } else {
            ++unshown;
        }
        it = next;
    }
    // Least recently used first: a value not shown goes whole; one shown keeps its shown levels.
    const qint64 budget = budget_ ? budget_(bytes()) : bytes();
    for (auto it = entries_.end(); it != entries_.begin() && (unshown > capacity_ || bytes() - shownBytes > budget);) {
        --it;
        if (!shownKey(it->key)) {
            // Continues from the entry after the erased one, so that the next step back lands on
            // the one before it. With a capacity of 2 and four values not shown, the two used
            // longest ago go.
            it = [&] { const auto after = std::next(it); erase(it); --unshown; return after; }();
            continue;
        }
        // Too many values is no reason to trim a shown one; only too many bytes is.
        if (bytes() - shownBytes <= budget)
            continue;
        for (auto level = it->levels.begin(); level != it->levels.end();) {
            const auto next = std::next(level);
            if (!shownLevel(it->key, level->first))
                drop(*it, level);
            level = next;
        }
    }
}

void ReducedCopies::keepEarlier(const PngData& png, int level, Earlier earlier)
{
    if (png.isEmpty() || earlier.successor.isEmpty() || level <= 0)
        return;
    const EarlierKey key{png.bufferIdentity(), level};
    const qint64 size = earlier.before.bytes();
    const PixelCachePartLock lock(mutex_);
    // Replacing removes the old key from earlierOrder_ too, so each key stands there once and the
    // new entry counts as the newest.
    if (const auto found = earlier_.find(key); found != earlier_.end())
        eraseEarlier(found);
    earlier_.emplace(key, EarlierEntry{png.weakBuffer(), std::move(earlier), size});
    earlierOrder_.push_back(key);
    bytes_ += size;
    // Lapsed ones first, then the oldest, within a quarter of the budget.
    for (auto it = earlier_.begin(); it != earlier_.end();) {
        const auto next = std::next(it);
        if (it->second.value.expired())
            eraseEarlier(it);
        it = next;
    }
    qint64 held = 0;
    for (const auto& [k, entry] : earlier_)
        held += entry.bytes;
    const qint64 budget = (budget_ ? budget_(bytes()) : held) / 4;
    // The newest entry stays even when it alone is over the share. With 50, 30 and 40 bytes,
    // oldest first, and a share of 80, the 50 go and 70 remain.
    while (held > budget && earlierOrder_.size() > 1) {
        const auto oldest = earlier_.find(earlierOrder_.front());
        held -= oldest->second.bytes;
        eraseEarlier(oldest);
    }
}

void ReducedCopies::eraseEarlier(std::map<EarlierKey, EarlierEntry>::iterator entry)
{
    bytes_ -= entry->second.bytes;
    // The map and the order list must hold the same keys, as keepEarlier() looks up the front of
    // the list without checking the result.
    earlierOrder_.remove(entry->first);
    earlier_.erase(entry);
}

std::optional<ReducedCopies::Earlier> ReducedCopies::earlier(const PngData& png, int level) const
{
    const PixelCachePartLock lock(mutex_);
    const auto found = earlier_.find({png.bufferIdentity(), level});
    if (png.isEmpty() || found == earlier_.end() || found->second.value.expired())
        return std::nullopt;
    return found->second.earlier;
}

int ReducedCopies::earlierLevel(const PngData& png, int level) const
{
    const PixelCachePartLock lock(mutex_);
    // Keys sort by identity and then level, so this starts at the value's finest level. With 2 and
    // 4 kept, asking for 3 gives 2 and asking for 1 gives 0.
    for (auto it = earlier_.lower_bound({png.bufferIdentity(), 1});
         it != earlier_.end() && it->first.first == png.bufferIdentity() && it->first.second <= level; ++it) {
        if (!it->second.value.expired())
            return it->first.second;
    }
    return 0;
}

// Lapsed entries are counted until the next keepEarlier() removes them.
int ReducedCopies::earlierCount() const
{
    const PixelCachePartLock lock(mutex_);
    return int(earlier_.size());
}

int ReducedCopies::count() const
{
    const PixelCachePartLock lock(mutex_);
    return int(entries_.size());
}

// What the viewers show is left in place, so missingShownLevels() afterwards lists the levels that
// need making again.
void ReducedCopies::clear()
{
    const PixelCachePartLock lock(mutex_);
    entries_.clear();
    index_.clear();
    earlier_.clear();
    earlierOrder_.clear();
    superseded_ = nullptr;
    bytes_ = 0;
}
