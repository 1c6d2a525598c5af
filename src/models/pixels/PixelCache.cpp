#include "models/pixels/PixelCache.h"

#include "models/CanvasLimits.h"
#include "models/png/PngCodec.h"
#include "models/png/PremultipliedPixels.h"
#include "models/pixels/BackgroundImages.h"
#include "models/pixels/CopyOnWriteImage.h"
#include "models/pixels/DecodedImages.h"
#include "models/pixels/LayerRows.h"
#include "models/pixels/ImageReduction.h"
#include "models/pixels/MachineBudget.h"
#include "models/pixels/MaskOutlines.h"
#include "models/pixels/PendingCompressions.h"
#include "models/pixels/ReducedCopies.h"
#include "support/LargeImageAllocation.h"
#include "support/ParallelStrips.h"

#include <QColorSpace>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <tuple>


PixelCache::PixelCache() : PixelCache(Limits{}) {}

PixelCache::PixelCache(Limits limits) : machine_(std::make_unique<MachineBudget>(std::move(limits.machineMemory)))
{
    // Reduced copies count against the decoded images' budget; of their own, beyond what is
    // shown, they keep at most half of it. Each part asks with its lock held: the other's bytes
    // are read without its lock (see PixelCachePartLock).
    // The images held for bytes still to be made count against the decoded images' budget too.
    const auto decodedBudget = [this, fixed = limits.decodedBytes](qint64 held) -> qint64 {
        if (fixed)
            return *fixed;
        const qint64 others = (reduced_ ? reduced_->bytes() : 0) + (pending_ ? pending_->heldBytes() : 0);
        return std::max<qint64>(0, machine_->bytesFor(held + others) - others);
    };
    const auto reducedBudget = [this, fixed = limits.reducedBytes](qint64 held) -> qint64 {
        if (fixed)
            return *fixed;
        return machine_->bytesFor(held + (decoded_ ? decoded_->cachedBytes() : 0)) / 2;
    };
    const auto tellListeners = [this] {
        const std::lock_guard lock(listenersMutex_);
        for (const auto& [listener, told] : listeners_)
            told();
    };
    // Values whose bytes are still to be made hold their images: a few at most, and no more bytes
    // of them than half of what the machine lets the cache keep.
    pending_ = std::make_unique<PendingCompressions>(
        PendingCompressions::Bound{pendingValues,
                                   [this] {
                                       const qint64 held = pending_->heldBytes() + (decoded_ ? decoded_->cachedBytes() : 0)
                                           + (reduced_ ? reduced_->bytes() : 0);
                                       return machine_->bytesFor(held) / 2;
                                   }},
        tellListeners);
    background_ = std::make_unique<BackgroundImages>(tellListeners);
    // An image let go of is dropped on the background thread: an edit's commit lets the image
    // before the one it started from go, and returning its memory is not the editor's to wait for.
    decoded_ = std::make_unique<DecodedImages>(
        decodedBudget, [this](std::vector<QImage> images) { background_->release(std::move(images)); });
    reduced_ = std::make_unique<ReducedCopies>(limits.reducedCopies, reducedBudget);
    maskOutlines_ = std::make_unique<MaskOutlines>(keptMaskOutlines);
}

PixelCache::~PixelCache() = default;

std::optional<QImage> PixelCache::decode(const PngData& png)
{
    return decodeChecked(png).toOptional();
}

Result<QImage> PixelCache::decodeChecked(const PngData& png) { return decode(png, Use::atFullSize); }

std::optional<QString> PixelCache::refusal(const PngData& png)
{
    const Result<QImage> decoded = decodeForLevels(png);
    return decoded ? std::nullopt : std::optional<QString>(decoded.error());
}

Result<QImage> PixelCache::decodeForLevels(const PngData& png) { return decode(png, Use::forLevels); }

std::optional<QImage> PixelCache::findDecoded(const PngData& png, Use use)
{
    return use == Use::atFullSize ? decoded_->find(png) : decoded_->findForLevels(png);
}

Result<QImage> PixelCache::decode(const PngData& png, Use use)
{
    if (std::optional<QImage> kept = findDecoded(png, use))
        return *kept;
    // An image being made in the background is finished rather than made a second time.
    if (background_->finish(png)) {
        if (std::optional<QImage> kept = findDecoded(png, use))
            return *kept;
    }
    if (std::optional<QImage> held = heldForBytesStillToBeMade(png, use))
        return *held;
    return decodeHere(png, use);
}

