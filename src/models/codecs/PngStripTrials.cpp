#include "models/codecs/PngStripTrials.h"

#include "models/codecs/DeflateRuns.h"
#include "models/codecs/PngFilters.h"
#include "models/codecs/ZlibStrips.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

using Bytes = std::vector<std::uint8_t>;
using PngStripTrials::Rows;

// A buffer that is not zero-filled (every byte is written before it is read): a strip's
// half-megabyte copies are made several times over, and clearing them first cost as much.
class Scratch {
public:
    explicit Scratch(size_t size) : data_(new std::uint8_t[size]), size_(size) {}
    std::uint8_t* data() { return data_.get(); }
    const std::uint8_t* data() const { return data_.get(); }
    size_t size() const { return size_; }

private:
    std::unique_ptr<std::uint8_t[]> data_;
    size_t size_;
};

// Lines of a strip, each a filter byte and a row.
struct Lines {
    const std::uint8_t* data = nullptr;
    size_t size = 0;
};

// The rows, each filtered by the filter that looks cheapest for it.
void filterRowByRow(const Rows& rows, std::uint8_t* raw)
{
    const size_t line = rows.rowBytes + 1;
    for (int r = 0; r < rows.count; ++r) {
        const std::uint8_t* row = rows.samples + rows.rowBytes * size_t(r);
        // A strip's first row never looks at the row above, so strips decode independently.
        const std::uint8_t* prior = r > 0 ? row - rows.rowBytes : nullptr;
        const PngFilters::Filter filter = PngFilters::choose(row, prior, int(rows.rowBytes), rows.filterBytes);
        std::uint8_t* out = raw + line * size_t(r);
        out[0] = std::uint8_t(filter);
        PngFilters::apply(filter, row, prior, int(rows.rowBytes), rows.filterBytes, out + 1);
    }
}

void leaveUnfiltered(const Rows& rows, std::uint8_t* raw)
{
    const size_t line = rows.rowBytes + 1;
    for (int r = 0; r < rows.count; ++r) {
        raw[line * size_t(r)] = 0;
        std::memcpy(raw + line * size_t(r) + 1, rows.samples + rows.rowBytes * size_t(r), rows.rowBytes);
    }
}

std::optional<Bytes> zlibDeflated(Lines raw, bool last, int level)
{
    Scratch out(ZlibStrips::bound(raw.size));
    const std::optional<size_t> written =
        ZlibStrips::deflate(raw.data, raw.size, last, {level, Z_DEFAULT_STRATEGY, 9}, out.data(), out.size());
    if (!written)
        return std::nullopt;
    return Bytes(out.data(), out.data() + *written);
}

// Which of two filterings of the same lines zlib makes smaller, judged from four blocks of
// lines spread over them, deflated at the level: the second or the first, or nothing when there
// are too few lines to spread blocks over.
std::optional<bool> secondLooksSmaller(Lines first, Lines second, size_t lineBytes, int level)
{
    constexpr size_t blocks = 4;
    const size_t lines = first.size / lineBytes;
    const size_t perBlock = std::max<size_t>(1, 16 * 1024 / lineBytes);
    if (lines <= 2 * perBlock * blocks)
        return std::nullopt;
    const size_t blockBytes = perBlock * lineBytes;
    Scratch a(blocks * blockBytes), b(blocks * blockBytes);
    for (size_t k = 0; k < blocks; ++k) {
        const size_t from = (lines - perBlock) * k / (blocks - 1) * lineBytes;
        std::memcpy(a.data() + k * blockBytes, first.data + from, blockBytes);
        std::memcpy(b.data() + k * blockBytes, second.data + from, blockBytes);
    }
    const std::optional<Bytes> sizeA = zlibDeflated({a.data(), a.size()}, false, level);
    const std::optional<Bytes> sizeB = zlibDeflated({b.data(), b.size()}, false, level);
    if (!sizeA || !sizeB)
        return std::nullopt;
    return sizeB->size() < sizeA->size();
}

}

