#include "models/pixels/PixelCache.h"

#include "models/CanvasLimits.h"
#include "models/png/PngCodec.h"
#include "models/png/PremultipliedPixels.h"
#include "models/pixels/BackgroundImages.h"
#include "models/pixels/CopyOnWriteImage.h"
#include "models/pixels/DecodedImages.h"
#include "models/pixels/ImageReduction.h"
#include "models/pixels/LayerRows.h"
#include "models/pixels/PendingCompressions.h"
#include "models/pixels/ReducedCopies.h"
#include "support/ParallelStrips.h"

#include <QColorSpace>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

// How PixelCache stores new pixels as bytes: an image encoded at once, an edit of a kept image
// compressed only where it changed (at once when small, later when large or when its basis's own
// bytes are still to be made), and the images made in the background meanwhile.

bool PixelCache::hasDefaultMetadata(const QImage& image)
{
    // An image carrying a colour space, text or a device pixel ratio would hand those to the next
    // decode.
    static const QImage plain(1, 1, QImage::Format_ARGB32_Premultiplied);
    return image.devicePixelRatio() == 1.0 && !image.colorSpace().isValid() && image.textKeys().isEmpty()
        && image.offset() == plain.offset() && image.dotsPerMeterX() == plain.dotsPerMeterX()
        && image.dotsPerMeterY() == plain.dotsPerMeterY();
}

PixelCache::PixelsSeen PixelCache::look(const QImage& image)
{
    std::atomic<bool> valid{true};
    std::atomic<bool> opaque{true};
    ParallelStrips::runBands(image.height(), 64, [&](int first, int last) {
        for (int y = first; y < last && valid.load(std::memory_order_relaxed); ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
            if (!PremultipliedPixels::isValid(row, image.width()))
                valid.store(false, std::memory_order_relaxed);
            else if (opaque.load(std::memory_order_relaxed) && !PremultipliedPixels::isOpaque(row, image.width()))
                opaque.store(false, std::memory_order_relaxed);
        }
    });
    return {valid.load(), opaque.load()};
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
    if (encoded->exact && hasDefaultMetadata(encoded->image))
        decoded_->insert(encoded->png, encoded->image, std::move(encoded->strips));
    return std::move(encoded->png);
}


std::optional<PngData> PixelCache::encodeInBackground(const QImage& image)
{
    if (image.isNull() || !CanvasLimits::accepts(image.width(), image.height()))
        return std::nullopt;
    if (image.format() != QImage::Format_ARGB32_Premultiplied || !hasDefaultMetadata(image))
        return PngCodec::encode(image);
    // The untouched pixels of one of our own encodings (a layer's, copied whole) are those bytes
    // already, made or still to be made: nothing to look at or compress.
    if (std::optional<PngData> same = decoded_->findEncodingOf(image))
        return same;
    const PixelsSeen seen = look(image);
    if (!seen.valid)
        return PngCodec::encode(image);
    // The strips of the new bytes, filled in by whoever makes them, before anyone may read them.
    auto madeStrips = std::make_shared<PngEncoder::StripIndex>();
    PendingCompressions::Source source;
    source.image = image;
    source.opaque = seen.opaque;
    const PngData png = pending_->store(std::move(source), madeStrips).value_or(PngData());
    if (png.isEmpty())
        return PngCodec::encode(image);
    decoded_->insert(png, image, madeStrips);
    return png;
}

std::optional<PngData> PixelCache::encodeNewLayer(const QImage& image)
{
    return compressedLater(image.height(), image.bytesPerLine()) ? encodeInBackground(image) : encode(image);
}