Result<QImage> PixelCache::decodeHere(const PngData& png, Use use)
{
    if (std::optional<QImage> kept = findDecoded(png, use))
        return *kept;
    if (std::optional<QString> refused = decoded_->findRefusal(png))
        return Failure{*refused};
    fullDecodes_.fetch_add(1, std::memory_order_relaxed);
    std::shared_ptr<const PngEncoder::StripIndex> strips;
    Result<QImage> decoded = PngCodec::decodeChecked(png, &strips);
    if (decoded) {
        if (use != Use::once)
            keepDecoded(png, *decoded, std::move(strips), use == Use::forLevels);
    } else if (decoded.failure().kind != FailureKind::outOfMemory)
        decoded_->insertRefusal(png, decoded.error()); // memory may be there next time; the bytes stay as they are
    return decoded;
}

void PixelCache::keepDecoded(const PngData& png, const QImage& image,
                             std::shared_ptr<const PngEncoder::StripIndex> strips, bool forLevels)
{
    // A job in the background that releaseEverything asked to stop keeps nothing: nothing is to be
    // kept once no project is open. The lock makes the question and the keeping one step, which
    // releaseEverything's clearing comes before or after.
    const std::lock_guard keeping(keepingMutex_);
    if (!BackgroundImages::stopRequested())
        decoded_->insert(png, image, std::move(strips), forLevels);
}

void PixelCache::tellWhenMadeInBackground(const void* listener, std::function<void()> told)
{
    const std::lock_guard lock(listenersMutex_);
    listeners_.insert_or_assign(listener, std::move(told));
}

void PixelCache::stopTelling(const void* listener)
{
    const std::lock_guard lock(listenersMutex_);
    listeners_.erase(listener);
}

void PixelCache::setAfterSupersedingForTesting(std::function<void()> hook) { afterSuperseding_ = std::move(hook); }

std::optional<QImage> PixelCache::heldForBytesStillToBeMade(const PngData& png, Use use)
{
    const PendingCompressions::Held held = pending_->held(png);
    if (held.image.isNull())
        return std::nullopt;
    if (use != Use::once)
        decoded_->insert(png, held.image, held.strips, use == Use::forLevels);
    return held.image;
}

std::shared_ptr<const LayerRows> PixelCache::rowsAtHand(const PngData& png, Use use)
{
    if (std::optional<QImage> kept = decoded_->find(png))
        return LayerRows::ofImage(*kept);
    if (std::shared_ptr<const CopyOnWriteImage> image = background_->completing(png).image)
        return image;
    if (std::optional<QImage> held = heldForBytesStillToBeMade(png, use))
        return LayerRows::ofImage(*held);
    return nullptr;
}

std::shared_ptr<const LayerRows> PixelCache::rowsToCompare(const PngData& png)
{
    if (std::shared_ptr<const LayerRows> rows = rowsAtHand(png, Use::once))
        return rows;
    const Result<QImage> decoded = decode(png, Use::once);
    return decoded ? LayerRows::ofImage(*decoded) : nullptr;
}

