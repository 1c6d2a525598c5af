#include "models/codecs/PngCodec.h"

#include "models/CanvasLimits.h"
#include "models/codecs/PngDecoder.h"
#include "models/codecs/PngEncoder.h"
#include "models/codecs/PngImageCache.h"
#include "models/codecs/PngThumbnailCache.h"

#include <QColorSpace>

namespace {

PngImageCache& cache()
{
    static PngImageCache shared(qint64(512) * 1024 * 1024);
    return shared;
}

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

namespace PngCodec {

std::optional<QImage> decode(const PngData& png)
{
    return decodeChecked(png).toOptional();
}

Result<QImage> decodeChecked(const PngData& png)
{
    if (std::optional<QImage> cached = cache().find(png))
        return *cached;
    if (std::optional<QString> refused = cache().findRefusal(png))
        return Failure{*refused};
    PngImageCache::countFullDecode();
    Result<QImage> decoded = PngDecoder::decode(png);
    if (decoded)
        cache().insert(png, *decoded);
    else if (decoded.error() != PngDecoder::outOfMemoryMessage())
        cache().insertRefusal(png, decoded.error()); // memory may be there next time; the bytes stay as they are
    return decoded;
}

std::optional<QImage> decodeUncached(const QByteArray& bytes)
{
    return PngDecoder::decode(PngData(bytes)).toOptional();
}

namespace {

std::optional<PngData> encodeFrom(const QImage& image, const PngData* basis)
{
    if (image.isNull() || !CanvasLimits::accepts(image.width(), image.height()))
        return std::nullopt;
    const QImage premultiplied = image.format() == QImage::Format_ARGB32_Premultiplied
        ? image
        : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (premultiplied.isNull())
        return std::nullopt;
    // The untouched pixels of one of our own encodings (a fill shown and then committed, say)
    // are those bytes already.
    if (std::optional<PngData> same = cache().findEncodingOf(premultiplied))
        return same;
    std::optional<PngEncoder::Encoded> encoded;
    if (basis) {
        if (const std::optional<PngImageCache::Found> earlier = cache().findWithStrips(*basis); earlier && earlier->strips) {
            encoded = PngEncoder::encode(premultiplied, PngEncoder::Basis{*earlier->strips, earlier->image});
            // Every strip reused: the very bytes of the basis.
            if (encoded && encoded->stripsEncoded.empty() && encoded->png.size() == basis->size())
                return *basis;
        }
    }
    if (!encoded)
        encoded = PngEncoder::encode(premultiplied);
    if (!encoded)
        return std::nullopt;
    PngData png = std::move(encoded->png);
    // The edit's PNG takes the place of the one it started from, which is an older snapshot now.
    if (basis) {
        const int rowsPerStrip = encoded->index->rowsPerStrip;
        std::vector<std::pair<int, int>> changedRows;
        for (const int strip : encoded->stripsEncoded)
            changedRows.emplace_back(strip * rowsPerStrip, (strip + 1) * rowsPerStrip);
        PngThumbnailCache::shared().carryOver(*basis, png, premultiplied, changedRows);
        cache().supersede(*basis);
        PngThumbnailCache::shared().supersede(*basis);
    }
    // Invalid premultiplied input (a colour above its alpha) does not decode back to the
    // same words; caching it would make a cached decode differ from a fresh one.
    if (encoded->exact && metadataIsDefault(premultiplied))
        cache().insert(png, premultiplied, std::move(encoded->index));
    return png;
}

}

std::optional<PngData> encode(const QImage& image)
{
    return encodeFrom(image, nullptr);
}

std::optional<PngData> encode(const QImage& image, const std::optional<PngData>& basis)
{
    return encodeFrom(image, basis ? &*basis : nullptr);
}

std::optional<QSize> imageSize(const QByteArray& bytes)
{
    return PngDecoder::headerSize(bytes);
}

void clearCache()
{
    cache().clear();
}

}
