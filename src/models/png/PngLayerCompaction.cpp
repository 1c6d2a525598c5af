#include "models/png/PngFileEncoder.h"

#include "models/png/Adler32.h"
#include "models/png/PngChunks.h"
#include "models/png/PngFilters.h"
#include "models/png/PngStripLayout.h"
#include "models/png/PngStripTrials.h"
#include "models/png/ZlibStrips.h"
#include "support/ParallelStrips.h"

#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>

// A layer's PNG, from the history's encoder, compacted for a package. Each strip is judged by
// what the runs coder made of it: small strips are kept, flat ones are inflated and deflated
// again, and of the strips runs leave large (a photograph's, which gain nothing from distance
// matches) only those whose first rows, deflated quickly, show repeats; the others are kept as
// they are, unread. The rows of a strip deflated again may be filtered otherwise, so the
// stream's Adler-32 is brought up to date from the old and new sums of those strips alone.
namespace {

using PngStripLayout::Layout;
using PngStripLayout::Span;

// The zlib header of a stream compacted here: FLEVEL 3, "maximum compression", which is what
// RFC 1950 has the field for: to tell whether recompressing might be worthwhile. The history's
// encoder writes FLEVEL 0, and so every layer an edit encoded again.
constexpr std::uint8_t compactedHeader[2] = {0x78, 0xda}; // 0x78da % 31 == 0

struct Replacement {
    PngStripTrials::Deflated deflated;
    std::uint32_t oldAdler = 1;
};

// The deflate data a strip holds now: its chunk's data without the zlib header (first strip) or
// the trailer (last strip).
size_t deflateLength(const Layout& layout, int index)
{
    const bool first = index == 0;
    const bool last = index + 1 == int(layout.idats.size());
    return size_t(layout.idats[size_t(index)].length) - (first ? 2 : 0) - (last ? 4 : 0);
}

// The rows of raw (each a filter byte, then the row) unfiltered into samples; false when a
// filter is not one the layout allows. raw is left as it was.
bool unfilterRows(const Layout& layout, int index, const std::uint8_t* raw, int rows, std::uint8_t* samples)
{
    const size_t rowBytes = layout.rowBytes();
    for (int r = 0; r < rows; ++r) {
        const std::uint8_t* line = raw + (rowBytes + 1) * size_t(r);
        std::uint8_t* row = samples + rowBytes * size_t(r);
        const std::uint8_t* prior = r > 0 ? row - rowBytes : nullptr;
        if (!prior && !PngStripLayout::firstRowFilterAllowed(index, line[0]))
            return false;
        std::memcpy(row, line + 1, rowBytes);
        if (!PngFilters::undo(line[0], row, prior, int(rowBytes), layout.bpp))
            return false;
    }
    return true;
}

// A strip that takes less than this now can gain at most that: not worth inflating. Flat
// artwork's empty and nearly empty strips are most of its strips, and runs code them as well as
// zlib does.
constexpr size_t smallestWorthTrying = 4096;

// zlib as strip index is worth it (see PngStripTrials::worthwhile), nothing for none; the strip's
// first rows are inflated only when its runs leave it large.
std::optional<PngStripTrials::Zlib> worthwhile(const PngData& png, const Layout& layout, int index, int bestLevel)
{
    const size_t now = deflateLength(layout, index);
    const size_t rawLength = layout.rawLength(index);
    if (now < smallestWorthTrying)
        return std::nullopt;
    if (double(now) < PngStripTrials::sampledShare * double(rawLength))
        return PngStripTrials::worthwhile(now, rawLength, nullptr, 0, bestLevel);
    const size_t wanted = std::min(PngStripTrials::sampleBytes, rawLength);
    const std::unique_ptr<std::uint8_t[]> sample(new std::uint8_t[wanted]);
    if (PngStripLayout::inflateStripStart(png, layout, index, sample.get(), wanted) != wanted)
        return std::nullopt; // damaged: its bytes stay as they are
    return PngStripTrials::worthwhile(now, rawLength, sample.get(), wanted, bestLevel);
}

// The strip deflated again, when that comes out smaller; nothing when it does not, or when the
// strip does not read back cleanly.
std::optional<Replacement> deflatedAgain(const PngData& png, const Layout& layout, int index, const PngStripTrials::Zlib& zlib)
{
    const size_t rawLength = layout.rawLength(index);
    const std::unique_ptr<std::uint8_t[]> raw(new std::uint8_t[rawLength + 1]);
    if (!PngStripLayout::inflateStrip(png, layout, index, raw.get()))
        return std::nullopt;
    Replacement replacement;
    replacement.oldAdler = Adler32::update(1, raw.get(), rawLength);

    const size_t rowBytes = layout.rowBytes();
    const int rows = layout.rowsOf(index);
    const std::unique_ptr<std::uint8_t[]> samples(new std::uint8_t[rowBytes * size_t(rows)]);
    if (!unfilterRows(layout, index, raw.get(), rows, samples.get()))
        return std::nullopt;
    const bool last = index + 1 == int(layout.idats.size());
    std::optional<PngStripTrials::Deflated> deflated =
        PngStripTrials::smallest({samples.get(), rows, rowBytes, layout.bpp, raw.get()}, last, {zlib, zlib.settings.level, true});
    if (!deflated || deflated->data.size() >= deflateLength(layout, index))
        return std::nullopt;
    replacement.deflated = std::move(*deflated);
    return replacement;
}

QByteArray idatChunk(const QByteArray& data)
{
    QByteArray chunk;
    chunk.reserve(data.size() + 12);
    PngChunks::append(chunk, "IDAT", reinterpret_cast<const std::uint8_t*>(data.constData()), std::uint32_t(data.size()));
    return chunk;
}

}

