/*
 * Keeps decoded images under the address of their PNG buffer, in a list ordered by use, with
 * hashes holding iterators into that list. Lookups move an entry to the front and lift its
 * superseded mark; inserting adds at the front and then evicts from the back until the decoded
 * bytes fit the budget. Refusals live in separate tables with their own oldest-first limit. One
 * mutex guards it all: public methods take it, and the private helpers rely on their caller
 * holding it.
 */
#include "models/codecs/PngImageCache.h"

PngImageCache::PngImageCache(qint64 budgetBytes) : budget_(budgetBytes) {}

std::optional<QImage> PngImageCache::find(const PngData& png)
{
    std::optional<Found> found = findWithStrips(png);
    if (!found)
        return std::nullopt;
    return std::move(found->image);
}

std::optional<PngImageCache::Found> PngImageCache::findWithStrips(const PngData& png)
{
    std::lock_guard lock(mutex_);
    const auto found = index_.constFind(png.bufferIdentity());
    if (found == index_.constEnd())
        return std::nullopt;
    // Splicing relinks the node without moving it, so the iterators held in both hashes stay
    // valid.
    entries_.splice(entries_.begin(), entries_, found.value());
    makeCurrent(found.value());
    return Found{found.value()->image, found.value()->strips};
}

std::optional<PngData> PngImageCache::findEncodingOf(const QImage& image)
{
    if (image.isNull())
        return std::nullopt;
    std::lock_guard lock(mutex_);
    const auto found = encodings_.constFind(image.cacheKey());
    if (found == encodings_.constEnd())
        return std::nullopt;
    entries_.splice(entries_.begin(), entries_, found.value());
    makeCurrent(found.value());
    return found.value()->png;
}

void PngImageCache::insert(const PngData& png, const QImage& image, std::shared_ptr<const PngEncoder::StripIndex> strips)
{
    if (png.isEmpty() || image.isNull() || image.sizeInBytes() > budget_)
        return;
    std::lock_guard lock(mutex_);
    // An entry already kept for this buffer goes first, so that its bytes are not counted twice in
    // used_.
    const auto found = index_.find(png.bufferIdentity());
    if (found != index_.end())
        erase(found.value());
    entries_.push_front(Entry{png, image, std::move(strips)});
    index_.insert(png.bufferIdentity(), entries_.begin());
    // The same image may already be listed for another PNG; the newer entry then takes over the
    // key.
    if (entries_.front().strips)
        encodings_.insert(image.cacheKey(), entries_.begin());
    used_ += image.sizeInBytes();
    // The new entry is at the front and fits the budget by itself, so eviction stops before
    // reaching it.
    evictToFit();
}

void PngImageCache::supersede(const PngData& png)
{
    std::lock_guard lock(mutex_);
    const auto found = index_.constFind(png.bufferIdentity());
    if (found == index_.constEnd() || found.value()->superseded)
        return;
    found.value()->superseded = true;
    superseded_.push_back(png.bufferIdentity());
    // Each erase also takes the key off superseded_ through makeCurrent, which ends the loop: with
    // one kept, marking a second makes the size 2 and the older entry goes.
    while (int(superseded_.size()) > keptSuperseded)
        erase(index_.value(superseded_.front()));
}

void PngImageCache::makeCurrent(Iterator entry)
{
    if (!entry->superseded)
        return;
    entry->superseded = false;
    superseded_.remove(entry->png.bufferIdentity());
}

void PngImageCache::clear()
{
    std::list<Entry> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(entries_);
        index_.clear();
        encodings_.clear();
        superseded_.clear();
        used_ = 0;
        refusals_.clear();
        refusalOrder_.clear();
    }
    // Images and buffers are released outside the lock.
}

std::optional<QString> PngImageCache::findRefusal(const PngData& png)
{
    if (png.isEmpty())
        return std::nullopt;
    std::lock_guard lock(mutex_);
    const auto found = refusals_.constFind(png.bufferIdentity());
    if (found == refusals_.constEnd())
        return std::nullopt;
    // While the entry's weak reference lives, no other buffer can take this address; an
    // expired one is left for the oldest-first trimming.
    if (found->buffer.expired())
        return std::nullopt;
    return found->description;
}

void PngImageCache::insertRefusal(const PngData& png, const QString& refusal)
{
    if (png.isEmpty())
        return;
    std::lock_guard lock(mutex_);
    const void* key = png.bufferIdentity();
    // A key already present keeps its place in the order, so each key is queued once and both
    // containers stay the same size.
    if (!refusals_.contains(key))
        refusalOrder_.push_back(key);
    refusals_.insert(key, Refusal{png.weakBuffer(), refusal});
    while (int(refusalOrder_.size()) > maxRefusals) {
        refusals_.remove(refusalOrder_.front());
        refusalOrder_.pop_front();
    }
}

int PngImageCache::refusalCount() const
{
    std::lock_guard lock(mutex_);
    return int(refusals_.size());
}

qint64 PngImageCache::cachedBytes() const
{
    std::lock_guard lock(mutex_);
    return used_;
}

int PngImageCache::count() const
{
    std::lock_guard lock(mutex_);
    return int(entries_.size());
}

void PngImageCache::erase(Iterator entry)
{
    used_ -= entry->image.sizeInBytes();
    // Takes the key out of superseded_, which must name only entries still in index_.
    makeCurrent(entry);
    index_.remove(entry->png.bufferIdentity());
    // Another entry with the same image may own this key by now, so it is removed only if it
    // points here.
    const auto encoding = encodings_.constFind(entry->image.cacheKey());
    if (encoding != encodings_.constEnd() && encoding.value() == entry)
        encodings_.erase(encoding);
    entries_.erase(entry);
}

void PngImageCache::evictToFit()
{
    while (used_ > budget_ && !entries_.empty())
        erase(std::prev(entries_.end()));
}
