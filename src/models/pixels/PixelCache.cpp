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
#include "models/pixels/ReducedCopies.h"
#include "support/LargeImageAllocation.h"
#include "support/ParallelStrips.h"

#include <QColorSpace>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <new>
#include <thread>
#include <tuple>

namespace {

// Decoding yields an image with no metadata, so only such an image may stand for the
// decode of fresh bytes; an image carrying a colour space, text or a device pixel ratio
// would hand those to the next decode.
bool metadataIsDefault(const QImage& image)
{
    static const QImage plain(1, 1, QImage::Format_ARGB32_Premultiplied);
    return image.devicePixelRatio() == 1.0 && !image.colorSpace().isValid() && image.textKeys().isEmpty()
        && image.offset() == plain.offset() && image.dotsPerMeterX() == plain.dotsPerMeterX()
        && image.dotsPerMeterY() == plain.dotsPerMeterY();
}

}

PixelCache::PixelCache() : PixelCache(Limits{}) {}

PixelCache::PixelCache(Limits limits) : machine_(std::make_unique<MachineBudget>(std::move(limits.machineMemory)))
{
    // Reduced copies count against the decoded images' budget; of their own, beyond what is
    // shown, they keep at most half of it. Each part asks with its lock held: the other's bytes
    // are read without its lock (see PixelCachePartLock).
    const auto decodedBudget = [this, fixed = limits.decodedBytes](qint64 held) -> qint64 {
        if (fixed)
            return *fixed;
        const qint64 reduced = reduced_ ? reduced_->bytes() : 0;
        return std::max<qint64>(0, machine_->bytesFor(held + reduced) - reduced);
    };
    const auto reducedBudget = [this, fixed = limits.reducedBytes](qint64 held) -> qint64 {
        if (fixed)
            return *fixed;
        return machine_->bytesFor(held + (decoded_ ? decoded_->cachedBytes() : 0)) / 2;
    };
    background_ = std::make_unique<BackgroundImages>([this] {
        const std::lock_guard lock(listenersMutex_);
        for (const auto& [listener, told] : listeners_)
            told();
    });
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
            decoded_->insert(png, *decoded, std::move(strips), use == Use::forLevels);
    } else if (decoded.failure().kind != FailureKind::outOfMemory)
        decoded_->insertRefusal(png, decoded.error()); // memory may be there next time; the bytes stay as they are
    return decoded;
}

std::optional<PngData> PixelCache::encode(const QImage& image)
{
    return encode(image, std::nullopt);
}

std::optional<PngData> PixelCache::encode(const QImage& image, const std::optional<PngData>& basis)
{
    // The untouched pixels of one of our own encodings (a fill shown and then committed, say)
    // are those bytes already.
    if (!image.isNull() && image.format() == QImage::Format_ARGB32_Premultiplied) {
        if (std::optional<PngData> same = decoded_->findEncodingOf(image))
            return same;
    }
    std::optional<PngCodec::Encoding> encoded;
    if (basis) {
        basis->make();
        if (const std::optional<DecodedImages::Found> earlier = decoded_->findWithStrips(*basis);
            earlier && earlier->strips) {
            encoded = PngCodec::encodeEdit(image,
                                           PngCodec::Basis{*basis, PngEncoder::Basis(*earlier->strips, earlier->image)});
            // Every strip reused: nothing changed, the basis stays what it is.
            if (encoded && encoded->png.sharesBufferWith(*basis))
                return *basis;
        }
    }
    if (!encoded)
        encoded = PngCodec::encodeIndexed(image);
    if (!encoded)
        return std::nullopt;
    if (basis)
        supersede(*basis, *encoded);
    // Invalid premultiplied input (a colour above its alpha) does not decode back to the
    // same words; keeping it would make a kept decode differ from a fresh one.
    if (encoded->exact && metadataIsDefault(encoded->image))
        decoded_->insert(encoded->png, encoded->image, std::move(encoded->strips));
    return std::move(encoded->png);
}

