#include "models/pixels/PixelCache.h"

#include "models/png/PngCodec.h"
#include "models/png/PngDecoder.h"
#include "models/pixels/DecodedImages.h"
#include "models/pixels/ImageReduction.h"
#include "models/pixels/ReducedCopies.h"
#include "support/MachineMemory.h"

#include <QColorSpace>

#include <algorithm>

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

PixelCache::PixelCache(Limits limits)
    : decoded_(std::make_unique<DecodedImages>(
          limits.decodedBytes ? DecodedImages::Budget([budget = *limits.decodedBytes](qint64) { return budget; })
                              : DecodedImages::Budget(machineBudget)))
    , reduced_(std::make_unique<ReducedCopies>(limits.reducedCopies))
{
}

PixelCache::~PixelCache() = default;

std::optional<QImage> PixelCache::decode(const PngData& png)
{
    return decodeChecked(png).toOptional();
}

Result<QImage> PixelCache::decodeChecked(const PngData& png)
{
    if (std::optional<QImage> kept = decoded_->find(png))
        return *kept;
    if (std::optional<QString> refused = decoded_->findRefusal(png))
        return Failure{*refused};
    fullDecodes_.fetch_add(1, std::memory_order_relaxed);
    Result<QImage> decoded = PngCodec::decodeChecked(png);
    if (decoded)
        decoded_->insert(png, *decoded);
    else if (decoded.error() != PngDecoder::outOfMemoryMessage())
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
        if (const std::optional<DecodedImages::Found> earlier = decoded_->findWithStrips(*basis);
            earlier && earlier->strips) {
            encoded = PngCodec::encodeEdit(image, PngCodec::Basis{*basis, *earlier->strips, earlier->image});
            // Every strip reused: nothing changed, the basis stays what it is.
            if (encoded && encoded->png.sharesBufferWith(*basis))
                return *basis;
        }
    }
    if (!encoded)
        encoded = PngCodec::encodeIndexed(image);
    if (!encoded)
        return std::nullopt;
    // The edit's PNG takes the place of the one it started from, which is an older snapshot now:
    // wherever that one is shown, the new one is shown from now on, before the view draws it.
    if (basis) {
        decoded_->showAlongside(*basis, encoded->png);
        const QImage before = reduced_->reducedOf(*basis);
        if (!before.isNull()) {
            const int factor = ImageReduction::factorFor(encoded->image.size(), ReducedCopies::reducedSide);
            const QImage after = ImageReduction::updatedCopy(before, encoded->image, factor, encoded->changedRows);
            if (!after.isNull())
                reduced_->keep(encoded->png, after);
        }
        decoded_->supersede(*basis);
        reduced_->supersede(*basis);
    }
    // Invalid premultiplied input (a colour above its alpha) does not decode back to the
    // same words; keeping it would make a kept decode differ from a fresh one.
    if (encoded->exact && metadataIsDefault(encoded->image))
        decoded_->insert(encoded->png, encoded->image, std::move(encoded->strips));
    return std::move(encoded->png);
}

std::optional<QImage> PixelCache::thumbnail(const PngData& png, QSize size)
{
    if (size.isEmpty() || png.isEmpty())
        return std::nullopt;
    const ReducedCopies::Found found = reduced_->find(png, size);
    if (!found.thumbnail.isNull())
        return found.thumbnail;
    QImage reduced = found.reduced;
    if (reduced.isNull()) {
        const std::optional<QImage> image = decode(png);
        if (!image)
            return std::nullopt;
        const int factor = ImageReduction::factorFor(image->size(), ReducedCopies::reducedSide);
        reduced = ImageReduction::reducedCopy(*image, factor);
    }
    // Sizes near the reduced copy's own are made from the full image, which stays averaged.
    const bool fromReduced = std::max(size.width(), size.height()) * 2 <= std::max(reduced.width(), reduced.height())
        || reduced.size() == size;
    QImage made;
    if (fromReduced)
        made = reduced.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    else if (const std::optional<QImage> image = decode(png))
        made = image->scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    else
        return std::nullopt;
    reduced_->keep(png, reduced, made);
    return made;
}

void PixelCache::show(const void* viewer, std::vector<PngData> shown) { decoded_->show(viewer, std::move(shown)); }

void PixelCache::forget(const void* viewer) { decoded_->forget(viewer); }

bool PixelCache::isShown(const PngData& png) const { return decoded_->isShown(png); }

qint64 PixelCache::machineBudget(qint64 heldBytes)
{
    // Decoded pixels can always be made again from the PNG bytes, so they take only what the
    // machine can spare. At most a quarter of its memory: the rest is for the history's
    // compressed strips, an edit's working copies, the windows, and the programs a user runs
    // beside the editor. And no more than what is held now plus half of what the system still
    // has available, so that the cache stops growing well before the system has to swap or
    // reclaim memory from others. Never below 256 MiB (the last steps of a 12-megapixel project
    // undo at once on any machine); what is shown is kept beyond the budget in any case.
    constexpr qint64 least = qint64(256) << 20;
    const std::optional<MachineMemory::Figures> memory = MachineMemory::now();
    if (!memory)
        return qint64(512) << 20;
    return std::max(least, std::min(memory->physical / 4, heldBytes + memory->available / 2));
}

bool PixelCache::holdsDecoded(const PngData& png) const { return decoded_->contains(png); }

qint64 PixelCache::decodedBytes() const { return decoded_->cachedBytes(); }

int PixelCache::decodedCount() const { return decoded_->count(); }

int PixelCache::reducedCount() const { return reduced_->count(); }

void PixelCache::clear()
{
    decoded_->clear();
    reduced_->clear();
}
