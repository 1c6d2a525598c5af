/*
 * Turns an image into a complete PNG, returned as a list of pieces: signature and header chunks,
 * one IDAT chunk per strip of rows, then the end chunk. The colour layout is chosen first, because
 * row size, strip height and the header all follow from it. Strips are then converted, filtered
 * and deflated in parallel, each into its own slot. A sequential pass afterwards joins them in
 * image order, since the zlib header belongs to the first strip and the checksum trailer to the
 * last.
 */
#include "models/png/PngFileEncoder.h"

#include "models/png/PngChunks.h"
#include "models/png/PngColorTypes.h"
#include "models/png/PngStripTrials.h"
#include "models/png/ZlibStrips.h"
#include "models/png/PremultipliedPixels.h"
#include "support/ParallelStrips.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace {

using PngColorTypes::Kind;
using PngChunks::putBigEndian;

bool isTruecolour(const PngColorTypes::Layout& layout) { return layout.kind == Kind::Rgb || layout.kind == Kind::Rgba; }

// Decides between RGB and RGBA when a reduced layout is turned back into truecolour. A palette is
// opaque only if none of its entries is translucent; the other kinds are settled by whether they
// carry an alpha channel.
bool isOpaque(const PngColorTypes::Layout& layout)
{
    switch (layout.kind) {
    case Kind::Grey:
    case Kind::Rgb:
        return true;
    case Kind::Palette:
        return layout.translucentEntries() == 0;
    case Kind::GreyAlpha:
    case Kind::Rgba:
        return false;
    }
    return false;
}

// Signature, header, and a palette's colours and transparency.
QByteArray headerPiece(const QImage& image, const PngColorTypes::Layout& layout)
{
    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    std::uint8_t ihdr[13];
    putBigEndian(ihdr, std::uint32_t(image.width()));
    putBigEndian(ihdr + 4, std::uint32_t(image.height()));
    ihdr[8] = std::uint8_t(layout.bitDepth);
    ihdr[9] = std::uint8_t(layout.colorType());
    ihdr[10] = ihdr[11] = ihdr[12] = 0; // deflate, adaptive filtering, no interlace
    PngChunks::append(out, "IHDR", ihdr, 13);
    if (layout.kind == Kind::Palette) {
        std::vector<std::uint8_t> colours, alphas;
        // Palette words are premultiplied while PNG stores straight colours, so each is converted
        // before its colour goes to PLTE and its alpha to the parallel list.
        for (const std::uint32_t word : layout.palette) {
            std::uint8_t rgba[4];
            PremultipliedPixels::unpremultiplyToRgba(&word, 1, rgba);
            colours.insert(colours.end(), rgba, rgba + 3);
            alphas.push_back(rgba[3]);
        }
        PngChunks::append(out, "PLTE", colours.data(), std::uint32_t(colours.size()));
        // Only the first `translucent` alphas are written, so the palette must list its
        // translucent entries before the opaque ones. PNG takes entries beyond the end of tRNS as
        // opaque.
        if (const int translucent = layout.translucentEntries())
            PngChunks::append(out, "tRNS", alphas.data(), std::uint32_t(translucent));
    }
    return out;
}

QByteArray idatChunk(const std::uint8_t* prefix, size_t prefixLength, const std::vector<std::uint8_t>& data,
                     const std::uint8_t* suffix, size_t suffixLength)
{
    std::vector<std::uint8_t> body;
    body.reserve(prefixLength + data.size() + suffixLength);
    body.insert(body.end(), prefix, prefix + prefixLength);
    body.insert(body.end(), data.begin(), data.end());
    body.insert(body.end(), suffix, suffix + suffixLength);
    QByteArray chunk;
    // The 12 extra bytes are the chunk's length, type and CRC, four each.
    chunk.reserve(qsizetype(body.size()) + 12);
    PngChunks::append(chunk, "IDAT", body.data(), std::uint32_t(body.size()));
    return chunk;
}

}

