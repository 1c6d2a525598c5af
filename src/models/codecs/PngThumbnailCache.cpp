/*
 * Reduces decoded images by averaging square blocks and makes thumbnails from the reduced copies.
 * A request looks for a finished size, then for a reduced copy, and decodes the PNG when there is
 * neither. Lookups and stores take the mutex, while decoding, reducing and scaling run without it,
 * so an entry has to be looked up afresh before storing. The list keeps the order of use and the
 * hash finds its nodes, so both must change together. An edit can pass its predecessor's reduced
 * copy on, and superseding a second value drops the first one's entry.
 */
#include "models/codecs/PngThumbnailCache.h"

#include "models/codecs/PngCodec.h"
#include "support/ImageRows.h"
#include "support/ParallelStrips.h"

#include <algorithm>
#include <numeric>
#include <cstdint>

namespace {

// The division rounds down, so the reduced longer side does not fall below reducedSide: 4000 ×
// 3000 gives 4000 / 256 = 15, and a longer side of 511 or less gives 1, meaning no reduction.
int reductionFactor(QSize size)
{
    return std::max(1, std::max(size.width(), size.height()) / PngThumbnailCache::reducedSide);
}

QSize reducedSize(QSize size, int factor)
{
    // Rounded up, so a partial block at the right or bottom edge still gets a pixel: 4000 × 3000
    // by 15 becomes 267 × 200.
    return QSize((size.width() + factor - 1) / factor, (size.height() + factor - 1) / factor);
}

// The given rows of reduced, in one parallel pass: each pixel the mean of a factor × factor
// block of the image (fewer at the right and bottom edges), in premultiplied colour, so
// coverage and colour average alike. image is premultiplied ARGB32; a shared reduced is
// copied first.
void reduceRows(const QImage& image, int factor, QImage& reduced, const std::vector<int>& rows)
{
    const int width = image.width();
    const int height = image.height();
    const int reducedWidth = reduced.width();
    const ImageRows out(reduced);
    ParallelStrips::runBands(int(rows.size()), 4, [&](int begin, int end) {
        // Four channel totals for each reduced pixel, separate for each band, so bands share no
        // sums. Bands write straight into reduced, so rows must not name a row twice.
        std::vector<std::uint32_t> sums(size_t(reducedWidth) * 4);
        for (int k = begin; k < end; ++k) {
            const int ry = rows[size_t(k)];
            std::fill(sums.begin(), sums.end(), 0);
            const int top = ry * factor;
            const int bottom = std::min(height, top + factor);
            for (int y = top; y < bottom; ++y) {
                const auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
                std::uint32_t* s = sums.data();
                for (int left = 0; left < width; left += factor, s += 4) {
                    const int right = std::min(width, left + factor);
                    std::uint32_t a = 0, r = 0, g = 0, b = 0;
                    for (int x = left; x < right; ++x) {
                        const std::uint32_t p = row[x];
                        a += p >> 24;
                        r += (p >> 16) & 0xff;
                        g += (p >> 8) & 0xff;
                        b += p & 0xff;
                    }
                    s[0] += a;
                    s[1] += r;
                    s[2] += g;
                    s[3] += b;
                }
            }
            std::uint32_t* row = out.row<std::uint32_t>(ry);
            for (int rx = 0; rx < reducedWidth; ++rx) {
                // Edge blocks divide by the pixels they really cover: with width 4000 and factor
                // 15, the last column (rx 266) spans 4000 - 3990 = 10 pixels, so 150 over a full
                // 15 rows.
                const std::uint32_t count = std::uint32_t((std::min(width, (rx + 1) * factor) - rx * factor) * (bottom - top));
                const std::uint32_t* s = &sums[size_t(rx) * 4];
                // Adding half the count rounds to nearest. All channels round alike, so a colour
                // no greater than its alpha stays so, as premultiplied pixels require.
                const auto mean = [count](std::uint32_t sum) { return (sum + count / 2) / count; };
                row[rx] = mean(s[0]) << 24 | mean(s[1]) << 16 | mean(s[2]) << 8 | mean(s[3]);
            }
        }
    });
}

QImage premultiplied(const QImage& image)
{
    return image.format() == QImage::Format_ARGB32_Premultiplied ? image
                                                                  : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage reducedCopy(const QImage& source)
{
    const int factor = reductionFactor(source.size());
    if (factor == 1)
        return source;
    const QImage image = premultiplied(source);
    QImage reduced(reducedSize(image.size(), factor), QImage::Format_ARGB32_Premultiplied);
    std::vector<int> rows(size_t(reduced.height()));
    std::iota(rows.begin(), rows.end(), 0);
    reduceRows(image, factor, reduced, rows);
    return reduced;
}

}

// Room for at least one entry, so the one keepReduced has just put in front is not dropped again
// for capacity.
PngThumbnailCache::PngThumbnailCache(int capacity)
    : capacity_(std::max(1, capacity))
{
}

PngThumbnailCache& PngThumbnailCache::shared()
{
    static PngThumbnailCache cache;
    return cache;
}

std::optional<QImage> PngThumbnailCache::scaled(const PngData& png, QSize size)
{
    if (size.isEmpty() || png.isEmpty())
        return std::nullopt;
    const void* key = png.bufferIdentity();
    QImage reduced;
    {
        std::lock_guard lock(mutex_);
        const auto found = index_.find(key);
        if (found != index_.end() && !found.value()->value.expired()) {
            // Shown again, so the next supersede must not erase it.
            if (key == superseded_)
                superseded_ = nullptr;
            // Splicing moves the node without invalidating its iterator, so the index needs no
            // update.
            entries_.splice(entries_.begin(), entries_, found.value());
            Entry& entry = entries_.front();
            for (const QImage& made : entry.sizes)
                if (made.size() == size)
                    return made;
            reduced = entry.reduced;
        }
    }
    if (reduced.isNull()) {
        const std::optional<QImage> image = PngCodec::decode(png);
        if (!image)
            return std::nullopt;
        reduced = reducedCopy(*image);
    }
    // Sizes near the reduced copy's own are made from the full image, which stays averaged.
    QImage made;
    // With a reduced copy of 267 × 200, a thumbnail 133 wide is made from it (266 <= 267), while
    // one 134 wide decodes the full image.
    if (std::max(size.width(), size.height()) * 2 <= std::max(reduced.width(), reduced.height()) || reduced.size() == size)
        made = reduced.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    else if (const std::optional<QImage> image = PngCodec::decode(png))
        made = image->scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    else
        return std::nullopt;

    std::lock_guard lock(mutex_);
    // Other threads may have added, replaced or dropped the entry while the lock was free, so the
    // earlier iterator cannot be reused.
    auto found = index_.find(key);
    if (found == index_.end() || found.value()->value.expired()) {
        keepReduced(png, reduced);
        found = index_.find(key);
    } else {
        entries_.splice(entries_.begin(), entries_, found.value());
    }
    // Kept in the order made, which a hit does not change: a fifth size pushes out the first one
    // made.
    std::vector<QImage>& sizes = found.value()->sizes;
    // A few sizes per value: the layer row, the tab, and a change of screen scale.
    if (sizes.size() >= 4)
        sizes.erase(sizes.begin());
    sizes.push_back(made);
    return made;
}

void PngThumbnailCache::carryOver(const PngData& from, const PngData& to, const QImage& image,
                                  const std::vector<std::pair<int, int>>& changedRows)
{
    if (to.isEmpty() || image.isNull())
        return;
    const int factor = reductionFactor(image.size());
    QImage reduced;
    {
        std::lock_guard lock(mutex_);
        const auto found = index_.find(from.bufferIdentity());
        if (found == index_.end() || found.value()->value.expired())
            return;
        // The copy shares its pixels until reduceRows writes to it, so the entry of from keeps its
        // own.
        reduced = found.value()->reduced;
    }
    // Kept for thumbnails of the same size only; an image small enough to be its own copy has
    // nothing to carry over.
    if (factor == 1 || reduced.size() != reducedSize(image.size(), factor))
        return;
    std::vector<int> rows;
    for (auto [first, last] : changedRows) {
        first = std::clamp(first, 0, image.height());
        // Clamping to first turns a reversed range into an empty one, which is skipped.
        last = std::clamp(last, first, image.height());
        if (first == last)
            continue;
        // last is exclusive, hence last - 1: with factor 15, rows [20, 31) touch reduced rows 1
        // and 2, but [20, 30) only row 1.
        for (int ry = first / factor; ry <= (last - 1) / factor; ++ry)
            rows.push_back(ry);
    }
    // Neighbouring ranges may share a reduced row.
    std::sort(rows.begin(), rows.end());
    // Besides saving work, this keeps two bands from writing the same row at once.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    reduceRows(premultiplied(image), factor, reduced, rows);

    std::lock_guard lock(mutex_);
    keepReduced(to, reduced);
}

void PngThumbnailCache::keepReduced(const PngData& png, const QImage& reduced)
{
    const void* key = png.bufferIdentity();
    if (const auto found = index_.find(key); found != index_.end())
        erase(found.value());
    // Starts with no sizes, since thumbnails made from an earlier reduced copy would show old
    // pixels.
    entries_.push_front(Entry{key, png.weakBuffer(), reduced, {}});
    index_.insert(key, entries_.begin());
    eraseLapsedAndOld();
}

void PngThumbnailCache::supersede(const PngData& png)
{
    const void* key = png.bufferIdentity();
    std::lock_guard lock(mutex_);
    if (key == superseded_)
        return;
    // superseded_ is reset wherever its entry goes, so this lookup finds a valid iterator.
    // Superseding A and then B erases A here and marks B below.
    if (superseded_)
        erase(index_.value(superseded_));
    const auto found = index_.find(key);
    superseded_ = found != index_.end() && !found.value()->value.expired() ? key : nullptr;
}

void PngThumbnailCache::erase(Iterator entry)
{
    if (entry->key == superseded_)
        superseded_ = nullptr;
    // The key is read from the entry, so the index must be cleared before the node is destroyed.
    index_.remove(entry->key);
    entries_.erase(entry);
}

void PngThumbnailCache::eraseLapsedAndOld()
{
    for (auto it = entries_.begin(); it != entries_.end();) {
        // Taken first, because erasing invalidates the iterator to the erased node.
        const auto next = std::next(it);
        if (it->value.expired())
            erase(it);
        it = next;
    }
    // Lapsed entries are already gone, so they do not push out live ones.
    while (int(entries_.size()) > capacity_)
        erase(std::prev(entries_.end()));
}

int PngThumbnailCache::count() const
{
    std::lock_guard lock(mutex_);
    return int(entries_.size());
}

void PngThumbnailCache::clear()
{
    std::lock_guard lock(mutex_);
    entries_.clear();
    index_.clear();
    // A mark left without an entry would make the next supersede erase through an iterator that
    // points at nothing.
    superseded_ = nullptr;
}
