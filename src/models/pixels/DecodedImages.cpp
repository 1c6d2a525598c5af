/*
 * Keeps decoded images under the identity of their PNG's buffer, in a list running from the most
 * to the least recently used, and drops them from its far end while their bytes exceed the budget.
 * The tables that find an entry by PNG or by image hold iterators into that list, so list and
 * tables change together under one mutex. What a viewer shows is spared by eviction and by
 * supersession, though not by clearing. A dropped image is first parked in released_ under the
 * lock, then passed to release_ once the lock is gone.
 */
#include "models/pixels/DecodedImages.h"

#include "models/pixels/PixelCachePartLock.h"

#include <algorithm>

// budget_ is asked with mutex_ held and is given the bytes in use; release_ is called without the
// mutex.
DecodedImages::DecodedImages(Budget budget, Release release)
    : budget_(std::move(budget))
    , release_(std::move(release))
{
}

std::optional<QImage> DecodedImages::find(const PngData& png)
{
    std::optional<Found> found = findWithStrips(png);
    if (!found)
        return std::nullopt;
    return std::move(found->image);
}

// Leaves the entry's forLevels mark as it is, so releaseIfForLevels can still drop the image
// afterwards; a lookup through find clears the mark.
std::optional<QImage> DecodedImages::findForLevels(const PngData& png)
{
    std::optional<Found> found = lookUp(png, true);
    if (!found)
        return std::nullopt;
    return std::move(found->image);
}

std::optional<DecodedImages::Found> DecodedImages::findWithStrips(const PngData& png) { return lookUp(png, false); }

std::optional<DecodedImages::Found> DecodedImages::lookUp(const PngData& png, bool forLevels)
{
    const PixelCachePartLock lock(mutex_);
    const auto found = index_.constFind(png.bufferIdentity());
    if (found == index_.constEnd())
        return std::nullopt;
    use(found.value(), forLevels);
    // Copied out while the lock is held: another thread may erase the entry as soon as it is
    // released.
    return Found{found.value()->image, found.value()->strips};
}

// Finds only images inserted together with strips, since no others are entered in encodings_. The
// cache key changes when a QImage is modified, so an edited copy does not match.
std::optional<PngData> DecodedImages::findEncodingOf(const QImage& image)
{
    if (image.isNull())
        return std::nullopt;
    const PixelCachePartLock lock(mutex_);
    const auto found = encodings_.constFind(image.cacheKey());
    if (found == encodings_.constEnd())
        return std::nullopt;
    use(found.value());
    return found.value()->png;
}

// Unlike lookUp, leaves the entry's place in the list and its marks alone, so looking does not
// delay its eviction.
std::optional<DecodedImages::Found> DecodedImages::peek(const PngData& png) const
{
    const PixelCachePartLock lock(mutex_);
    const auto found = index_.constFind(png.bufferIdentity());
    if (found == index_.constEnd())
        return std::nullopt;
    return Found{found.value()->image, found.value()->strips};
}

bool DecodedImages::contains(const PngData& png) const
{
    const PixelCachePartLock lock(mutex_);
    return index_.contains(png.bufferIdentity());
}

void DecodedImages::insert(const PngData& png, const QImage& image,
                           std::shared_ptr<const PngEncoder::StripIndex> strips, bool forLevels)
{
    if (png.isEmpty() || image.isNull())
        return;
    {
        const PixelCachePartLock lock(mutex_);
        // An image larger than the whole budget would push out everything else: it is kept only
        // while it is shown.
        if (!shownKey(png.bufferIdentity()) && image.sizeInBytes() > budget_(used_))
            return;
        // An entry already held for this PNG is erased first, which takes its bytes off used_ and
        // parks its image for release.
        const auto found = index_.find(png.bufferIdentity());
        if (found != index_.end())
            erase(found.value());
        entries_.push_front(Entry{png, image, std::move(strips), false, forLevels});
        index_.insert(png.bufferIdentity(), entries_.begin());
        // Asks the entry, as `strips` was moved from above. If two PNGs share one image, the later
        // insertion answers for it.
        if (entries_.front().strips)
            encodings_.insert(image.cacheKey(), entries_.begin());
        used_ += image.sizeInBytes();
        // The new entry is exempt from the eviction it causes, so older ones make room for it.
        evictToFit(png.bufferIdentity());
    }
    handOver();
}

DecodedImages::Supersession DecodedImages::nextSupersession() { return supersessions_.fetch_add(1) + 1; }

void DecodedImages::supersede(const PngData& png) { supersede(png, nextSupersession()); }

