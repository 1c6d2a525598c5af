#pragma once

#include "models/Result.h"
#include "models/png/PngData.h"
#include "models/png/PngEncoder.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <memory>
#include <optional>

// Reads any valid PNG (every colour type, bit depths 1 to 16, palettes and tRNS
// transparency, Adam7 interlacing) into Format_ARGB32_Premultiplied, through libpng.
// Gamma and colour-profile chunks are not applied: samples are taken as device RGB.
// 16-bit samples are premultiplied at full precision before they are rounded to 8 bits.
// Damaged files (bad CRC or Adler-32, truncated or malformed data) are refused whole. A decode
// that runs out of memory, in libpng or for the pixels, is refused as FailureKind::outOfMemory.
namespace PngDecoder {

// Reads the pieces where they lie, without joining them. With `index`, bytes in our strip layout
// also give their strips (see PngStripDecoder::decode); others leave it null.
Result<QImage> decode(const PngData& png, std::shared_ptr<const PngEncoder::StripIndex>* index = nullptr);

// Width and height from a well-formed IHDR chunk (CRC checked), without decoding.
std::optional<QSize> headerSize(const QByteArray& bytes);

}