namespace PngFileEncoder {

std::optional<PngData> encode(const QImage& source, const Options& options)
{
    if (source.isNull())
        return std::nullopt;
    const QImage image = source.format() == QImage::Format_ARGB32_Premultiplied
        ? source
        : source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return std::nullopt;

    PngColorTypes::Layout layout = PngColorTypes::choose(image);
    if (!options.reduceColorType && !isTruecolour(layout))
        layout = PngColorTypes::Layout{isOpaque(layout) ? Kind::Rgb : Kind::Rgba, 8, {}};
    const size_t rowBytes = layout.rowBytes(image.width());
    // The added byte is each row's filter type. With stripBytes 1000000 and 3000-byte rows,
    // 1000000 / 3001 gives 333 rows; a 1000-row image then needs (1000 + 332) / 333 = 4 strips,
    // the last of one row. The clamp keeps at least one row when a single row exceeds stripBytes.
    const int rowsPerStrip = std::clamp(int(size_t(options.stripBytes) / (rowBytes + 1)), 1, image.height());
    const int stripCount = (image.height() + rowsPerStrip - 1) / rowsPerStrip;

    const PngColorTypes::RowWriter writer(layout);
    // Rows are reached through one pointer taken up front: QImage::constScanLine() is safe on
    // several threads, but one pointer keeps the workers off the image's bookkeeping.
    const uchar* const pixels = image.constBits();
    const size_t bytesPerLine = size_t(image.bytesPerLine());
    // Truecolour strips are judged by what runs make of them (photographs keep the runs); the
    // smaller types are flat artwork, text and grey images, worth zlib's best.
    const PngStripTrials::Settings settings{
        isTruecolour(layout) ? std::nullopt
                             : std::optional(PngStripTrials::Zlib{{options.level, Z_DEFAULT_STRATEGY, 9, 256}, false}),
        options.level, false};
    // Sized before the workers start, so each writes only its own element and the vector never
    // reallocates under them.
    std::vector<std::optional<PngStripTrials::Deflated>> strips(static_cast<size_t>(stripCount));
    const bool ran = ParallelStrips::run(stripCount, [&](int i) {
        const int first = i * rowsPerStrip;
        const int rows = std::min(rowsPerStrip, image.height() - first);
        // The row above as well: a strip's first row is filtered against it as any other row
        // (the file is read as one stream; only its deflating is split).
        const int above = first > 0 ? 1 : 0;
        std::vector<std::uint8_t> samples(rowBytes * size_t(rows + above));
        // Starts at -1 when there is a row above, which lands at the front of samples; the strip's
        // own rows follow it.
        for (int r = -above; r < rows; ++r)
            writer.write(reinterpret_cast<const std::uint32_t*>(pixels + bytesPerLine * size_t(first + r)), image.width(),
                         samples.data() + rowBytes * size_t(r + above));
        const std::uint8_t* const own = samples.data() + rowBytes * size_t(above);
        strips[size_t(i)] = PngStripTrials::smallest(
            {own, rows, rowBytes, layout.filterBytes(), nullptr, above ? samples.data() : nullptr}, i + 1 == stripCount, settings);
    });
    if (!ran)
        return std::nullopt;

    std::vector<QByteArray> pieces;
    pieces.reserve(size_t(stripCount) + 2);
    pieces.push_back(headerPiece(image, layout));
    // Deflate with a 32 KiB window, the best compression; 0x78da % 31 == 0.
    const std::uint8_t zlibHeader[2] = {0x78, 0xda};
    // 1 is the Adler-32 of no data, so the first combine yields the first strip's own checksum.
    uLong adler = 1;
    for (int i = 0; i < stripCount; ++i) {
        const std::optional<PngStripTrials::Deflated>& strip = strips[size_t(i)];
        if (!strip)
            return std::nullopt;
        // Combining depends on order and on the length of the appended part, hence rawLength and
        // the walk from top to bottom.
        adler = adler32_combine(adler, strip->adler, z_off_t(strip->rawLength));
        std::uint8_t trailer[4];
        putBigEndian(trailer, std::uint32_t(adler));
        const bool last = i + 1 == stripCount;
        // With a single strip, i is both first and last, so its chunk carries the header and the
        // trailer.
        pieces.push_back(idatChunk(zlibHeader, i == 0 ? 2 : 0, strip->data, trailer, last ? 4 : 0));
    }
    QByteArray end;
    PngChunks::append(end, "IEND", nullptr, 0);
    pieces.push_back(std::move(end));
    return PngData(std::move(pieces));
}

}