bool DecodedImages::keepsSuperseded(const PngData& png, Supersession when) const
{
    const PixelCachePartLock lock(mutex_);
    return when == supersessions_.load() || shownKey(png.bufferIdentity());
}

// Keeps the entry as an older snapshot only if `when` is still the last number drawn. If 5 was
// drawn for this PNG and 6 since, the call with 5 erases the entry, unless it is shown.
void DecodedImages::supersede(const PngData& png, Supersession when)
{
    {
        const PixelCachePartLock lock(mutex_);
        const auto found = index_.constFind(png.bufferIdentity());
        // A PNG already superseded is left alone, or its key would stand in superseded_ twice.
        if (found == index_.constEnd() || found.value()->superseded)
            return;
        if (when != supersessions_.load()) {
            // Another value was superseded since: this one is no latest older snapshot.
            if (!shownKey(png.bufferIdentity()))
                erase(found.value());
        } else {
            found.value()->superseded = true;
            superseded_.push_back(png.bufferIdentity());
        }
        // Both branches take the front key out of superseded_ (erase does so through makeCurrent),
        // so the loop ends. Each key listed there has an entry, because erasing one unlists it
        // first.
        while (int(superseded_.size()) > keptSuperseded) {
            // An older snapshot that is still shown (another layer holds the same bytes) is current.
            const Iterator oldest = index_.value(superseded_.front());
            if (shownKey(superseded_.front()))
                makeCurrent(oldest);
            else
                erase(oldest);
        }
    }
    handOver();
}

bool DecodedImages::releaseIfForLevels(const PngData& png)
{
    {
        const PixelCachePartLock lock(mutex_);
        const auto found = index_.constFind(png.bufferIdentity());
        if (found == index_.constEnd() || !found.value()->forLevels || shownKey(png.bufferIdentity()))
            return false;
        erase(found.value());
    }
    handOver();
    return true;
}

bool DecodedImages::holdsForLevels(const PngData& png) const
{
    const PixelCachePartLock lock(mutex_);
    const auto found = index_.constFind(png.bufferIdentity());
    return found != index_.constEnd() && found.value()->forLevels;
}

void DecodedImages::use(Iterator entry, bool forLevels)
{
    // Splicing moves the node without invalidating iterators, so the tables need no update.
    entries_.splice(entries_.begin(), entries_, entry);
    makeCurrent(entry);
    if (!forLevels)
        entry->forLevels = false;
}

void DecodedImages::makeCurrent(Iterator entry)
{
    if (!entry->superseded)
        return;
    entry->superseded = false;
    superseded_.remove(entry->png.bufferIdentity());
}

void DecodedImages::show(const void* viewer, std::vector<PngData> shown)
{
    std::vector<PngData> before;
    {
        const PixelCachePartLock lock(mutex_);
        std::vector<PngData>& held = viewers_[viewer];
        // A view says what it shows on every paint; mostly nothing has changed.
        if (std::equal(held.begin(), held.end(), shown.begin(), shown.end(),
                       [](const PngData& a, const PngData& b) { return a.sharesBufferWith(b); }))
            return;
        // Counted up before down, a PNG in both lists goes from 1 to 2 and back to 1 instead of
        // passing through 0.
        countShown(shown, 1);
        countShown(held, -1);
        before.swap(held);
        held = std::move(shown);
        // Values this viewer no longer shows may have become evictable just now.
        evictToFit();
    }
    // The values a viewer let go are released outside the lock.
    handOver();
}

void DecodedImages::forget(const void* viewer)
{
    std::vector<PngData> before;
    {
        const PixelCachePartLock lock(mutex_);
        const auto found = viewers_.find(viewer);
        if (found == viewers_.end())
            return;
        countShown(found->second, -1);
        before.swap(found->second);
        viewers_.erase(found);
        evictToFit();
    }
    handOver();
}

// Adds `to` to each viewer showing `from`, so it is spared like a shown image before the viewer
// names it itself. The viewer's next differing list replaces the addition.
void DecodedImages::showAlongside(const PngData& from, const PngData& to)
{
    if (from.isEmpty() || to.isEmpty() || from.sharesBufferWith(to))
        return;
    const PixelCachePartLock lock(mutex_);
    if (!shownKey(from.bufferIdentity()))
        return;
    for (auto& [viewer, shown] : viewers_) {
        for (const PngData& png : shown) {
            if (png.sharesBufferWith(from)) {
                shown.push_back(to);
                // One count for the one element added, which show or forget takes off again with
                // the rest of the list.
                shownCount_[to.bufferIdentity()] += 1;
                // Needed for more than speed: push_back may have moved the elements this loop is
                // iterating over.
                break;
            }
        }
    }
}

