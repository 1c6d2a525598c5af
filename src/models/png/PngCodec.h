#pragma once

#include "models/png/PngData.h"
#include "models/png/PngEncoder.h"
#include "models/Result.h"

#include <QImage>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// The one road between PNG bytes and pixels. It keeps nothing between calls: what is worth
// keeping (decoded images, the strip indexes of our encodings, reduced copies) is PixelCache's,
// which calls these. Decoded images come back as QImage::Format_ARGB32_Premultiplied. Every
// function is safe to call from any thread.
namespace PngCodec {

// Pixels of the PNG, premultiplied; nothing when the bytes are not a valid PNG, are
// damaged, or exceed CanvasLimits (no partial image, ever).
std::optional<QImage> decode(const PngData& png);

// As decode, with a user-facing description of why the bytes were refused. With `index`, bytes
// our encoder wrote also give their strips, for an edit of the image to reuse (null otherwise).
Result<QImage> decodeChecked(const PngData& png, std::shared_ptr<const PngEncoder::StripIndex>* index = nullptr);

// Decode's pixels for work that needs no whole image (a reduced copy, say): bands of rows handed
// to `band` as they are decoded on several threads, once `begin` has been told the size. Only
// for bytes in our encoder's strip layout within CanvasLimits: false for any other (decode
// reads those) and for damaged bytes, whose bands, if any were handed over, are to be dropped.
bool decodeBands(const PngData& png, const std::function<bool(QSize size)>& begin,
                 const std::function<void(int firstRow, const QImage& rows)>& band,
                 std::shared_ptr<const PngEncoder::StripIndex>* index = nullptr);

// Encodes any QImage (converted to premultiplied ARGB first when needed) as an 8-bit PNG:
// RGB when every pixel is opaque, RGBA otherwise, straight colour as the format requires.
// The output decodes back to exactly the same premultiplied pixels. Nothing for a null
// image or one past CanvasLimits (it could not be read back).
std::optional<PngData> encode(const QImage& image);

// An encoding with what an edit of its image needs.
struct Encoding {
    PngData png;
    // The pixels encoded: the image converted to premultiplied ARGB32, sharing the caller's
    // pixels when it was that already.
    QImage image;
    // The compressed strips, which an edit of the image reuses where its rows are unchanged.
    std::shared_ptr<const PngEncoder::StripIndex> strips;
    // False when the image held invalid premultiplied pixels (a colour above its alpha): the
    // bytes then decode to other words than `image`.
    bool exact = true;
    // The rows compressed by this call, [first, last) each: every row unless an edit reused
    // strips of its basis.
    std::vector<std::pair<int, int>> changedRows;
};

// As encode, with the strip index and the pixels the bytes hold.
std::optional<Encoding> encodeIndexed(const QImage& image);

// An earlier encoding of ours: its bytes, and its strips with the very pixels they hold.
struct Basis {
    const PngData& png;
    const PngEncoder::Basis& strips;
};

// As encodeIndexed, for an image edited from the basis's pixels: only the strips whose rows
// differ are compressed again, and the others' pieces are shared with basis.png. The bytes are
// those encode makes. When no row differs the PNG is basis.png itself.
std::optional<Encoding> encodeEdit(const QImage& image, const Basis& basis);

// Width and height from the PNG header without decoding; nothing when the header is invalid.
std::optional<QSize> imageSize(const QByteArray& bytes);

}
