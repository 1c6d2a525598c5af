#include "models/png/PngStripTrials.h"

#include "models/png/Adler32.h"
#include "models/png/DeflateRuns.h"
#include "models/png/PngFilters.h"
#include "models/png/ZlibStrips.h"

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
        const std::uint8_t* prior = r > 0 ? row - rows.rowBytes : rows.above;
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

std::optional<Bytes> zlibDeflated(Lines raw, bool last, const ZlibStrips::Settings& settings)
{
    Scratch out(ZlibStrips::bound(raw.size));
    const std::optional<size_t> written = ZlibStrips::deflate(raw.data, raw.size, last, settings, out.data(), out.size());
    if (!written)
        return std::nullopt;
    return Bytes(out.data(), out.data() + *written);
}

// Four blocks of lines spread over a strip: a sample that tells filterings and strategies apart.
// Nothing when there are too few lines to spread blocks over (the strip is then cheap to deflate
// every way whole).
std::optional<Scratch> spreadSample(Lines lines, size_t lineBytes)
{
    constexpr size_t blocks = 4;
    const size_t count = lines.size / lineBytes;
    const size_t perBlock = std::max<size_t>(1, 16 * 1024 / lineBytes);
    if (count <= 2 * perBlock * blocks)
        return std::nullopt;
    const size_t blockBytes = perBlock * lineBytes;
    Scratch sample(blocks * blockBytes);
    for (size_t k = 0; k < blocks; ++k)
        std::memcpy(sample.data() + k * blockBytes, lines.data + (count - perBlock) * k / (blocks - 1) * lineBytes, blockBytes);
    return sample;
}

size_t runsSize(Lines lines)
{
    Scratch out(DeflateRuns::bound(lines.size));
    return DeflateRuns::write(lines.data, lines.size, false, out.data());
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
    // The rows filtered row by row as the history's encoder codes them: matching runs only.
    const auto considerRuns = [&] {
        Scratch runs(DeflateRuns::bound(rawLength));
        const size_t written = DeflateRuns::write(rowByRow.data, rawLength, last, runs.data());
        consider(Bytes(runs.data(), runs.data() + written), rowByRow);
        return written;
    };
    std::optional<Zlib> zlib = settings.zlib;
    if (!zlib)
        zlib = worthwhile(considerRuns(), rawLength, rowByRow.data, std::min(sampleBytes, rawLength), settings.bestLevel);
    std::optional<Scratch> unfilteredLines;
    if (zlib) {
        unfilteredLines.emplace(rawLength);
        leaveUnfiltered(rows, unfilteredLines->data());
        const Lines none{unfilteredLines->data(), rawLength};
        std::vector<Lines> filterings = {rowByRow, none};
        std::vector<ZlibStrips::Settings> ways = {zlib->settings};
        if (zlib->tryFiltered) {
            ZlibStrips::Settings filtered = zlib->settings;
            filtered.strategy = Z_FILTERED;
            ways.push_back(filtered);
        }
        // A sample settles what whole strips would cost too much to try every way, and whether
        // zlib beats the runs at all on strips that runs leave large.
        if (ways.size() > 1 || settings.chooseFromSample) {
            const size_t line = rows.rowBytes + 1;
            std::optional<Scratch> samples[2] = {spreadSample(rowByRow, line), spreadSample(none, line)};
            if (samples[0] && samples[1]) {
                std::optional<std::pair<Lines, ZlibStrips::Settings>> smallestSample;
                size_t smallestSize = 0;
                for (const ZlibStrips::Settings& way : ways) {
                    for (int f = 0; f < 2; ++f) {
                        const std::optional<Bytes> deflated = zlibDeflated({samples[f]->data(), samples[f]->size()}, false, way);
                        if (deflated && (!smallestSample || deflated->size() < smallestSize)) {
                            smallestSample = {filterings[size_t(f)], way};
                            smallestSize = deflated->size();
                        }
                    }
                }
                if (zlib->tryFiltered && smallestSample
                    && smallestSize >= runsSize({samples[0]->data(), samples[0]->size()})) {
                    // Runs code such rows (noisy gradients) as well: keep them, as a strip
                    // written before was.
                    if (!bestRaw)
                        considerRuns();
                    ways.clear();
                } else if (smallestSample) {
                    ways = {smallestSample->second};
                    if (settings.chooseFromSample)
                        filterings = {smallestSample->first};
                }
            }
        }
        for (const ZlibStrips::Settings& way : ways) {
            for (const Lines raw : filterings) {
                std::optional<Bytes> deflated = zlibDeflated(raw, last, way);
                if (!deflated)
                    return std::nullopt;
                consider(std::move(*deflated), raw);
            }
        }
    }
    best.rawLength = rawLength;
    best.adler = Adler32::update(1, bestRaw, rawLength);
    return best;
}

std::optional<Zlib> worthwhile(std::size_t runsBytes, std::size_t rawBytes, const std::uint8_t* sample,
                               std::size_t sampleSize, int bestLevel)
{
    // Where runs leave a tenth or less, zlib's best level gains several per cent over its default
    // on text and diagrams, where long matches are found fast; but on smooth gradients, whose
    // filtered rows are small values repeated everywhere, it looks far down long chains for
    // little: capped at 256 places it costs twice the default level, not nine times.
    const double share = double(runsBytes) / double(std::max<std::size_t>(rawBytes, 1));
    if (share < 0.1)
        return Zlib{{bestLevel, Z_DEFAULT_STRATEGY, 9, 256}, false};
    // Larger (gradients under noise, skies, wood grain, repeated textures): the default level at
    // most, and short matches left as literals where that codes the rows better.
    const Zlib busy{{std::min(bestLevel, 6), Z_DEFAULT_STRATEGY, 9, 0}, true};
    if (share < sampledShare)
        return busy;
    // Noise and photographs: worth it only when zlib at its fastest already beats the runs.
    if (!sample || sampleSize == 0)
        return std::nullopt;
    Scratch out(std::max(ZlibStrips::bound(sampleSize), DeflateRuns::bound(sampleSize)));
    const double runs = double(DeflateRuns::write(sample, sampleSize, false, out.data()));
    const std::optional<size_t> quick =
        ZlibStrips::deflate(sample, sampleSize, false, {1, Z_DEFAULT_STRATEGY, 8, 0}, out.data(), out.size());
    if (quick && double(*quick) < 0.9 * runs)
        return busy;
    return std::nullopt;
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
