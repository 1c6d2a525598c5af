#pragma once

#include "models/png/PngData.h"

#include <QImage>

#include <optional>

// Decodes, on several threads, the PNGs our encoder writes (see PngStripLayout): each
// strip is checked (CRC), inflated, checked against its share of the Adler-32, unfiltered
// and premultiplied on its own. Answers nothing for any other layout, or when anything in
// the file is off: the caller then reads it the ordinary way, which gives the verdict on
// damaged data. Expects the size to have been checked against CanvasLimits already. Works
// on the PNG's pieces as they are: a strip's chunk is read where it lies, never joined.
namespace PngStripDecoder {

std::optional<QImage> decode(const PngData& png);

}
