/*
 * Turns PNG bytes into pixels and back by passing the work to a decoder, a strip decoder and an
 * encoder, adding the size limits and the pixel format they share. Both encoding paths first
 * normalise the image, then run the encoder, then repack its result with the row ranges it
 * compressed.
 */
#include "models/png/PngCodec.h"

#include "models/CanvasLimits.h"
#include "models/png/PngDecoder.h"
#include "models/png/PngStripDecoder.h"

namespace PngCodec {

std::optional<QImage> decode(const PngData& png)
{
    // Takes the checked path and drops its error text.
    return decodeChecked(png).toOptional();
}

Result<QImage> decodeChecked(const PngData& png, std::shared_ptr<const PngEncoder::StripIndex>* index)
{
    return PngDecoder::decode(png, index);
}

bool decodeBands(const PngData& png, const std::function<bool(QSize size)>& begin,
                 const std::function<void(int firstRow, const QImage& rows)>& band,
                 std::shared_ptr<const PngEncoder::StripIndex>* index)
{
    // The limits come first, so the caller's begin is never told of a size they refuse.
    return PngStripDecoder::decodeBands(
        png, [&begin](QSize size) { return CanvasLimits::accepts(size.width(), size.height()) && begin(size); }, band,
        index);
}

namespace {

// The image as the encoder takes it; null when it cannot be encoded.
QImage encodable(const QImage& image)
{
    if (image.isNull() || !CanvasLimits::accepts(image.width(), image.height()))
        return QImage();
    // An image already in this format is returned as it is, sharing its pixels.
    return image.format() == QImage::Format_ARGB32_Premultiplied
        ? image
        : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Needs a non-null strip index, and reads it before moving it into the result.
Encoding encoding(PngEncoder::Encoded encoded, QImage image)
{
    Encoding result;
    const int rowsPerStrip = encoded.index->rowsPerStrip;
    // The last strip may be short, hence the min: with 64 rows a strip and a height of 150, strip
    // 2 gives [128, 150).
    for (const int strip : encoded.stripsEncoded)
        result.changedRows.emplace_back(strip * rowsPerStrip, std::min(image.height(), (strip + 1) * rowsPerStrip));
    result.png = std::move(encoded.png);
    result.image = std::move(image);
    result.strips = std::move(encoded.index);
    result.exact = encoded.exact;
    return result;
}

}

std::optional<PngData> encode(const QImage& image)
{
    std::optional<Encoding> encoded = encodeIndexed(image);
    if (!encoded)
        return std::nullopt;
    return std::move(encoded->png);
}

std::optional<Encoding> encodeIndexed(const QImage& image)
{
    QImage premultiplied = encodable(image);
    if (premultiplied.isNull())
        return std::nullopt;
    std::optional<PngEncoder::Encoded> encoded = PngEncoder::encode(premultiplied);
    if (!encoded)
        return std::nullopt;
    return encoding(std::move(*encoded), std::move(premultiplied));
}

std::optional<Encoding> encodeEdit(const QImage& image, const Basis& basis)
{
    QImage premultiplied = encodable(image);
    if (premultiplied.isNull())
        return std::nullopt;
    std::optional<PngEncoder::Encoded> encoded
        = PngEncoder::encode(premultiplied, basis.strips);
    if (!encoded)
        return std::nullopt;
    // Every strip reused: the very bytes of the basis.
    if (encoded->stripsEncoded.empty() && encoded->png.size() == basis.png.size())
        encoded->png = basis.png;
    // The normalised image goes into the result, so its pixels can serve as the basis of a later
    // edit.
    return encoding(std::move(*encoded), std::move(premultiplied));
}

std::optional<QSize> imageSize(const QByteArray& bytes)
{
    return PngDecoder::headerSize(bytes);
}

}
