#pragma once

#include "models/PngData.h"

#include <QImage>

#include <optional>

// The one road between PNG bytes and pixels. Decoded images come back as
// QImage::Format_ARGB32_Premultiplied. The last decoded and encoded images are kept in a
// bounded cache keyed by the shared buffer, so the same bytes are decoded once.
namespace PngCodec {

// Pixels of the PNG, premultiplied; nothing when the bytes are not a valid PNG (no partial image).
std::optional<QImage> decode(const PngData& png);

// As decode, without reading or filling the cache.
std::optional<QImage> decodeUncached(const QByteArray& bytes);

// Encodes any QImage (converted to premultiplied ARGB as needed) as 8-bit RGBA PNG, or
// grey/RGB without alpha where no pixel is translucent is not required: output is always
// valid PNG that decodes back to the same premultiplied pixels. Nothing for a null image.
// The result is remembered with its image, so decoding it right after costs nothing.
std::optional<PngData> encode(const QImage& image);

// Width and height from the PNG header without decoding; nothing when the header is invalid.
std::optional<QSize> imageSize(const QByteArray& bytes);

// Drops every cached image (tests, memory pressure).
void clearCache();

}
