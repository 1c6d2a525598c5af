#include "models/png/PngStripLayout.h"

#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

using PngStripLayout::Span;

quint32 bigEndianAt(const PngData& png, qsizetype offset)
{
    std::uint8_t bytes[4] = {};
    png.read(offset, bytes, 4);
    return qFromBigEndian<quint32>(bytes);
}

bool isLetter(std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Where strip index's deflate data lies: after the zlib header in the first, before the
// Adler-32 trailer in the last.
struct StripInput {
    qsizetype offset = 0;
    qsizetype length = 0;
};

StripInput stripInput(const PngStripLayout::Layout& layout, int index)
{
    const Span& chunk = layout.idats[size_t(index)];
    const bool first = index == 0;
    const bool last = index + 1 == int(layout.idats.size());
    return {chunk.data() + (first ? 2 : 0), qsizetype(chunk.length) - (first ? 2 : 0) - (last ? 4 : 0)};
}

}

namespace PngStripLayout {

int Layout::rowsOf(int strip) const { return std::min(rowsPerStrip, height - strip * rowsPerStrip); }

bool crcMatches(const PngData& png, const Span& chunk)
{
    uLong crc = crc32(0, nullptr, 0);
    png.forEachRun(chunk.type, 4 + qsizetype(chunk.length), [&crc](const char* data, qsizetype n) {
        crc = crc32(crc, reinterpret_cast<const Bytef*>(data), uInt(n));
    });
    return crc == chunk.crc;
}

std::optional<Layout> read(const PngData& png)
{
    // Bytes of an edit compressed later that memory is short for are as unreadable as any.
    if (!png.tryMake())
        return std::nullopt;
    char signature[8] = {};
    if (!png.read(0, signature, 8) || std::memcmp(signature, "\x89PNG\r\n\x1a\n", 8) != 0)
        return std::nullopt;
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
        } else if (std::memcmp(t, chunkType, 4) == 0) {
            if (sawLayout || !layout.idats.empty() || chunk.length != chunkLength || !crcMatches(png, chunk)
                || d[0] != version)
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

bool inflateStrip(const PngData& png, const Layout& layout, int index, std::uint8_t* out)
{
    const Span& chunk = layout.idats[size_t(index)];
    if (!crcMatches(png, chunk))
        return false;
    const bool last = index + 1 == int(layout.idats.size());
    const StripInput input = stripInput(layout, index);
    const size_t expected = layout.rawLength(index);
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK)
        return false;
    z.next_out = out;
    z.avail_out = uInt(expected + 1);
    int status = Z_BUF_ERROR; // no input at all is no strip
    bool consumed = true;
    // The strip's data may run across pieces (the last strip's ends in the tail piece): each
    // run is inflated in turn, and each must be taken whole.
    png.forEachRun(input.offset, input.length, [&](const char* data, qsizetype n) {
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

std::size_t inflateStripStart(const PngData& png, const Layout& layout, int index, std::uint8_t* out, std::size_t limit)
{
    const StripInput input = stripInput(layout, index);
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK)
        return 0;
    z.next_out = out;
    z.avail_out = uInt(std::min(limit, layout.rawLength(index)));
    png.forEachRun(input.offset, input.length, [&](const char* data, qsizetype n) {
        if (z.avail_out == 0)
            return;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        z.avail_in = uInt(n);
        const int status = inflate(&z, Z_SYNC_FLUSH);
        if (status != Z_OK && status != Z_BUF_ERROR)
            z.avail_out = 0; // the end of the stream, or damage: what came out so far stands
    });
    const std::size_t produced = z.total_out;
    inflateEnd(&z);
    return produced;
}

}