namespace PngStripTrials {

std::optional<Deflated> smallest(const Rows& rows, bool last, const Settings& settings)
{
    const size_t rawLength = (rows.rowBytes + 1) * size_t(rows.count);
    std::optional<Scratch> filtered;
    if (!rows.rowByRow) {
        filtered.emplace(rawLength);
        filterRowByRow(rows, filtered->data());
    }
    const Lines rowByRow{rows.rowByRow ? rows.rowByRow : filtered->data(), rawLength};

    Deflated best;
    const std::uint8_t* bestRaw = nullptr;
    const auto consider = [&](Bytes&& data, Lines raw) {
        if (bestRaw && data.size() >= best.data.size())
            return;
        best.data = std::move(data);
        bestRaw = raw.data;
    };
    int level = settings.level;
    if (settings.tryRuns) {
        Scratch runs(DeflateRuns::bound(rawLength));
        const size_t written = DeflateRuns::write(rowByRow.data, rawLength, last, runs.data());
        level = worthwhileLevel(written, rawLength, rowByRow.data, std::min(sampleBytes, rawLength), settings.level);
        consider(Bytes(runs.data(), runs.data() + written), rowByRow);
    }
    std::optional<Scratch> unfilteredLines;
    if (level > 0) {
        unfilteredLines.emplace(rawLength);
        leaveUnfiltered(rows, unfilteredLines->data());
        const Lines none{unfilteredLines->data(), rawLength};
        std::vector<Lines> tried = {rowByRow, none};
        if (settings.chooseFromSample) {
            if (const std::optional<bool> noneLooksSmaller = secondLooksSmaller(rowByRow, none, rows.rowBytes + 1, level))
                tried = {*noneLooksSmaller ? none : rowByRow};
        }
        for (const Lines raw : tried) {
            std::optional<Bytes> deflated = zlibDeflated(raw, last, level);
            if (!deflated)
                return std::nullopt;
            consider(std::move(*deflated), raw);
        }
    }
    best.rawLength = rawLength;
    best.adler = std::uint32_t(adler32(1, bestRaw, uInt(rawLength)));
    return best;
}

int worthwhileLevel(std::size_t runsBytes, std::size_t rawBytes, const std::uint8_t* sample, std::size_t sampleSize,
                    int bestLevel)
{
    // Where runs leave a tenth or less, zlib finds long matches fast, even at its best level; up
    // to two fifths (text over photographs, skies) its default level gains several per cent.
    const double share = double(runsBytes) / double(std::max<std::size_t>(rawBytes, 1));
    if (share < 0.1)
        return bestLevel;
    if (share < sampledShare)
        return std::min(bestLevel, 6);
    // Noise and photographs: worth it only when zlib at its fastest already beats the runs.
    if (!sample || sampleSize == 0)
        return 0;
    Scratch out(std::max(ZlibStrips::bound(sampleSize), DeflateRuns::bound(sampleSize)));
    const double runs = double(DeflateRuns::write(sample, sampleSize, false, out.data()));
    const std::optional<size_t> quick =
        ZlibStrips::deflate(sample, sampleSize, false, {1, Z_DEFAULT_STRATEGY, 8}, out.data(), out.size());
    return quick && double(*quick) < 0.9 * runs ? std::min(bestLevel, 6) : 0;
}

std::uint32_t replacedInAdler(std::uint32_t whole, std::uint32_t oldPart, std::uint32_t newPart, std::uint64_t bytesAfter)
{
    // Adler-32 of n bytes is A = 1 + Σ s_i and B = Σ_k A_k = n + Σ (n − i + 1) s_i (mod 65521):
    // a part of the same length with q bytes after it adds its own B − m and q · (its A − 1).
    constexpr std::uint64_t mod = 65521;
    const std::uint64_t deltaA = (std::uint64_t(newPart & 0xffff) + mod - (oldPart & 0xffff)) % mod;
    const std::uint64_t deltaB = (std::uint64_t(newPart >> 16) + mod - (oldPart >> 16)) % mod;
    const std::uint64_t a = ((whole & 0xffff) + deltaA) % mod;
    const std::uint64_t b = ((whole >> 16) + deltaB + (bytesAfter % mod) * deltaA) % mod;
    return std::uint32_t((b << 16) | a);
}

}