namespace PngFileEncoder {

PngData compactLayer(const PngData& png, int level)
{
    const std::optional<Layout> layout = PngStripLayout::read(png);
    if (!layout)
        return png;
    std::uint8_t header[2];
    png.read(layout->idats.front().data(), header, 2);
    if (header[1] >> 6 == compactedHeader[1] >> 6)
        return png; // every strip was judged when it was written
    const int count = int(layout->idats.size());
    std::vector<std::optional<Replacement>> replacements(static_cast<size_t>(count));
    if (!ParallelStrips::run(count, [&](int i) {
            if (const std::optional<PngStripTrials::Zlib> zlib = worthwhile(png, *layout, i, level))
                replacements[size_t(i)] = deflatedAgain(png, *layout, i, *zlib);
        }))
        return png;
    if (std::none_of(replacements.begin(), replacements.end(), [](const auto& r) { return r.has_value(); }))
        return png;

    const Span& lastChunk = layout->idats.back();
    std::uint8_t trailer[4];
    png.read(lastChunk.data() + qsizetype(lastChunk.length) - 4, trailer, 4);
    std::uint32_t adler = qFromBigEndian<quint32>(trailer);
    std::uint64_t bytesAfter = 0;
    for (int i = count - 1; i >= 0; --i) {
        if (const std::optional<Replacement>& r = replacements[size_t(i)])
            adler = PngStripTrials::replacedInAdler(adler, r->oldAdler, r->deflated.adler, bytesAfter);
        bytesAfter += layout->rawLength(i);
    }
    qToBigEndian<quint32>(adler, trailer);

    std::vector<QByteArray> pieces;
    pieces.reserve(size_t(count) + 2);
    pieces.push_back(png.bytesAt(0, layout->idats.front().start()));
    for (int i = 0; i < count; ++i) {
        const Span& chunk = layout->idats[size_t(i)];
        const bool first = i == 0;
        const bool last = i + 1 == count;
        const std::optional<Replacement>& r = replacements[size_t(i)];
        if (!r && !first && !last) {
            pieces.push_back(png.bytesAt(chunk.start(), chunk.end() - chunk.start()));
            continue;
        }
        // The first strip takes the new zlib header, the last one the new trailer.
        QByteArray data;
        if (first)
            data.append(reinterpret_cast<const char*>(compactedHeader), 2);
        if (r)
            data.append(reinterpret_cast<const char*>(r->deflated.data.data()), qsizetype(r->deflated.data.size()));
        else
            data += png.bytesAt(chunk.data() + (first ? 2 : 0), qsizetype(deflateLength(*layout, i)));
        if (last)
            data.append(reinterpret_cast<const char*>(trailer), 4);
        pieces.push_back(idatChunk(data));
    }
    pieces.push_back(png.bytesAt(lastChunk.end(), png.size() - lastChunk.end()));
    return PngData(std::move(pieces));
}

}
