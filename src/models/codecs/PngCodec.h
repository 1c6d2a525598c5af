#pragma once

#include "models/codecs/PngData.h"
#include "models/Result.h"

#include <QImage>

#include <optional>

// The one road between PNG bytes and pixels. Decoded images come back as
// QImage::Format_ARGB32_Premultiplied.
//
// The last decoded and encoded images are kept in a bounded cache (512 MB of pixels, least
// recently used out) keyed by the PngData's identity, so the same bytes are decoded once, and
// bytes just made by encode decode for free. The PNG an edit was encoded from is an older
// snapshot: its image and its thumbnails are kept only until the next edit replaces another
// (PngImageCache, PngThumbnailCache). A cached image is returned as an
// implicitly shared QImage: a caller that paints into it detaches its own copy, and the
// cached pixels never change. A refusal of the bytes is remembered the same way, so damaged
// pixels cost one decode, not one per paint. Every function is safe to call from any thread.
namespace PngCodec {

// Pixels of the PNG, premultiplied; nothing when the bytes are not a valid PNG, are
// damaged, or exceed CanvasLimits (no partial image, ever).
std::optional<QImage> decode(const PngData& png);

// As decode, with a user-facing description of why the bytes were refused.
Result<QImage> decodeChecked(const PngData& png);

// As decode, without reading or filling the cache.
std::optional<QImage> decodeUncached(const QByteArray& bytes);

// Encodes any QImage (converted to premultiplied ARGB first when needed) as an 8-bit PNG:
// RGB when every pixel is opaque, RGBA otherwise, straight colour as the format requires.
// The output decodes back to exactly the same premultiplied pixels. Nothing for a null
// image or one past CanvasLimits (it could not be read back).
// The result is remembered with its image, so decoding it right after costs nothing. The
// image is shared, not copied: a QImage wrapping memory it does not own (QImage(uchar*, …))
// must not be changed through that memory afterwards.
// Encoding the untouched pixels of an image this codec encoded (or its decode of such bytes)
// answers those bytes again without encoding.
std::optional<PngData> encode(const QImage& image);

// As encode, for an image edited from the pixels of basis (the PNG it was decoded from):
// when basis came from this encoder and its pixels are still cached, only the strips of rows
// that differ are compressed again and the others' bytes are reused. The bytes are the same
// as encode's.
std::optional<PngData> encode(const QImage& image, const std::optional<PngData>& basis);

// Width and height from the PNG header without decoding; nothing when the header is invalid.
std::optional<QSize> imageSize(const QByteArray& bytes);

// Drops every cached image (tests, memory pressure).
void clearCache();

}
