#include "models/codecs/PngStripDecoder.h"

#include "support/LargeImageAllocation.h"
#include "support/ParallelStrips.h"
#include "models/codecs/PngFilters.h"
#include "models/codecs/PngStripLayout.h"
#include "models/codecs/PremultipliedPixels.h"

#include <QtEndian>

#include <zlib.h>

#include <atomic>
#include <memory>
#include <cstring>
#include <vector>

namespace {

// A chunk, by where it lies in the PNG's pieces.
struct Span {
    qsizetype type = 0; // offset of the chunk's type, which its data follows
    std::uint32_t length = 0;
    std::uint32_t crc = 0;

    qsizetype data() const { return type + 4; }
};

bool crcMatches(const PngData& png, const Span& chunk)
{
    uLong crc = crc32(0, nullptr, 0);
    png.forEachRun(chunk.type, 4 + qsizetype(chunk.length), [&crc](const char* data, qsizetype n) {
        crc = crc32(crc, reinterpret_cast<const Bytef*>(data), uInt(n));
    });
    return crc == chunk.crc;
}

quint32 bigEndianAt(const PngData& png, qsizetype offset)
{
    std::uint8_t bytes[4] = {};
    png.read(offset, bytes, 4);
    return qFromBigEndian<quint32>(bytes);
}

struct Layout {
    int width = 0;
    int height = 0;
    int bpp = 0;
    int rowsPerStrip = 0;
    std::vector<Span> idats;
};

bool isLetter(std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Walks the chunks; answers nothing unless the file is laid out exactly as our encoder
// writes it (unknown ancillary chunks aside).
std::optional<Layout> readLayout(const PngData& png)
{
    qsizetype p = 8;
    const qsizetype end = png.size();
    Layout layout;
    bool sawHeader = false, sawLayout = false, idatsClosed = false, sawEnd = false;
    while (!sawEnd) {
        if (end - p < 12)
            return std::nullopt;
        std::uint8_t head[8];
        png.read(p, head, 8);
        Span chunk;
        chunk.length = qFromBigEndian<quint32>(head);
        chunk.type = p + 4;
        if (chunk.length > 0x7fffffffu || std::uint64_t(end - p) - 12 < chunk.length)
            return std::nullopt;
        chunk.crc = bigEndianAt(png, p + 8 + qsizetype(chunk.length));
        p += 12 + qsizetype(chunk.length);
        const std::uint8_t* t = head + 4;
        if (!isLetter(t[0]) || !isLetter(t[1]) || !isLetter(t[2]) || !isLetter(t[3]))
            return std::nullopt;
        const bool isIdat = std::memcmp(t, "IDAT", 4) == 0;
        if (!layout.idats.empty() && !isIdat)
            idatsClosed = true;
        // The small chunks this path reads (header, layout) are copied out of the pieces.
        std::uint8_t d[13] = {};
        if (chunk.length <= sizeof d)
            png.read(chunk.data(), d, qsizetype(chunk.length));
        if (!sawHeader) {
            if (std::memcmp(t, "IHDR", 4) != 0 || chunk.length != 13 || !crcMatches(png, chunk))
                return std::nullopt;
            layout.width = int(qFromBigEndian<quint32>(d));
            layout.height = int(qFromBigEndian<quint32>(d + 4));
            // 8-bit truecolour with or without alpha, deflate, standard filters, no interlace.
            if (layout.width <= 0 || layout.height <= 0 || d[8] != 8 || (d[9] != 2 && d[9] != 6) || d[10] || d[11] || d[12])
                return std::nullopt;
            layout.bpp = d[9] == 6 ? 4 : 3;
            sawHeader = true;
        } else if (std::memcmp(t, PngStripLayout::chunkType, 4) == 0) {
            if (sawLayout || !layout.idats.empty() || chunk.length != PngStripLayout::chunkLength || !crcMatches(png, chunk)
                || d[0] != PngStripLayout::version)
                return std::nullopt;
            const quint32 rows = qFromBigEndian<quint32>(d + 1);
            if (rows == 0)
                return std::nullopt;
            layout.rowsPerStrip = int(std::min<quint32>(rows, quint32(layout.height)));
            sawLayout = true;
        } else if (isIdat) {
            if (idatsClosed)
                return std::nullopt;
            layout.idats.push_back(chunk);
        } else if (std::memcmp(t, "IEND", 4) == 0) {
            if (chunk.length != 0 || !crcMatches(png, chunk))
                return std::nullopt;
            sawEnd = true;
        } else if (!(t[0] & 0x20)) {
            return std::nullopt; // a critical chunk this path does not handle (PLTE…)
        }
    }
    // Our strips hold about half a megabyte; a much larger one is not ours, and buffering
    // it whole would cost more memory than reading the file row by row.
    constexpr std::uint64_t maxStripBytes = 16 * 1024 * 1024;
    if (!sawLayout || std::uint64_t(layout.rowsPerStrip) * (std::uint64_t(layout.width) * std::uint64_t(layout.bpp) + 1) > maxStripBytes)
        return std::nullopt;
    const int strips = (layout.height + layout.rowsPerStrip - 1) / layout.rowsPerStrip;
    if (int(layout.idats.size()) != strips)
        return std::nullopt;
    // The zlib header opens the first chunk: deflate with a 32 KiB window, no dictionary.
    const Span& first = layout.idats.front();
    if (first.length < 2)
        return std::nullopt;
    std::uint8_t zlibHeader[2];
    png.read(first.data(), zlibHeader, 2);
    const std::uint8_t cmf = zlibHeader[0], flg = zlibHeader[1];
    if (cmf != 0x78 || (flg & 0x20) || (cmf * 256u + flg) % 31 != 0)
        return std::nullopt;
    if (layout.idats.back().length < (strips == 1 ? 6u : 4u))
        return std::nullopt;
    return layout;
}

struct StripResult {
    uLong adler = 1;
    size_t length = 0;
};

class StripReader {
public:
    // Rows are reached through one pointer taken up front: QImage::scanLine() on several
    // threads at once would race on the image's detach bookkeeping.
    StripReader(const PngData& png, const Layout& layout, QImage& image)
        : png_(png), layout_(layout), pixels_(image.bits()), bytesPerLine_(size_t(image.bytesPerLine())),
          rowBytes_(size_t(layout.width) * size_t(layout.bpp))
    {
    }

    // Answers false when this strip is not exactly what our encoder writes.
    bool read(int index, StripResult& result) const
    {
        const Span& chunk = layout_.idats[size_t(index)];
        if (!crcMatches(png_, chunk))
            return false;
        const bool first = index == 0;
        const bool last = index + 1 == int(layout_.idats.size());
        const qsizetype input = chunk.data() + (first ? 2 : 0);
        const qsizetype inputLength = qsizetype(chunk.length) - (first ? 2 : 0) - (last ? 4 : 0);

        const int y0 = index * layout_.rowsPerStrip;
        const int rows = std::min(layout_.rowsPerStrip, layout_.height - y0);
        const size_t lineBytes = rowBytes_ + 1;
        const size_t expected = lineBytes * size_t(rows);
        // One spare byte, so that surplus data shows as output rather than as leftover input.
        // Left uninitialised: inflate writes every byte that is read afterwards.
        const std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[expected + 1]);
        std::uint8_t* const raw = buffer.get();
        if (!inflateStrip(input, inputLength, raw, expected + 1, last, expected))
            return false;
        result.length = expected;
        result.adler = adler32(1, raw, uInt(expected));

        for (int r = 0; r < rows; ++r) {
            std::uint8_t* line = raw + lineBytes * size_t(r);
            const std::uint8_t* prior = r > 0 ? line - lineBytes + 1 : nullptr;
            // The strip's first row must not depend on the previous strip.
            if (!prior && index > 0 && line[0] > std::uint8_t(PngFilters::Filter::Sub))
                return false;
            if (!PngFilters::undo(line[0], line + 1, prior, int(rowBytes_), layout_.bpp))
                return false;
            toPremultiplied(line + 1, reinterpret_cast<std::uint32_t*>(pixels_ + bytesPerLine_ * size_t(y0 + r)));
        }
        return true;
    }

private:
    // The strip's data may run across pieces (the last strip's ends in the tail piece): each
    // run is inflated in turn, and each must be taken whole.
    bool inflateStrip(qsizetype input, qsizetype length, std::uint8_t* out, size_t capacity, bool last, size_t expected) const
    {
        z_stream z{};
        if (inflateInit2(&z, -15) != Z_OK)
            return false;
        z.next_out = out;
        z.avail_out = uInt(capacity);
        int status = Z_BUF_ERROR; // no input at all is no strip
        bool consumed = true;
        png_.forEachRun(input, length, [&](const char* data, qsizetype n) {
            if (!consumed || status == Z_STREAM_END) {
                consumed = false; // input after the end of the stream, or after a refusal
                return;
            }
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
            z.avail_in = uInt(n);
            status = inflate(&z, Z_SYNC_FLUSH);
            consumed = z.avail_in == 0 && (status == Z_OK || status == Z_STREAM_END);
        });
        const bool complete = consumed && z.total_out == expected;
        // A middle strip must stop between blocks, on a byte boundary, before the final
        // block: exactly where the next strip's data then continues the one stream.
        const bool boundary = last ? status == Z_STREAM_END
                                   : status == Z_OK && (z.data_type & 128) && !(z.data_type & 64) && (z.data_type & 63) == 0;
        inflateEnd(&z);
        return complete && boundary;
    }

    void toPremultiplied(const std::uint8_t* in, std::uint32_t* out) const
    {
        const int width = layout_.width;
        if (layout_.bpp == 3) {
            for (int x = 0; x < width; ++x, in += 3)
                out[x] = 0xff000000u | (std::uint32_t(in[0]) << 16) | (std::uint32_t(in[1]) << 8) | in[2];
            return;
        }
        for (int x = 0; x < width; ++x, in += 4) {
            const std::uint32_t a = in[3];
            if (a == 255) {
                out[x] = 0xff000000u | (std::uint32_t(in[0]) << 16) | (std::uint32_t(in[1]) << 8) | in[2];
            } else if (a == 0) {
                out[x] = 0;
            } else {
                using PremultipliedPixels::premultiplyChannel;
                out[x] = (a << 24) | (premultiplyChannel(in[0], a) << 16) | (premultiplyChannel(in[1], a) << 8)
                    | premultiplyChannel(in[2], a);
            }
        }
    }

    const PngData& png_;
    const Layout& layout_;
    uchar* const pixels_;
    const size_t bytesPerLine_;
    const size_t rowBytes_;
};

}

namespace PngStripDecoder {

std::optional<QImage> decode(const PngData& png)
{
    char signature[8] = {};
    if (!png.read(0, signature, 8) || std::memcmp(signature, "\x89PNG\r\n\x1a\n", 8) != 0)
        return std::nullopt;
    const std::optional<Layout> layout = readLayout(png);
    if (!layout)
        return std::nullopt;

    QImage image = LargeImageAllocation::premultipliedImage(layout->width, layout->height);
    if (image.isNull())
        return std::nullopt;
    const StripReader reader(png, *layout, image);
    std::vector<StripResult> results(layout->idats.size());
    std::atomic<bool> failed{false};
    const bool ran = ParallelStrips::run(int(results.size()), [&](int i) {
        if (!failed.load(std::memory_order_relaxed) && !reader.read(i, results[size_t(i)]))
            failed.store(true, std::memory_order_relaxed);
    });
    if (!ran || failed.load())
        return std::nullopt;

    uLong adler = 1;
    for (const StripResult& r : results)
        adler = adler32_combine(adler, r.adler, z_off_t(r.length));
    const Span& last = layout->idats.back();
    if (bigEndianAt(png, last.data() + qsizetype(last.length) - 4) != adler)
        return std::nullopt;
    return image;
}

}
