#pragma once

#include "models/png/PngData.h"
#include "models/png/PngEncoder.h"
#include "models/png/PngStripLayout.h"

#include <QImage>

#include <functional>
#include <optional>

// Decodes, on several threads, the PNGs our encoder writes (see PngStripLayout): each
// strip is checked (CRC), inflated, checked against its share of the Adler-32, unfiltered
// and premultiplied on its own. Answers nothing for any other layout, or when anything in
// the file is off: the caller then reads it the ordinary way, which gives the verdict on
// damaged data. Expects the size to have been checked against CanvasLimits already. Works
// on the PNG's pieces as they are: a strip's chunk is read where it lies, never joined.
namespace PngStripDecoder {

// With `index`, the strips as an edit of the image reuses them (PngEncoder::StripIndex, with the
// encoder's default options): the chunks are the PNG's own pieces where they are pieces of their
// own, copies otherwise.
std::optional<QImage> decode(const PngData& png, std::shared_ptr<const PngEncoder::StripIndex>* index = nullptr);

// The same pixels without the whole image: each strip's rows, decoded as decode() decodes them,
// are handed to `band` on the thread that decoded them (the strip's first row and an image of
// its rows, theirs to read during the call), after `begin` was told the image's size (and may
// answer false to stop). Answers whether every strip was read and the stream checks out: only
// then do the bands make up the image; otherwise some bands may have been handed over.
// With `index`, the strips as decode() gives them.
bool decodeBands(const PngData& png, const std::function<bool(QSize size)>& begin,
                 const std::function<void(int firstRow, const QImage& rows)>& band,
                 std::shared_ptr<const PngEncoder::StripIndex>* index = nullptr);

// Rows [first, last) as decode() decodes them, from the strips that hold them only, for work that
// needs some rows of a layer: written from `out` on (row `first`), bytesPerLine apart. Each strip
// read is checked as decode checks it, but for the stream's Adler-32, which takes every strip.
// False when a strip is off or the rows lie outside the image.
bool decodeRows(const PngData& png, const PngStripLayout::Layout& layout, int first, int last, uchar* out,
                size_t bytesPerLine);

}