std::optional<bool> PixelCache::samePixels(const PngData& a, const PngData& b)
{
    if (a.sharesBufferWith(b))
        return true;
    if (a.isEmpty() || b.isEmpty())
        return false;
    // An edit stored later changed some of the pixels it started from.
    for (const auto& [edit, other] : {std::pair(&a, &b), std::pair(&b, &a)}) {
        if (const std::optional<PngData> basis = pending_->held(*edit).basis; basis && basis->sharesBufferWith(*other))
            return false;
    }
    try {
        const std::shared_ptr<const LayerRows> x = rowsToCompare(a);
        const std::shared_ptr<const LayerRows> y = x ? rowsToCompare(b) : nullptr;
        if (!x || !y)
            return std::nullopt;
        if (x->size() != y->size())
            return false;
        LayerRows::Pins pins;
        x->pin(pins);
        y->pin(pins);
        const QSize size = x->size();
        const qsizetype rowBytes = qsizetype(size.width()) * 4;
        constexpr int bandRows = 32;
        std::atomic<bool> differ{false};
        std::atomic<bool> unreadable{false};
        ParallelStrips::runBands((size.height() + bandRows - 1) / bandRows, 4, [&](int first, int last) {
            std::vector<uchar> ours, theirs;
            for (int band = first; band < last && !differ && !unreadable; ++band) {
                const int top = band * bandRows;
                const int bottom = std::min(size.height(), top + bandRows);
                // Rows held are compared where they are; others are copied out a band at a time.
                const auto rows = [&](const LayerRows& from, std::vector<uchar>& buffer) -> const uchar* {
                    if (from.holdsEveryRow() && from.heldRow(top))
                        return nullptr;
                    buffer.resize(size_t(rowBytes) * size_t(bottom - top));
                    if (!from.copyRows(top, bottom, buffer.data(), rowBytes))
                        unreadable = true;
                    return buffer.data();
                };
                const uchar* xBand = rows(*x, ours);
                const uchar* yBand = rows(*y, theirs);
                for (int row = top; row < bottom && !unreadable; ++row) {
                    const uchar* xRow = xBand ? xBand + rowBytes * (row - top) : x->heldRow(row);
                    const uchar* yRow = yBand ? yBand + rowBytes * (row - top) : y->heldRow(row);
                    if (std::memcmp(xRow, yRow, size_t(rowBytes)) != 0) {
                        differ = true;
                        break;
                    }
                }
            }
        });
        if (unreadable)
            return std::nullopt;
        return !differ;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::shared_ptr<const LayerRows> PixelCache::rowsOf(const PngData& png)
{
    if (std::shared_ptr<const LayerRows> rows = rowsAtHand(png, Use::atFullSize))
        return rows;
    if (!decoded_->findRefusal(png) && !background_->has(png)) {
        if (std::shared_ptr<PngStripRows> strips = PngStripRows::of(png)) {
            // The edit's encoding compares the rows it changed with the image, and a view showing
            // the edit at full size reads it: by then it is at hand, at no cost to this thread.
            background_->add(png, [this, png, strips](bool) {
                if (const Result<QImage> image = decodeHere(png, Use::atFullSize))
                    strips->hold(*image);
            });
            return strips;
        }
    }
    const std::optional<QImage> image = decode(png);
    return image ? LayerRows::ofImage(*image) : nullptr;
}

void PixelCache::waitForBackground()
{
    pending_->makeAll();
    background_->drain();
}

void PixelCache::holdBackground(bool held)
{
    pending_->setPaused(held);
    background_->setPaused(held);
}

int PixelCache::pendingCount() const { return pending_->count(); }

qint64 PixelCache::pendingBytes() const { return pending_->heldBytes(); }

std::optional<QImage> PixelCache::thumbnail(const PngData& png, QSize size)
{
    if (size.isEmpty() || png.isEmpty())
        return std::nullopt;
    // The level thumbnails are made from depends on the image's size, which an entry knows, and
    // the header otherwise.
    QSize full = reduced_->fullSizeOf(png);
    if (full.isEmpty() && !png.isMade()) {
        if (const std::optional<QImage> held = heldForBytesStillToBeMade(png, Use::forLevels))
            full = held->size();
    }
    if (full.isEmpty()) {
        char header[8 + 8 + 13 + 4] = {};
        if (!png.read(0, header, std::min<qsizetype>(png.size(), qsizetype(sizeof header))))
            return std::nullopt;
        const std::optional<QSize> size = PngCodec::imageSize(QByteArray::fromRawData(header, sizeof header));
        if (!size || size->isEmpty())
            return std::nullopt;
        full = *size;
    }
    const int level = ImageReduction::levelWithSide(full, ReducedCopies::reducedSide);
    const ReducedCopies::Found found = reduced_->find(png, level, size);
    if (!found.thumbnail.isNull())
        return found.thumbnail;
    QImage base = found.reduced;
    if (base.isNull()) {
        const std::optional<QImage> made = reduced(png, level);
        if (!made)
            return std::nullopt;
        base = *made;
    }
    // Sizes near the level's own are made from the full image, which stays averaged.
    const bool fromReduced = std::max(size.width(), size.height()) * 2 <= std::max(base.width(), base.height())
        || base.size() == size;
    QImage made;
    if (fromReduced) {
        // Halved first while that stays at least twice the thumbnail's size: Qt splits a smooth
        // scaling of a larger image over threads of its own and waits for them, here on the
        // window's thread as it paints; the rest is scaled at once.
        const int times = ImageReduction::levelFor(base.size(), QSizeF(size) * 2);
        made = ImageReduction::halved(base, times).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    else if (const Result<QImage> image = decodeForLevels(png))
        made = image->scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    else
        return std::nullopt;
    reduced_->keep(png, full, level, base, made);
    releaseIfOnlyForLevels(png);
    return made;
}

std::optional<QImage> PixelCache::reduced(const PngData& png, int level)
{
    if (level <= 0)
        return decode(png);
    if (QImage kept = reduced_->level(png, level); !kept.isNull())
        return kept;
    // From the finest level kept above this one, or from the image, or from the bytes.
    auto [finerLevel, finer] = reduced_->finerThan(png, level);
    QSize full = reduced_->fullSizeOf(png);
    if (finer.isNull()) {
        if (std::optional<QImage> image = decoded_->findForLevels(png)) {
            finer = *image;
        } else if (std::optional<QImage> held = heldForBytesStillToBeMade(png, Use::forLevels)) {
            finer = *held;
        } else if (std::optional<std::pair<int, QImage>> later = reducedFromLaterSteps(png, level)) {
            std::tie(finerLevel, finer) = *later;
            if (finerLevel == level)
                return finer;
        } else {
            std::optional<std::pair<int, QImage>> made = reducedFromBytes(png, level);
            if (!made)
                return std::nullopt;
            std::tie(finerLevel, finer) = *made;
            if (finerLevel == level)
                return finer;
        }
        full = reduced_->fullSizeOf(png);
        if (full.isEmpty())
            full = finer.size();
    }
    const QImage made = ImageReduction::halved(finer, level - finerLevel);
    if (made.isNull())
        return std::nullopt;
    reduced_->keep(png, full, level, made);
    releaseIfOnlyForLevels(png);
    return made;
}

std::optional<std::pair<int, QImage>> PixelCache::reducedFromLaterSteps(const PngData& png, int level)
{
    const int kept = reduced_->earlierLevel(png, level);
    if (kept <= 0)
        return std::nullopt;
    // png's level is its successor's with some pixels put back, that one's its own successor's
    // with others, and so on to a level that is kept.
    std::vector<ReducedCopies::Earlier> steps;
    QImage latest;
    for (const PngData* at = &png; latest.isNull();) {
        std::optional<ReducedCopies::Earlier> step = reduced_->earlier(*at, kept);
        if (!step || steps.size() > 1024)
            return std::nullopt;
        steps.push_back(std::move(*step));
        at = &steps.back().successor;
        latest = reduced_->level(*at, kept);
    }
    QImage image = latest.copy();
    for (auto step = steps.rbegin(); step != steps.rend(); ++step)
        if (!step->before.putInto(image))
            return std::nullopt;
    reduced_->keep(png, steps.front().full, kept, image);
    return std::pair{kept, image};
}

std::optional<std::pair<int, QImage>> PixelCache::reducedFromBytes(const PngData& png, int level)
{
    if (decoded_->findRefusal(png))
        return std::nullopt;
    // A level is made while the bytes are decoded, band by band: no second pass over the whole
    // image, and unless a view shows it whole (the layer the next edit starts from), no memory
    // taken for it. Canvases read the finest level made here: a thumbnail's, coarser, is made
    // from it, and a canvas showing this image next finds its own already made.
    int made = level;
    QSize full;
    std::optional<ImageReduction::BandedHalving> halving;
    QImage whole;
    uchar* wholeBits = nullptr; // taken once: the bands are written on several threads
    qsizetype wholeBytesPerLine = 0;
    bool begun = false;
    std::shared_ptr<const PngEncoder::StripIndex> strips;
    const bool decoded = PngCodec::decodeBands(
        png,
        [&](QSize size) {
            begun = true;
            full = size;
            if (const int shown = reduced_->finestShownLevel(size); shown > 0)
                made = std::min(made, shown);
            halving.emplace(size, made);
            if (decoded_->isShown(png)) {
                whole = LargeImageAllocation::premultipliedImage(size.width(), size.height());
                if (whole.isNull())
                    return false;
                wholeBits = whole.bits();
                wholeBytesPerLine = whole.bytesPerLine();
            }
            return !halving->isNull();
        },
        [&](int firstRow, const QImage& rows) {
            halving->add(firstRow, rows);
            if (wholeBits) {
                const qsizetype bytes = qsizetype(rows.width()) * 4;
                for (int y = 0; y < rows.height(); ++y)
                    std::copy_n(rows.constScanLine(y), bytes, wholeBits + wholeBytesPerLine * (firstRow + y));
            }
        },
        &strips);
    if (begun)
        fullDecodes_.fetch_add(1, std::memory_order_relaxed);
    if (!decoded) {
        // Bytes of another layout, or damaged: decode reads them, or says why not.
        const std::optional<QImage> image = decode(png);
        if (!image)
            return std::nullopt;
        return std::pair{0, *image};
    }
    const QImage reduced = halving->finish();
    if (reduced.isNull())
        return std::nullopt;
    if (!whole.isNull())
        decoded_->insert(png, whole, std::move(strips));
    reduced_->keep(png, full, made, reduced);
    return std::pair{made, reduced};
}

std::shared_ptr<const SelectionMaskOutlinePlan> PixelCache::maskOutline(const PngData& mask)
{
    if (MaskOutlines::Outline kept = maskOutlines_->find(mask))
        return kept;
    // The mask's pixels are not kept for the outline: at the canvas's size they cost more than
    // the outline, which is all the ants need of them.
    const Result<QImage> pixels = decode(mask, Use::once);
    auto traced = std::make_shared<const SelectionMaskOutlinePlan>(
        pixels ? MaskOutlineTracing::buildOutline(*pixels) : SelectionMaskOutlinePlan{});
    maskTraces_.fetch_add(1, std::memory_order_relaxed);
    // A decode that ran out of memory may succeed at the next paint; a refusal of the bytes stays.
    if (pixels || pixels.failure().kind != FailureKind::outOfMemory)
        maskOutlines_->keep(mask, traced);
    return traced;
}

int PixelCache::maskOutlineCount() const { return maskOutlines_->count(); }

void PixelCache::show(const void* viewer, std::vector<PngData> shown, std::vector<std::pair<PngData, int>> shownLevels)
{
    std::vector<PngData> atLevels;
    atLevels.reserve(shownLevels.size());
    for (const auto& [png, level] : shownLevels)
        atLevels.push_back(png);
    decoded_->show(viewer, std::move(shown));
    reduced_->show(viewer, std::move(shownLevels));
    // An image shown at full size until now may be shown only at levels that are made already.
    for (const PngData& png : atLevels)
        releaseIfOnlyForLevels(png);
}

void PixelCache::releaseIfOnlyForLevels(const PngData& png)
{
    // While the image is at hand, it makes the levels views show of it that are still missing:
    // a canvas does not ask for the level of a layer it does not draw (one hidden under an
    // opaque layer), and the image would otherwise stay until it did.
    if (decoded_->holdsForLevels(png)) {
        const std::vector<int> missing = reduced_->missingShownLevels(png);
        if (const std::optional<QImage> image = missing.empty() ? std::nullopt : decoded_->findForLevels(png)) {
            for (const int level : missing) {
                if (const QImage made = ImageReduction::halved(*image, level); !made.isNull())
                    reduced_->keep(png, image->size(), level, made);
            }
        }
    }
    if (reduced_->holdsShownLevels(png))
        decoded_->releaseIfForLevels(png);
}

void PixelCache::forget(const void* viewer)
{
    decoded_->forget(viewer);
    reduced_->forget(viewer);
}

bool PixelCache::isShown(const PngData& png) const { return decoded_->isShown(png); }

bool PixelCache::isShown(const PngData& png, int level) const
{
    return level <= 0 ? decoded_->isShown(png) : reduced_->isShown(png, level);
}

bool PixelCache::holdsDecoded(const PngData& png) const { return decoded_->contains(png); }

qint64 PixelCache::decodedBytes() const { return decoded_->cachedBytes(); }

int PixelCache::decodedCount() const { return decoded_->count(); }

int PixelCache::reducedCount() const { return reduced_->count(); }

qint64 PixelCache::reducedBytes() const { return reduced_->bytes(); }

bool PixelCache::holdsReduced(const PngData& png, int level) const
{
    return level <= 0 ? decoded_->contains(png) : !reduced_->levelsOf(png)[level].isNull();
}

void PixelCache::clear()
{
    decoded_->clear();
    reduced_->clear();
    maskOutlines_->clear();
}

void PixelCache::releaseEverything()
{
    // Nothing here waits for the background. Its job under way is asked to stop and keeps nothing
    // from then on (keepDecoded); the compression under way stops, and values still to be made that
    // nobody holds any more (the closed projects' steps) go.
    pending_->stop();
    background_->cancel();
    {
        const std::lock_guard keeping(keepingMutex_);
        clear();
    }
    background_->cancel(LargeImageAllocation::returnKeptMemory);
}