std::optional<PixelCache::BasisPixels> PixelCache::basisPixels(const PngData& basis)
{
    const bool made = basis.isMade();
    // An edit's image being completed as the basis's: its rows not taken yet read as those it began
    // from.
    if (const BackgroundImages::Completion completion = background_->completing(basis); completion.image)
        return BasisPixels{completion.strips, completion.image, made};
    std::optional<DecodedImages::Found> found = decoded_->findWithStrips(basis);
    if (!found && !made) {
        if (const std::optional<QImage> held = heldForBytesStillToBeMade(basis, Use::atFullSize))
            found = decoded_->findWithStrips(basis);
    }
    if (!found && made && background_->finish(basis))
        found = decoded_->findWithStrips(basis);
    if (!found || !found->strips)
        return std::nullopt;
    return BasisPixels{found->strips, LayerRows::ofImage(found->image), made};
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
    const std::optional<BasisPixels> pixels = basisPixels(basis);
    if (!pixels) {
        // Bytes of another layout, or none kept of a basis still to be made: made first.
        if (!basis.isMade() && basis.tryMake())
            return encodeEdit(edit, basis, rowsFound);
        return encodeWholeAtOnce(edit, basis);
    }
    // The strips the changed rows are found in: the basis's own, or, while its bytes are still to
    // be made, those of the layout a translucent image's encoding has. Any layout finds the same
    // rows, give or take a strip, and the bytes compress every strip of their own those rows meet.
    const std::shared_ptr<const PngEncoder::StripIndex> compareIn = pixels->made
        ? pixels->strips
        : std::make_shared<const PngEncoder::StripIndex>(PngEncoder::layout(edit->size(), false));
    // A strip is compared and compressed from all its rows: each one the edit took a row of (and
    // so may have painted on) is taken whole.
    const std::vector<std::pair<int, int>> painted = edit->takenRows();
    const int rowsPerStrip = std::max(1, compareIn->rowsPerStrip);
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
    pixels->rows->pin(pins);
    const std::shared_ptr<const LayerRows>& earlier = pixels->rows;
    PngEncoder::Basis compared(*compareIn, edit->size(), [&earlier](int y) { return earlier->heldRow(y); });
    compared.rowsMayDiffer = painted;
    useRowsFound(compared, rowsFound);
    compared.beforeWholeImage = [&edit] { return edit->complete(CopyOnWriteImage::Completion::atOnce); };
    completeIfLarge(*edit, painted);
    if (hasDefaultMetadata(edit->image())) {
        if (const std::optional<std::vector<std::pair<int, int>>> rows = rowsToCompressLater(*edit, *pixels, compared)) {
            if (rows->empty())
                return EditEncoding{basis, true, {}}; // nothing changed
            rememberRecent(basis);
            if (std::optional<EditEncoding> same = sameAsRecentValue(edit, basis, *rows))
                return same;
            std::optional<EditEncoding> stored = storeLater(edit, basis, pixels->strips, *rows);
            if (stored)
                rememberRecent(stored->png);
            return stored;
        }
    }
    // Compressed at once, against the basis's strips: those of bytes still to be made are had by
    // making them first (on this thread, at its priority).
    if (!pixels->made)
        return basis.tryMake() ? encodeEdit(edit, basis, rowsFound) : std::nullopt;
    std::optional<PngCodec::Encoding> encoded = PngCodec::encodeEdit(edit->image(), PngCodec::Basis{basis, compared});
    if (!encoded)
        return std::nullopt;
    if (encoded->png.sharesBufferWith(basis))
        return EditEncoding{basis, true, {}}; // every strip reused: nothing changed
    supersede(basis, *encoded, edit.get());
    const EditEncoding result{encoded->png, encoded->exact, encoded->changedRows};
    if (encoded->exact && hasDefaultMetadata(encoded->image)) {
        if (edit->isComplete())
            decoded_->insert(encoded->png, encoded->image, std::move(encoded->strips));
        else
            completeInBackground(encoded->png, edit, encoded->strips);
    }
    return result;
}

std::optional<PixelCache::EditEncoding> PixelCache::encodeWholeAtOnce(const std::shared_ptr<CopyOnWriteImage>& edit,
                                                                     const PngData& basis)
{
    if (!edit->complete(CopyOnWriteImage::Completion::atOnce))
        return std::nullopt;
    std::optional<PngCodec::Encoding> encoded = PngCodec::encodeIndexed(edit->image());
    if (!encoded)
        return std::nullopt;
    supersede(basis, *encoded, edit.get());
    if (encoded->exact && hasDefaultMetadata(encoded->image))
        decoded_->insert(encoded->png, encoded->image, std::move(encoded->strips));
    return EditEncoding{std::move(encoded->png), encoded->exact, encoded->changedRows};
}

