#include "models/pixels/ReducedCopies.h"

#include <algorithm>

ReducedCopies::ReducedCopies(int capacity)
    : capacity_(std::max(1, capacity))
{
}

ReducedCopies::Found ReducedCopies::find(const PngData& png, QSize size)
{
    std::lock_guard lock(mutex_);
    const auto found = index_.find(png.bufferIdentity());
    if (png.isEmpty() || found == index_.end() || found.value()->value.expired())
        return {};
    if (found.value()->key == superseded_)
        superseded_ = nullptr;
    entries_.splice(entries_.begin(), entries_, found.value());
    const Entry& entry = entries_.front();
    for (const QImage& made : entry.sizes)
        if (made.size() == size)
            return {made, entry.reduced};
    return {QImage(), entry.reduced};
}

QImage ReducedCopies::reducedOf(const PngData& png) const
{
    std::lock_guard lock(mutex_);
    const auto found = index_.constFind(png.bufferIdentity());
    if (png.isEmpty() || found == index_.constEnd() || found.value()->value.expired())
        return QImage();
    return found.value()->reduced;
}

void ReducedCopies::keep(const PngData& png, const QImage& reduced, const QImage& thumbnail)
{
    if (png.isEmpty() || reduced.isNull())
        return;
    const void* key = png.bufferIdentity();
    std::lock_guard lock(mutex_);
    const auto found = index_.find(key);
    if (found != index_.end() && found.value()->value.expired())
        erase(found.value());
    // A value kept already has this very copy: only the thumbnail is new.
    if (const auto kept = index_.find(key); kept != index_.end()) {
        entries_.splice(entries_.begin(), entries_, kept.value());
    } else {
        entries_.push_front(Entry{key, png.weakBuffer(), reduced, {}});
        index_.insert(key, entries_.begin());
    }
    if (!thumbnail.isNull()) {
        std::vector<QImage>& sizes = entries_.front().sizes;
        // A few sizes per value: the layer row, the tab, and a change of screen scale.
        if (sizes.size() >= 4)
            sizes.erase(sizes.begin());
        sizes.push_back(thumbnail);
    }
    eraseLapsedAndOld();
}

void ReducedCopies::supersede(const PngData& png)
{
    const void* key = png.bufferIdentity();
    std::lock_guard lock(mutex_);
    if (key == superseded_)
        return;
    if (superseded_)
        erase(index_.value(superseded_));
    const auto found = index_.find(key);
    superseded_ = found != index_.end() && !found.value()->value.expired() ? key : nullptr;
}

void ReducedCopies::erase(Iterator entry)
{
    if (entry->key == superseded_)
        superseded_ = nullptr;
    index_.remove(entry->key);
    entries_.erase(entry);
}

void ReducedCopies::eraseLapsedAndOld()
{
    for (auto it = entries_.begin(); it != entries_.end();) {
        const auto next = std::next(it);
        if (it->value.expired())
            erase(it);
        it = next;
    }
    while (int(entries_.size()) > capacity_)
        erase(std::prev(entries_.end()));
}

int ReducedCopies::count() const
{
    std::lock_guard lock(mutex_);
    return int(entries_.size());
}

void ReducedCopies::clear()
{
    std::lock_guard lock(mutex_);
    entries_.clear();
    index_.clear();
    superseded_ = nullptr;
}
