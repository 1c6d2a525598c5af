#pragma once

#include "models/png/PngData.h"
#include "models/png/PngFilters.h"

#include <QByteArray>
#include <QImage>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// Writes premultiplied ARGB32 images as 8-bit PNG: RGB when every pixel is opaque, RGBA
// otherwise, straight (non-premultiplied) as the format requires. The image is cut into
// strips of rows that are filtered and deflated on several threads at once; each strip
// ends on a byte boundary without closing the stream, so the strips join into one valid
// zlib stream (the approach of parallel gzip), one IDAT chunk per strip, laid out as
// PngStripLayout describes so that our decoder can split the work the same way.
//
// The PNG comes out in pieces: the signature with the header chunks, each strip's IDAT chunk
// (the last one without the stream's Adler-32 trailer), and a tail of that trailer, the last
// chunk's CRC and the end chunk. An edit's PNG holds the very pieces of the strips it did not
// change, so neither the encoder nor the history copies them.
namespace PngEncoder {

enum class FilterChoice { PerRow, None, Sub, Up, Average, Paeth };

struct Options {
    // Run-length matching (Z_RLE) compresses filtered rows as well as level 6 does on
    // photographs and flat artwork alike, several times faster; see bench/PngBench.cpp.
    int compressionLevel = 1;
    // zlib strategy: Z_DEFAULT_STRATEGY 0, Z_FILTERED 1, Z_RLE 3 (written by DeflateRuns).
    int strategy = 3;
    FilterChoice filter = FilterChoice::PerRow;
    int stripBytes = 512 * 1024; // unfiltered bytes per strip, at least one row

    friend bool operator==(const Options&, const Options&) = default;
};

// The pieces of each strip of an encoded image, and what joining it to strips encoded later
// needs: a strip depends on its own rows only, so an image that differs from this one in a
// few rows can keep the compressed bytes of every other strip.
struct StripIndex {
    struct Strip {
        // The strip's IDAT chunk as the PNG holds it (length, type, data, CRC); the last
        // strip's stops before the stream's trailer, which changes whenever any strip does.
        QByteArray chunk;
        std::uint32_t bodyCrc = 0; // the last strip's: CRC of its type and data before the trailer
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
    PngData png;
    // False when the image held invalid premultiplied pixels (a colour above its alpha):
    // the file then does not decode back to exactly the same words.
    bool exact = true;
    std::shared_ptr<const StripIndex> index;
    int stripCount = 0;
    // The strips compressed by this call, in order; the others were reused.
    std::vector<int> stripsEncoded;
};

// An earlier encoding: its strips and the very pixels they hold.
struct Basis {
    Basis(const StripIndex& index, const QImage& image);
    // The pixels as rows: `row(y)` is row y's premultiplied words, or null where it is not at hand
    // (that row's strip is then taken to differ).
    Basis(const StripIndex& index, QSize size, std::function<const uchar*(int y)> row);

    const StripIndex& index;
    QSize size;
    std::function<const uchar*(int y)> row;
    // The rows the new image may differ in, [first, last) each: a strip holding none of them is
    // the earlier one without a look at its rows. Every row may when absent.
    std::optional<std::vector<std::pair<int, int>>> rowsMayDiffer;
    // With rowsMayDiffer: each of those rows was found to differ from the basis's, and to hold valid
    // premultiplied pixels, as the new image was written; every other row is the basis's. No row
    // is compared or looked at again.
    bool rowsKnownToDiffer = false;
    // Called before an encoding of the whole image, when the basis does not fit the new image
    // (another size, options or pixel layout): it reads every row. False stops the encoding.
    std::function<bool()> beforeWholeImage;
};

// One strip as StripWork writes it: its piece of the PNG and what joining it to the others needs.
struct WrittenStrip {
    // The IDAT chunk as the PNG holds it (see StripIndex::Strip).
    QByteArray chunk;
    std::size_t idatLength = 0;
    unsigned long crc = 0;   // of "IDAT" and the data
    unsigned long adler = 1; // of the strip's filtered rows
    std::size_t rawLength = 0;
    bool ok = false;
    bool exact = true;
    bool opaque = true;
};

// An encoding made a strip at a time, for work that several threads share and take over from one
// another: each strip is written apart, in any order, on any thread, and as often as wanted (a
// strip written twice gives the same piece). The bytes are those encode makes of the image.
class StripWork {
public:
    // Every strip of the image (Format_ARGB32_Premultiplied), as RGB when `opaque` says every pixel
    // is.
    static StripWork whole(const QImage& image, bool opaque, const Options& options = {});
    // The strips of basis's layout that hold any of `rows` ([first, last) each, in order), the
    // others being basis's. Nothing when basis does not fit the image (another size or options).
    static std::optional<StripWork> over(const QImage& image, std::shared_ptr<const StripIndex> basis,
                                         const std::vector<std::pair<int, int>>& rows, const Options& options = {});

    // The strips to write.
    int count() const;
    // The image's rows [first, last) the k-th strip to write reads.
    std::pair<int, int> rowsOf(int k) const;
    enum class Outcome {
        written,
        // The layout is RGB and the strip's rows hold a translucent pixel: the image wants
        // whole(image, false).
        needsAlpha,
        // zlib failed.
        failed,
    };
    // Writes the k-th strip to write. Throws std::bad_alloc when its memory cannot be had.
    Outcome write(int k, WrittenStrip& strip) const;
    // The encoding, from the strips written, in order. Nothing when the layout is RGBA and every
    // strip is opaque now: the image wants whole(image, true).
    std::optional<Encoded> assemble(std::vector<WrittenStrip>& strips) const;

private:
    struct Plan;
    explicit StripWork(std::shared_ptr<const Plan> plan);
    std::shared_ptr<const Plan> plan_;
};

// image must be Format_ARGB32_Premultiplied and not null; nothing when zlib fails.
std::optional<Encoded> encode(const QImage& image, const Options& options = {});

// The same bytes as encode(image, options), made by compressing only the strips whose rows
// differ from the basis's and sharing the others' pieces. Falls back to a whole encoding when
// the basis does not fit (another size, options or pixel layout).
std::optional<Encoded> encode(const QImage& image, const Basis& basis, const Options& options = {});

// What encode(image, basis, options) finds before it compresses anything: the rows of the strips
// whose rows differ from the basis's, [first, last) each, and whether those rows hold valid
// premultiplied pixels (its `exact`, the basis's rows being valid). Nothing when the basis does
// not fit the image, so that the encoding would compress every row.
struct Changes {
    std::vector<std::pair<int, int>> rows;
    bool exact = true;
};
std::optional<Changes> changes(const QImage& image, const Basis& basis, const Options& options = {});

// The rows of each strip an encoding of an image of `size` writes: every pixel opaque (RGB) or not.
int rowsPerStrip(QSize size, bool opaque, const Options& options = {});
// The strips of such an encoding with nothing in them yet: what changes() needs of a basis whose
// bytes are still to be made, to find the rows an edit of it changed.
StripIndex layout(QSize size, bool opaque, const Options& options = {});

}