std::optional<std::vector<std::pair<int, int>>> PixelCache::rowsToCompressLater(const CopyOnWriteImage& edit,
                                                                                 const BasisPixels& basis,
                                                                                 const PngEncoder::Basis& compared)
{
    const QImage& image = edit.image();
    // A small change of bytes at hand is compressed at once, in a few milliseconds, and a failure
    // to (memory running out) ends it without a step, as the editor then says. A large one would
    // keep the editor waiting for what nobody needs yet, and a change of bytes still to be made
    // would wait for those. The rows it may have changed are looked at first, so a small edit
    // compares its rows once, as it is compressed.
    const auto later = [&](const std::vector<std::pair<int, int>>& rows) {
        qint64 count = 0;
        for (const auto& [first, last] : rows)
            count += last - first;
        return !basis.made || compressedLater(count, image.bytesPerLine());
    };
    if (compared.rowsMayDiffer && !later(*compared.rowsMayDiffer))
        return std::nullopt;
    // Which strips changed, and whether their pixels come back from bytes as they are, are found
    // here: they decide what the image stands for. Invalid pixels are encoded at once, as ever.
    const std::optional<PngEncoder::Changes> changes = PngEncoder::changes(image, compared);
    if (!changes || !changes->exact)
        return std::nullopt;
    if (!changes->rows.empty() && !later(changes->rows))
        return std::nullopt;
    return changes->rows;
}

std::optional<PixelCache::EditEncoding> PixelCache::storeLater(const std::shared_ptr<CopyOnWriteImage>& edit,
                                                               const PngData& basis,
                                                               std::shared_ptr<const PngEncoder::StripIndex> strips,
                                                               const std::vector<std::pair<int, int>>& rows)
{
    const QImage image = edit->image();
    // An edit that took only the rows it changed is completed in the background; its bytes read
    // the rows of the strips they compress, taking them first.
    std::shared_ptr<CopyOnWriteImage> unfinished = edit->isComplete() ? nullptr : edit;
    // The strips of the new bytes, filled in by whoever makes them, before anyone may read them:
    // a reader of a PNG's strips makes its bytes first.
    auto madeStrips = std::make_shared<PngEncoder::StripIndex>();
    PendingCompressions::Source source;
    source.image = image;
    source.unfinished = unfinished;
    source.basis = basis;
    source.basisStrips = std::move(strips);
    source.rows = rows;
    const std::optional<PngData> png = pending_->store(std::move(source), madeStrips);
    if (!png)
        return std::nullopt;
    supersede(basis, PngCodec::Encoding{*png, image, madeStrips, true, rows}, edit.get());
    if (unfinished)
        completeInBackground(*png, unfinished, madeStrips);
    else
        decoded_->insert(*png, image, madeStrips);
    return EditEncoding{*png, true, rows};
}

namespace {

// Whether two images of one size and layout hold the same words in every row: a few rows spread
// over `rows` and the image first, so that most images that differ are told apart at once, then
// every row on several threads.
bool sameRows(const QImage& a, const QImage& b, const std::vector<std::pair<int, int>>& rows)
{
    const size_t rowBytes = size_t(a.width()) * 4;
    const int height = a.height();
    const auto same = [&](int y) { return std::memcmp(a.constScanLine(y), b.constScanLine(y), rowBytes) == 0; };
    for (const auto& [first, last] : rows) {
        if (!same(first) || !same((first + last) / 2) || !same(last - 1))
            return false;
    }
    constexpr int spread = 16;
    for (int i = 0; i < spread; ++i) {
        if (!same(int(qint64(height - 1) * i / (spread - 1))))
            return false;
    }
    std::atomic<bool> differ{false};
    ParallelStrips::runBands(height, 64, [&](int first, int last) {
        for (int y = first; y < last && !differ.load(std::memory_order_relaxed); ++y) {
            if (!same(y))
                differ.store(true, std::memory_order_relaxed);
        }
    });
    return !differ.load();
}

}

std::optional<PixelCache::EditEncoding> PixelCache::sameAsRecentValue(const std::shared_ptr<CopyOnWriteImage>& edit,
                                                                      const PngData& basis,
                                                                      const std::vector<std::pair<int, int>>& rows)
{
    if (!edit->isComplete())
        return std::nullopt;
    const QImage& image = edit->image();
    std::vector<PngData> recent;
    {
        const std::lock_guard lock(recentMutex_);
        for (const PngData::Weak& weak : recent_) {
            if (PngData png = weak.lock(); !png.isEmpty() && !png.sharesBufferWith(basis))
                recent.push_back(std::move(png));
        }
    }
    for (const PngData& candidate : recent) {
        // Only pixels at hand are looked at (kept, or standing for bytes still to be made): a
        // decode would cost more than the compression it spares. Their strips are ours, so that the
        // next edit of the value compresses only what it changes.
        std::optional<DecodedImages::Found> kept = decoded_->peek(candidate);
        if (!kept) {
            if (const PendingCompressions::Held held = pending_->held(candidate); !held.image.isNull())
                kept = DecodedImages::Found{held.image, held.strips};
        }
        if (!kept || !kept->strips || kept->image.size() != image.size() || kept->image.format() != image.format()
            || !sameRows(kept->image, image, rows))
            continue;
        // Shown and kept as the current value again, as an undo to it would.
        if (!decoded_->find(candidate))
            heldForBytesStillToBeMade(candidate, Use::atFullSize);
        supersede(basis, PngCodec::Encoding{candidate, kept->image, kept->strips, true, rows}, edit.get());
        rememberRecent(candidate);
        return EditEncoding{candidate, true, rows};
    }
    return std::nullopt;
}

