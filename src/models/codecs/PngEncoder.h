#pragma once

#include "models/codecs/PngFilters.h"

#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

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

    friend bool operator==(const Options&, const Options&) = default;
};

// Where each strip of an encoded image lies in its bytes, and what joining it to strips
// encoded later needs: a strip depends on its own rows only, so an image that differs from
// this one in a few rows can keep the compressed bytes of every other strip.
struct StripIndex {
    struct Strip {
        qsizetype chunkOffset = 0; // the IDAT chunk's length field
        qsizetype chunkSize = 0;   // length field, type, data and CRC
        std::uint32_t adler = 1;   // Adler-32 of the strip's filtered rows
        std::uint64_t rawLength = 0;
        bool opaque = true;        // every pixel of the strip's rows is opaque
        bool exact = true;
    };
    int width = 0;
    int height = 0;
    int bpp = 0; // 3: RGB, 4: RGBA
    int rowsPerStrip = 0;
    Options options;
    std::vector<Strip> strips;
};

struct Encoded {
    QByteArray bytes;
    // False when the image held invalid premultiplied pixels (a colour above its alpha):
    // the file then does not decode back to exactly the same words.
    bool exact = true;
    std::shared_ptr<const StripIndex> index;
    int stripCount = 0;
    int stripsEncoded = 0; // the strips compressed by this call; the others were reused
};

// An earlier encoding: its bytes, their index and the very pixels they hold.
struct Basis {
    const QByteArray& bytes;
    const StripIndex& index;
    const QImage& image;
};

// image must be Format_ARGB32_Premultiplied and not null; nothing when zlib fails.
std::optional<Encoded> encode(const QImage& image, const Options& options = {});

// The same bytes as encode(image, options), made by compressing only the strips whose rows
// differ from basis.image and copying the others from basis.bytes. Falls back to a whole
// encoding when the basis does not fit (another size, options or pixel layout).
std::optional<Encoded> encode(const QImage& image, const Basis& basis, const Options& options = {});

}
