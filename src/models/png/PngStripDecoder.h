#pragma once

#include "models/png/PngData.h"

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

std::optional<QImage> decode(const PngData& png);

// The same pixels without the whole image: each strip's rows, decoded as decode() decodes them,
// are handed to `band` on the thread that decoded them (the strip's first row and an image of
// its rows, theirs to read during the call), after `begin` was told the image's size (and may
// answer false to stop). Answers whether every strip was read and the stream checks out: only
// then do the bands make up the image; otherwise some bands may have been handed over.
bool decodeBands(const PngData& png, const std::function<bool(QSize size)>& begin,
                 const std::function<void(int firstRow, const QImage& rows)>& band);

}