std::optional<PngData> PixelCache::encodeInBackground(const QImage& image)
{
    if (image.isNull() || !CanvasLimits::accepts(image.width(), image.height()))
        return std::nullopt;
    if (image.format() != QImage::Format_ARGB32_Premultiplied || !metadataIsDefault(image) || !isValidPremultiplied(image))
        return PngCodec::encode(image);
    // The strips of the new bytes, filled in by whoever makes them, before anyone may read them.
    auto madeStrips = std::make_shared<PngEncoder::StripIndex>();
    const PngData png = PngData::later([image, madeStrips]() -> std::vector<QByteArray> {
        if (BackgroundImages::stopRequested())
            throw BackgroundImages::Stopped();
        std::optional<PngCodec::Encoding> encoded = PngCodec::encodeIndexed(image);
        if (!encoded)
            throw std::bad_alloc();
        *madeStrips = *encoded->strips;
        return encoded->png.pieces();
    });
    // An image that is the decode of our own bytes already (a layer's, copied whole) stays the
    // encoding an encode of its untouched pixels answers: the new bytes are kept without strips.
    const bool encodedBefore = decoded_->findEncodingOf(image).has_value();
    decoded_->insert(png, image, encodedBefore ? nullptr : madeStrips);
    compressInBackground(png, 0);
    return png;
}

bool PixelCache::isValidPremultiplied(const QImage& image)
{
    std::atomic<bool> valid{true};
    ParallelStrips::runBands(image.height(), 64, [&](int first, int last) {
        for (int y = first; y < last && valid.load(std::memory_order_relaxed); ++y) {
            if (!PremultipliedPixels::isValid(reinterpret_cast<const std::uint32_t*>(image.constScanLine(y)), image.width()))
                valid.store(false, std::memory_order_relaxed);
        }
    });
    return valid.load();
}