bool DecodedImages::isShown(const PngData& png) const
{
    const PixelCachePartLock lock(mutex_);
    return shownKey(png.bufferIdentity());
}

// Empty PNGs are skipped on the way up and down alike, so the counts stay balanced. Call with the
// mutex held.
void DecodedImages::countShown(const std::vector<PngData>& shown, int step)
{
    for (const PngData& png : shown) {
        if (png.isEmpty())
            continue;
        int& count = shownCount_[png.bufferIdentity()];
        count += step;
        if (count <= 0)
            shownCount_.remove(png.bufferIdentity());
    }
}

// Drops shown images and remembered refusals too, but keeps the viewers and their counts: a shown
// PNG decoded again is spared from eviction at once.
void DecodedImages::clear()
{
    std::list<Entry> dropped;
    {
        const PixelCachePartLock lock(mutex_);
        dropped.swap(entries_);
        for (Entry& entry : dropped)
            released_.push_back(std::move(entry.image));
        index_.clear();
        encodings_.clear();
        superseded_.clear();
        used_ = 0;
        refusals_.clear();
        refusalOrder_.clear();
    }
    // Buffers are released outside the lock, images where release_ says.
    handOver();
}

std::optional<QString> DecodedImages::findRefusal(const PngData& png)
{
    if (png.isEmpty())
        return std::nullopt;
    const PixelCachePartLock lock(mutex_);
    const auto found = refusals_.constFind(png.bufferIdentity());
    if (found == refusals_.constEnd())
        return std::nullopt;
    // While the entry's weak reference lives, no other buffer can take this address; an
    // expired one is left for the oldest-first trimming.
    if (found->buffer.expired())
        return std::nullopt;
    return found->description;
}

void DecodedImages::insertRefusal(const PngData& png, const QString& refusal)
{
    if (png.isEmpty())
        return;
    const PixelCachePartLock lock(mutex_);
    const void* key = png.bufferIdentity();
    // A repeated refusal replaces the text and the weak reference but keeps its place in the
    // order, so each key is listed once and trimming removes one refusal per key.
    if (!refusals_.contains(key))
        refusalOrder_.push_back(key);
    refusals_.insert(key, Refusal{png.weakBuffer(), refusal});
    while (int(refusalOrder_.size()) > maxRefusals) {
        refusals_.remove(refusalOrder_.front());
        refusalOrder_.pop_front();
    }
}

int DecodedImages::refusalCount() const
{
    const PixelCachePartLock lock(mutex_);
    return int(refusals_.size());
}

// Read without the lock, so it may briefly exceed the budget while an insertion has added its
// bytes and not yet evicted.
qint64 DecodedImages::cachedBytes() const { return used_.load(std::memory_order_relaxed); }

int DecodedImages::count() const
{
    const PixelCachePartLock lock(mutex_);
    return int(entries_.size());
}

void DecodedImages::erase(Iterator entry)
{
    // The size and cache key must be read before the image is moved out below. Call with the mutex
    // held, and handOver after letting it go.
    used_ -= entry->image.sizeInBytes();
    makeCurrent(entry);
    index_.remove(entry->png.bufferIdentity());
    const auto encoding = encodings_.constFind(entry->image.cacheKey());
    // Another entry with the same image may have taken over this key; its record must stay.
    if (encoding != encodings_.constEnd() && encoding.value() == entry)
        encodings_.erase(encoding);
    released_.push_back(std::move(entry->image));
    entries_.erase(entry);
}

// Takes the mutex itself, so callers end their locked block first. Swapping gives each parked
// image to one thread only; without a release_ they are dropped here, outside the lock.
void DecodedImages::handOver()
{
    std::vector<QImage> images;
    {
        const PixelCachePartLock lock(mutex_);
        images.swap(released_);
    }
    if (!images.empty() && release_)
        release_(std::move(images));
}

// Walks from the least recently used entry forward, passing over `kept` and shown ones. With a
// budget of 100 and entries of 40, 50 and 30, the last one shown, 120 is too much: the 30 is
// passed over, the 50 erased, and 70 ends the loop. The total can stay above the budget when only
// spared entries remain.
void DecodedImages::evictToFit(const void* kept)
{
    if (entries_.empty())
        return;
    const qint64 budget = budget_(used_);
    auto next = entries_.end();
    while (used_ > budget && next != entries_.begin()) {
        const Iterator candidate = std::prev(next);
        const void* key = candidate->png.bufferIdentity();
        // `next` stays valid when the candidate before it is erased, so it moves only past entries
        // that are spared.
        if (key == kept || shownKey(key))
            next = candidate;
        else
            erase(candidate);
    }
}
