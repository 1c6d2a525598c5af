#include "models/codecs/PngStripTrials.h"

#include "models/codecs/DeflateRuns.h"
#include "models/codecs/PngFilters.h"
#include "models/codecs/ZlibStrips.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace {

using Bytes = std::vector<std::uint8_t>;
using PngStripTrials::Rows;

// The rows, each filtered by the filter that looks cheapest for it.
Bytes filteredRowByRow(const Rows& rows)
{
    const size_t line = rows.rowBytes + 1;
    Bytes raw(line * size_t(rows.count));
    for (int r = 0; r < rows.count; ++r) {
        const std::uint8_t* row = rows.samples + rows.rowBytes * size_t(r);
        // A strip's first row never looks at the row above, so strips decode independently.
        const std::uint8_t* prior = r > 0 ? row - rows.rowBytes : nullptr;
        const PngFilters::Filter filter = PngFilters::choose(row, prior, int(rows.rowBytes), rows.filterBytes);
        std::uint8_t* out = raw.data() + line * size_t(r);
        out[0] = std::uint8_t(filter);
        PngFilters::apply(filter, row, prior, int(rows.rowBytes), rows.filterBytes, out + 1);
    }
    return raw;
}

Bytes unfiltered(const Rows& rows)
{
    const size_t line = rows.rowBytes + 1;
    Bytes raw(line * size_t(rows.count));
    for (int r = 0; r < rows.count; ++r) {
        raw[line * size_t(r)] = 0;
        std::memcpy(raw.data() + line * size_t(r) + 1, rows.samples + rows.rowBytes * size_t(r), rows.rowBytes);
    }
    return raw;
}

std::optional<Bytes> zlibDeflated(const Bytes& raw, bool last, int level)
{
    Bytes out(ZlibStrips::bound(raw.size()));
    const std::optional<size_t> written = ZlibStrips::deflate(raw.data(), raw.size(), last, {level, Z_DEFAULT_STRATEGY, 9},
                                                              out.data(), out.size());
    if (!written)
        return std::nullopt;
    out.resize(*written);
    return out;
}

}

namespace PngStripTrials {

std::optional<Deflated> smallest(const Rows& rows, bool last, const Settings& settings)
{
    Deflated best;
    const Bytes* bestRaw = nullptr;
    const auto consider = [&](Bytes&& data, const Bytes& raw) {
        if (bestRaw && data.size() >= best.data.size())
            return;
        best.data = std::move(data);
        bestRaw = &raw;
    };

    const Bytes rowByRow = filteredRowByRow(rows);
    const Bytes none = unfiltered(rows);
    int level = settings.level;
    if (settings.tryRuns) {
        Bytes runs(DeflateRuns::bound(rowByRow.size()));
        runs.resize(DeflateRuns::write(rowByRow.data(), rowByRow.size(), last, runs.data()));
        level = worthwhileLevel(runs.size(), rowByRow.size(), rowByRow.data(), std::min(sampleBytes, rowByRow.size()),
                                settings.level);
        consider(std::move(runs), rowByRow);
    }
    if (level > 0) {
        for (const Bytes* raw : {&rowByRow, &none}) {
            std::optional<Bytes> deflated = zlibDeflated(*raw, last, level);
            if (!deflated)
                return std::nullopt;
            consider(std::move(*deflated), *raw);
        }
    }
    best.rawLength = bestRaw->size();
    best.adler = std::uint32_t(adler32(1, bestRaw->data(), uInt(bestRaw->size())));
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
    if (share < 0.4)
        return std::min(bestLevel, 6);
    // Noise and photographs: worth it only when zlib at its fastest already beats the runs.
    Bytes out(std::max(ZlibStrips::bound(sampleSize), DeflateRuns::bound(sampleSize)));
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