void PixelCache::rememberRecent(const PngData& png)
{
    const std::lock_guard lock(recentMutex_);
    std::erase_if(recent_, [&png](const PngData::Weak& weak) { return weak.expired() || weak.refersTo(png); });
    recent_.push_front(png.weak());
    if (recent_.size() > recentValues)
        recent_.resize(recentValues);
}

void PixelCache::completeInBackground(const PngData& png, const std::shared_ptr<CopyOnWriteImage>& edit,
                                      const std::shared_ptr<const PngEncoder::StripIndex>& strips)
{
    auto superseded = std::make_shared<std::atomic<std::uint64_t>>(0);
    background_->add(
        png,
        [this, weak = png.weak(), edit, strips, superseded](bool waitedFor) {
            if (const PngData png = weak.lock(); !png.isEmpty())
                completeAndKeep(png, *edit, strips, *superseded, waitedFor);
        },
        BackgroundImages::Completion{edit, strips, superseded});
}

void PixelCache::supersede(const PngData& basis, const PngCodec::Encoding& encoded, const CopyOnWriteImage* edit)
{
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
    // An image of the basis still being completed is marked first: kept as superseded once it
    // is, whether the completion lands before the basis's entry is superseded below (which finds
    // it then) or after.
    const DecodedImages::Supersession when = decoded_->nextSupersession();
    if (const BackgroundImages::Completion completion = background_->completing(basis); completion.superseded)
        completion.superseded->store(when);
    decoded_->supersede(basis, when);
    reduced_->supersede(basis);
    if (afterSuperseding_)
        afterSuperseding_();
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

void PixelCache::completeIfLarge(CopyOnWriteImage& edit, const std::vector<std::pair<int, int>>& painted)
{
    // In memory that is ready, at no page faults: in fresh memory the background copies them.
    if (edit.isComplete() || !edit.hasReadyMemory() || !hasDefaultMetadata(edit.image()))
        return;
    qint64 rows = 0;
    for (const auto& [first, last] : painted)
        rows += last - first;
    // A failure leaves the rows not taken to the background.
    if (completedToCompressLater(rows, edit.size().height(), edit.image().bytesPerLine()))
        edit.complete(CopyOnWriteImage::Completion::atOnce);
}

void PixelCache::completeAndKeep(const PngData& png, CopyOnWriteImage& edit,
                                 const std::shared_ptr<const PngEncoder::StripIndex>& strips,
                                 const std::atomic<std::uint64_t>& superseded, bool waitedFor)
{
    using How = CopyOnWriteImage::Completion;
    // The background gives way to the editor and may come to an edit's image long after later
    // edits: one that is no latest older snapshot by then, and is not shown, would only be let go
    // of again. A thread that waits for it needs it whole.
    if (const std::uint64_t when = superseded.load(); when && !waitedFor && !decoded_->keepsSuperseded(png, when))
        return;
    // In the background, until nobody needs it (the last project closed).
    if (!edit.complete(waitedFor ? How::atOnce : How::inRuns, &BackgroundImages::stopRequested))
        return;
    keepDecoded(png, edit.image(), strips, false);
    if (const std::uint64_t when = superseded.load(); when && !waitedFor)
        decoded_->supersede(png, when);
}

bool PixelCache::compressedLater(qint64 rows, qsizetype bytesPerLine) { return rows * bytesPerLine >= compressedLaterFrom; }

bool PixelCache::completedToCompressLater(qint64 rows, int height, qsizetype bytesPerLine)
{
    return compressedLater(rows, bytesPerLine) && height - rows <= 8 * rows;
}

std::vector<QSize> PixelCache::imagesAnEditMakes(const PngData& png, QSize size, int rows) const
{
    std::vector<QSize> sizes;
    if (completedToCompressLater(rows, size.height(), qsizetype(size.width()) * 4))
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