void PixelCache::supersede(const PngData& basis, const PngCodec::Encoding& encoded, const CopyOnWriteImage* edit)
{
    // An image of the basis still being completed is marked first: kept as superseded once it
    // is, whether the completion lands before the basis's entry is superseded below (which finds
    // it then) or after.
    if (const BackgroundImages::Completion completion = background_->completing(basis); completion.superseded)
        completion.superseded->store(true);
    // The edit's PNG takes the place of the one it started from, which is an older snapshot now:
    // wherever that one is shown, the new one is shown from now on, before the view draws it.
    decoded_->showAlongside(basis, encoded.png);
    reduced_->showAlongside(basis, encoded.png);
    // Each level of the basis kept is brought up to date from the next finer one, beginning
    // with the image, for the rows the edit changed.
    QImage finer = encoded.image;
    int finerLevel = 0;
    std::vector<std::pair<int, int>> finerRows = encoded.changedRows;
    for (const auto& [level, before] : reduced_->levelsOf(basis)) {
        const int times = level - finerLevel;
        // The edit may have made it as it wrote its rows.
        QImage after = edit ? edit->keptLevel(level) : QImage();
        if (after.size() != before.size())
            after = ImageReduction::updatedHalving(before, finer, times, finerRows);
        if (after.isNull())
            break;
        reduced_->keep(encoded.png, encoded.image.size(), level, after);
        finerRows = ImageReduction::halvedRows(finerRows, finer.height(), times);
        // The level a view showed of the basis stays as the pixels the edit changed: a jump
        // back to that step puts them back into the edit's level instead of decoding the step.
        // Without memory for them it is not kept, and a jump back makes it from the step's bytes.
        if (reduced_->isShown(basis, level)) {
            std::optional<PixelRuns> changed;
            try {
                changed = PixelRuns::between(before, after, finerRows);
            } catch (const std::bad_alloc&) {
            }
            if (changed)
                reduced_->keepEarlier(basis, level, {encoded.png, encoded.image.size(), std::move(*changed)});
        }
        finer = after;
        finerLevel = level;
    }
    decoded_->supersede(basis);
    reduced_->supersede(basis);
    if (afterSuperseding_)
        afterSuperseding_();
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

namespace {

std::mutex beforeCompressionBatchMutex;
std::function<void(int)> beforeCompressionBatchHook;

}

std::function<void(int)> PixelCache::beforeCompressionBatch()
{
    std::lock_guard lock(beforeCompressionBatchMutex);
    return beforeCompressionBatchHook;
}

void PixelCache::setBeforeCompressionBatchForTesting(std::function<void(int)> hook)
{
    std::lock_guard lock(beforeCompressionBatchMutex);
    beforeCompressionBatchHook = std::move(hook);
}

std::shared_ptr<const LayerRows> PixelCache::rowsOf(const PngData& png)
{
    if (std::optional<QImage> kept = decoded_->find(png))
        return LayerRows::ofImage(*kept);
    if (std::shared_ptr<const CopyOnWriteImage> image = background_->completing(png).image)
        return image;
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

void PixelCache::useRowsFound(PngEncoder::Basis& pixels, const RowsFound* found)
{
    if (!found || found->comparedWith.size() != pixels.size
        || found->comparedWith.format() != QImage::Format_ARGB32_Premultiplied)
        return;
    for (int y = 0; y < pixels.size.height(); ++y) {
        if (pixels.row(y) != found->comparedWith.constScanLine(y))
            return;
    }
    pixels.rowsMayDiffer = found->differing;
    pixels.rowsKnownToDiffer = true;
}

std::optional<PixelCache::EditEncoding> PixelCache::encodeAfterUnmadeBasis(const std::shared_ptr<CopyOnWriteImage>& edit,
                                                                          const PngData& basis, const RowsFound* rowsFound)
{
    const std::optional<DecodedImages::Found> found = decoded_->findWithStrips(basis);
    if (!found || !found->strips || !metadataIsDefault(edit->image()))
        return std::nullopt;
    const std::vector<std::pair<int, int>> painted = edit->takenRows();
    completeIfLarge(*edit, painted);
    const QImage& image = edit->image();
    if (!edit->isComplete() || image.size() != found->image.size()
        || found->image.format() != QImage::Format_ARGB32_Premultiplied)
        return std::nullopt;
    // The basis's strips are not known until its bytes are made, so the rows that changed are
    // found in strips of the layout a translucent image's encoding has: any layout finds the
    // same rows, give or take a strip, and the bytes compress every strip those rows meet.
    const PngEncoder::StripIndex layout = PngEncoder::layout(image.size(), false);
    const QImage& basisImage = found->image;
    PngEncoder::Basis pixels(layout, image.size(), [&basisImage](int y) { return basisImage.constScanLine(y); });
    pixels.rowsMayDiffer = painted;
    useRowsFound(pixels, rowsFound);
    return encodeLater(edit, basis, found->strips, pixels, Size::any);
}

void PixelCache::completeIfLarge(CopyOnWriteImage& edit, const std::vector<std::pair<int, int>>& painted)
{
    // In memory that is ready, at no page faults: in fresh memory the background copies them.
    if (edit.isComplete() || !edit.hasReadyMemory() || !metadataIsDefault(edit.image()))
        return;
    qint64 rows = 0;
    for (const auto& [first, last] : painted)
        rows += last - first;
    // A failure leaves the rows not taken to the background.
    if (completedToCompressLater(rows, edit.size().height(), edit.image().bytesPerLine()))
        edit.complete(CopyOnWriteImage::Completion::atOnce);
}

std::optional<PixelCache::EditEncoding> PixelCache::encodeEdit(const std::shared_ptr<CopyOnWriteImage>& edit,
                                                              const PngData& basis, const RowsFound* rowsFound)
{
    if (!edit)
        return std::nullopt;
    edit->endEdit();
    // An edit that took no row changed nothing (a fill of a colour over itself): the basis stays,
    // nothing compared or compressed.
    if (!edit->isComplete() && edit->takenRows().empty())
        return EditEncoding{basis, true, {}};
    // The basis's strips, and its rows to compare the changed ones with: kept with its decoded
    // image, or with the edit's image that is being completed as the basis's.
    std::shared_ptr<const PngEncoder::StripIndex> strips;
    std::shared_ptr<const LayerRows> earlier;
    BackgroundImages::Completion completion = background_->completing(basis);
    if (completion.image) {
        // An edit compressed later is completed alongside: its strips are known once its bytes
        // are made (by now, usually, in the background).
        if (!basis.tryMake())
            return std::nullopt;
        strips = completion.strips;
        earlier = completion.image;
    } else {
        // A basis compressed later and not made yet (the step just before, still being compressed
        // in the background) is not waited for by an edit of the whole image: the edit's bytes are
        // made after the basis's, from its strips then.
        if (!basis.isMade()) {
            if (std::optional<EditEncoding> after = encodeAfterUnmadeBasis(edit, basis, rowsFound))
                return after;
        }
        // A basis compressed later has its strips once it is made. When memory runs out for them,
        // the edit is refused, as any edit is that cannot be stored.
        if (!basis.tryMake())
            return std::nullopt;
        std::optional<DecodedImages::Found> found = decoded_->findWithStrips(basis);
        if (!found && background_->finish(basis))
            found = decoded_->findWithStrips(basis);
        if (found && found->strips) {
            strips = found->strips;
            earlier = LayerRows::ofImage(found->image);
        }
    }
    if (!strips || !earlier) {
        // Bytes of another layout: the whole image is compressed.
        if (!edit->complete(CopyOnWriteImage::Completion::atOnce))
            return std::nullopt;
        std::optional<PngCodec::Encoding> encoded = PngCodec::encodeIndexed(edit->image());
        if (!encoded)
            return std::nullopt;
        supersede(basis, *encoded, edit.get());
        if (encoded->exact && metadataIsDefault(encoded->image))
            decoded_->insert(encoded->png, encoded->image, std::move(encoded->strips));
        return EditEncoding{std::move(encoded->png), encoded->exact, encoded->changedRows};
    }
    // A strip is compressed from all its rows: each one the edit took a row of (and so may have
    // painted on) is taken whole.
    const std::vector<std::pair<int, int>> painted = edit->takenRows();
    const int rowsPerStrip = std::max(1, strips->rowsPerStrip);
    const int height = edit->size().height();
    for (const auto& [first, last] : painted) {
        if (!edit->take(first / rowsPerStrip * rowsPerStrip,
                        std::min(height, (last + rowsPerStrip - 1) / rowsPerStrip * rowsPerStrip)))
            return std::nullopt;
    }
    // The levels kept are brought up to date from whole blocks of the image's rows around those:
    // rows taken for them only are copies of the basis's, in strips that are not looked at.
    int alignment = edit->rowAlignment();
    for (const auto& [level, image] : reduced_->levelsOf(basis))
        alignment = std::max(alignment, 1 << level);
    if (!edit->setRowAlignment(alignment))
        return std::nullopt;
    LayerRows::Pins pins; // what the basis's rows are read from, kept while they are
    earlier->pin(pins);
    PngEncoder::Basis pixels(*strips, edit->size(), [&earlier](int y) { return earlier->heldRow(y); });
    pixels.rowsMayDiffer = painted;
    useRowsFound(pixels, rowsFound);
    pixels.beforeWholeImage = [&edit] { return edit->complete(CopyOnWriteImage::Completion::atOnce); };
    completeIfLarge(*edit, painted);
    if (metadataIsDefault(edit->image())) {
        if (std::optional<EditEncoding> later = encodeLater(edit, basis, strips, pixels))
            return later;
    }
    std::optional<PngCodec::Encoding> encoded = PngCodec::encodeEdit(edit->image(), PngCodec::Basis{basis, pixels});
    if (!encoded)
        return std::nullopt;
    if (encoded->png.sharesBufferWith(basis))
        return EditEncoding{basis, true, {}}; // every strip reused: nothing changed
    supersede(basis, *encoded, edit.get());
    const EditEncoding result{encoded->png, encoded->exact, encoded->changedRows};
    if (encoded->exact && metadataIsDefault(encoded->image)) {
        if (edit->isComplete()) {
            decoded_->insert(encoded->png, encoded->image, std::move(encoded->strips));
        } else {
            const PngData png = encoded->png;
            std::shared_ptr<const PngEncoder::StripIndex> made = std::move(encoded->strips);
            auto superseded = std::make_shared<std::atomic<bool>>(false);
            background_->add(
                png,
                [this, png, edit, made, superseded](bool waitedFor) {
                    completeAndKeep(png, *edit, made, *superseded, waitedFor);
                },
                BackgroundImages::Completion{edit, made, superseded});
        }
    }
    return result;
}

void PixelCache::completeAndKeep(const PngData& png, CopyOnWriteImage& edit,
                                 const std::shared_ptr<const PngEncoder::StripIndex>& strips,
                                 const std::atomic<bool>& superseded, bool waitedFor)
{
    using How = CopyOnWriteImage::Completion;
    if (!edit.complete(waitedFor ? How::atOnce : How::inRuns))
        return;
    decoded_->insert(png, edit.image(), strips);
    if (superseded.load())
        decoded_->supersede(png);
}

bool PixelCache::compressedLater(qint64 rows, qsizetype bytesPerLine) { return rows * bytesPerLine >= compressedLaterFrom; }

bool PixelCache::completedToCompressLater(qint64 rows, int height, qsizetype bytesPerLine)
{
    return compressedLater(rows, bytesPerLine) && height - rows <= 8 * rows;
}

std::optional<PixelCache::EditEncoding> PixelCache::encodeLater(const std::shared_ptr<CopyOnWriteImage>& edit,
                                                               const PngData& basis,
                                                               std::shared_ptr<const PngEncoder::StripIndex> strips,
                                                               const PngEncoder::Basis& pixels, Size size)
{
    const QImage& image = edit->image();
    // A small edit is compressed at once, in a few milliseconds, and a failure to (memory running
    // out) ends it without a step, as the editor then says. A large one would keep the editor
    // waiting for what nobody needs yet. The rows it may have changed are looked at first, so a
    // small edit compares its rows once, as it is compressed.
    const auto large = [&](const std::vector<std::pair<int, int>>& rows) {
        qint64 count = 0;
        for (const auto& [first, last] : rows)
            count += last - first;
        return size == Size::any || compressedLater(count, image.bytesPerLine());
    };
    if (pixels.rowsMayDiffer && !large(*pixels.rowsMayDiffer))
        return std::nullopt;
    // Which strips changed, and whether their pixels come back from bytes as they are, are found
    // here: they decide what the image stands for. Invalid pixels are encoded at once, as ever.
    const std::optional<PngEncoder::Changes> changes = PngEncoder::changes(image, pixels);
    if (!changes || !changes->exact)
        return std::nullopt;
    if (changes->rows.empty())
        return EditEncoding{basis, true, {}}; // nothing changed
    if (!large(changes->rows))
        return std::nullopt;
    return storeLater(edit, basis, std::move(strips), changes->rows);
}

PixelCache::EditEncoding PixelCache::storeLater(const std::shared_ptr<CopyOnWriteImage>& edit, const PngData& basis,
                                                std::shared_ptr<const PngEncoder::StripIndex> strips,
                                                const std::vector<std::pair<int, int>>& rows)
{
    const QImage image = edit->image();
    // An edit that took only the rows it changed is completed in the background, after its bytes
    // are made (which read the changed rows only, unless they are made whole).
    std::shared_ptr<CopyOnWriteImage> unfinished = edit->isComplete() ? nullptr : edit;
    // The strips of the new bytes, filled in by whoever makes them, before anyone may read them:
    // a reader of a PNG's strips makes its bytes first.
    auto madeStrips = std::make_shared<PngEncoder::StripIndex>();
    const PngData png = PngData::later([image, basis, strips, rows, madeStrips, unfinished]() -> std::vector<QByteArray> {
        // A basis made later is made first (by now, usually, in the background, as its job came
        // first): its strips are filled in as it is.
        basis.make();
        // The changed strips are compressed again without a look at the basis's rows, which may
        // be gone by now: every other strip is the basis's. They go a batch at a time, each batch
        // the basis of the next, so that a compression nobody needs any more (the last project
        // closed) stops between two. Running out of memory throws std::bad_alloc to whoever reads
        // the bytes; the value stays as it was, to be made by the next reader.
        PngData made = basis;
        std::shared_ptr<const PngEncoder::StripIndex> madeIndex = strips;
        int batchNumber = 0;
        for (const std::vector<std::pair<int, int>>& batch : compressionBatches(rows, strips->rowsPerStrip)) {
            if (const std::function<void(int)> hook = beforeCompressionBatch())
                hook(batchNumber++);
            if (BackgroundImages::stopRequested())
                throw BackgroundImages::Stopped();
            PngEncoder::Basis unchanged(*madeIndex, image.size(), [](int) -> const uchar* { return nullptr; });
            unchanged.rowsMayDiffer = batch;
            // Bytes of another pixel layout (a translucent pixel in an opaque layer) read every row.
            if (unfinished)
                unchanged.beforeWholeImage = [&unfinished] {
                    return unfinished->complete(CopyOnWriteImage::Completion::atOnce);
                };
            std::optional<PngCodec::Encoding> encoded = PngCodec::encodeEdit(image, PngCodec::Basis{made, unchanged});
            if (!encoded)
                throw std::bad_alloc();
            made = std::move(encoded->png);
            madeIndex = std::move(encoded->strips);
        }
        *madeStrips = *madeIndex;
        return made.pieces();
    });
    const PngCodec::Encoding encoding{png, image, madeStrips, true, rows};
    supersede(basis, encoding, edit.get());
    if (!unfinished) {
        decoded_->insert(png, image, madeStrips);
        compressInBackground(png, 0);
        return EditEncoding{png, true, rows};
    }
    auto superseded = std::make_shared<std::atomic<bool>>(false);
    background_->add(
        png,
        [this, weak = png.weak(), unfinished, madeStrips, superseded](bool waitedFor) {
            const PngData png = weak.lock();
            if (png.isEmpty())
                return;
            // The bytes first: the next edit and a save need them, while a view reads the rows the
            // edit took meanwhile. A thread waiting for the image has them made after this job.
            if (!waitedFor)
                makeInBackground(png, 0, false);
            else
                compressAfter(std::chrono::milliseconds(0), weak, 0);
            completeAndKeep(png, *unfinished, madeStrips, *superseded, waitedFor);
        },
        BackgroundImages::Completion{unfinished, madeStrips, superseded});
    return EditEncoding{png, true, rows};
}

std::vector<std::vector<std::pair<int, int>>> PixelCache::compressionBatches(const std::vector<std::pair<int, int>>& rows,
                                                                            int rowsPerStrip)
{
    // A few strips for each thread, so a batch keeps the pool busy and a stop comes soon.
    const int batchRows = std::max(1, rowsPerStrip) * std::max(1, 2 * ParallelStrips::threadCount());
    // Rows fall in windows of that many rows from the top; a window's changed rows are a batch.
    // Windows are whole strips, so no strip is compressed twice.
    std::vector<std::vector<std::pair<int, int>>> batches;
    int window = -1;
    for (auto [first, last] : rows) {
        while (first < last) {
            const int at = first / batchRows;
            const int end = std::min(last, (at + 1) * batchRows);
            if (at != window) {
                batches.emplace_back();
                window = at;
            }
            batches.back().emplace_back(first, end);
            first = end;
        }
    }
    return batches;
}

void PixelCache::compressInBackground(const PngData& png, int failures)
{
    background_->add(png, [this, weak = png.weak(), failures](bool waitedFor) {
        if (const PngData png = weak.lock(); !png.isEmpty())
            makeInBackground(png, failures, waitedFor);
    });
}

void PixelCache::makeInBackground(const PngData& png, int failures, bool waitedFor)
{
    // In the background, on half the pool: the editor repaints and edits meanwhile. A thread
    // that waits for the bytes takes it all.
    std::optional<ParallelStrips::HelperLimit> half;
    if (!waitedFor)
        half.emplace(ParallelStrips::threadCount() / 2);
    try {
        png.make();
    } catch (const std::bad_alloc&) {
        // Memory may come back (other images let go of): tried again, less and less often,
        // for as long as the value lives. Its image holds its pixels meanwhile.
        const auto delay = std::chrono::milliseconds(std::min(2000, 50 << std::min(failures, 6)));
        compressAfter(delay, png.weak(), failures + 1);
    }
}

void PixelCache::compressAfter(std::chrono::milliseconds delay, PngData::Weak weak, int failures)
{
    // A job even when another thread made the bytes meanwhile: its end tells whoever waits to
    // hear that they are made.
    background_->retryLater(delay, [this, weak = std::move(weak), failures] {
        if (const PngData png = weak.lock(); !png.isEmpty())
            compressInBackground(png, failures);
    });
}

std::vector<QSize> PixelCache::imagesAnEditMakes(const PngData& png, QSize size, bool whole) const
{
    std::vector<QSize> sizes;
    if (whole)
        sizes.push_back(size);
    for (const auto& [level, image] : reduced_->levelsOf(png))
        sizes.push_back(image.size());
    return sizes;
}

std::vector<int> PixelCache::levelsKept(const PngData& png) const
{
    std::vector<int> levels;
    for (const auto& [level, image] : reduced_->levelsOf(png)) {
        if (level > 0)
            levels.push_back(level);
    }
    return levels;
}

std::shared_ptr<const CopyOnWriteImage> PixelCache::completing(const PngData& png) const
{
    return background_->completing(png).image;
}

void PixelCache::waitForBackground() { background_->drain(); }

void PixelCache::holdBackground(bool held) { background_->setPaused(held); }

std::optional<QImage> PixelCache::thumbnail(const PngData& png, QSize size)
{
    if (size.isEmpty() || png.isEmpty())
        return std::nullopt;
    // The level thumbnails are made from depends on the image's size, which an entry knows, and
    // the header otherwise.
    QSize full = reduced_->fullSizeOf(png);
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
    // First the jobs: one under way keeps its image when it ends.
    background_->cancel();
    clear();
    background_->cancel(LargeImageAllocation::returnKeptMemory);
}
