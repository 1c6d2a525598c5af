#pragma once

#include "models/codecs/PngFilters.h"

#include <QByteArray>
#include <QImage>

#include <optional>

// Writes premultiplied ARGB32 images as 8-bit PNG: RGB when every pixel is opaque, RGBA
// otherwise, straight (non-premultiplied) as the format requires. The image is cut into
// strips of rows that are filtered and deflated on several threads at once; each strip
// ends on a byte boundary without closing the stream, so the strips join into one valid
// zlib stream (the approach of parallel gzip), one IDAT chunk per strip, laid out as
// PngStripLayout describes so that our decoder can split the work the same way.
namespace PngEncoder {

enum class FilterChoice { PerRow, None, Sub, Up, Average, Paeth };

struct Options {
    // Run-length matching (Z_RLE) compresses filtered rows as well as level 6 does on
    // photographs and flat artwork alike, several times faster; see bench/PngBench.cpp.
    int compressionLevel = 1;
    int strategy = 3; // zlib strategy: Z_DEFAULT_STRATEGY 0, Z_FILTERED 1, Z_RLE 3
    FilterChoice filter = FilterChoice::PerRow;
    int stripBytes = 512 * 1024; // unfiltered bytes per strip, at least one row
};

struct Encoded {
    QByteArray bytes;
    // False when the image held invalid premultiplied pixels (a colour above its alpha):
    // the file then does not decode back to exactly the same words.
    bool exact = true;
};

// image must be Format_ARGB32_Premultiplied and not null; nothing when zlib fails.
std::optional<Encoded> encode(const QImage& image, const Options& options = {});

}
