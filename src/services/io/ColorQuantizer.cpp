/*
 * Turns an image into palette indexes, at most 256 of them with transparency counted as one. A
 * first attempt keeps the colours exactly; when they pass the limit, a median cut over a coarse
 * histogram chooses the palette and the indexes are written again from the start. Both ways mark
 * transparent pixels with a provisional index, which the last step replaces by the one just past
 * the palette. The two ways share the output image, so the second must clear what the first left
 * in it.
 */
#include "services/io/ColorQuantizer.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace ColorQuantizer {
namespace {

constexpr int maxEntries = 256;
constexpr int opaqueFrom = 128; // alpha below one half counts as transparent
// Safe as a mark only because the colour limit drops to 255 when a transparent pixel exists, which
// keeps colour indexes at 0 to 254. In a fully opaque image 255 can be a real colour.
constexpr std::uint8_t transparentMark = 255;

bool isTransparent(QRgb pixel) { return qAlpha(pixel) < opaqueFrom; }

// ---- Few colours: every colour kept exactly ----

// A small open-addressing map from colour to index; refuses to grow past its limit.
class ExactPalette {
public:
    // The limit must stay below the 1024 slots, or a probe for a new colour might never meet a
    // free slot. With at most 256 colours the table is no more than a quarter full. A slot holds
    // -1 when free, else a palette index.
    explicit ExactPalette(int limit) : limit_(limit) { slots_.fill(-1); }

    // The colour's index, or -1 when the palette would pass its limit.
    int indexOf(QRgb rgb, std::vector<QRgb>& palette)
    {
        // Multiplicative hashing: the top 10 bits of the 32-bit product pick the slot, and
        // collisions step to the next slot, wrapping at the end. The same palette must be passed
        // on each call, since the slots store only positions in it.
        std::uint32_t slot = (rgb * 2654435761u) >> (32 - bits);
        while (slots_[slot] >= 0) {
            if (palette[size_t(slots_[slot])] == rgb)
                return slots_[slot];
            slot = (slot + 1) & (slots_.size() - 1);
        }
        if (int(palette.size()) >= limit_)
            return -1;
        slots_[slot] = std::int16_t(palette.size());
        palette.push_back(rgb);
        return slots_[slot];
    }

private:
    static constexpr int bits = 10;
    std::array<std::int16_t, 1 << bits> slots_;
    int limit_;
};

// Returns false as soon as one colour too many appears, leaving a partial palette and partly
// written indexes behind.
bool quantizeExactly(const QImage& pixels, int limit, IndexedImage& out)
{
    ExactPalette table(limit);
    QRgb last = 0;
    int lastIndex = -1;
    std::uint8_t* index = out.indexes.data();
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            const QRgb pixel = line[x];
            if (isTransparent(pixel)) {
                *index++ = transparentMark;
                continue;
            }
            // Alpha is forced to full, so pixels of one colour with alpha 200 and 255 share an
            // entry.
            const QRgb rgb = pixel | 0xff000000u;
            // Runs of one colour skip the lookup. The index test covers the start, when no colour
            // has been looked up yet.
            if (rgb != last || lastIndex < 0) {
                lastIndex = table.indexOf(rgb, out.palette);
                if (lastIndex < 0)
                    return false;
                last = rgb;
            }
            *index++ = std::uint8_t(lastIndex);
        }
    }
    return true;
}

// ---- Many colours: median cut over a 6-bit-per-channel histogram ----

constexpr int levels = 64;
constexpr int binCount = levels * levels * levels;

// Packs the top 6 bits of each channel, red highest: (255, 128, 4) gives 63, 32 and 1, so bin 63 ×
// 4096 + 32 × 64 + 1 = 260097.
int binOf(QRgb rgb) { return ((qRed(rgb) >> 2) << 12) | ((qGreen(rgb) >> 2) << 6) | (qBlue(rgb) >> 2); }

struct Histogram {
    std::vector<std::uint32_t> count = std::vector<std::uint32_t>(binCount, 0);
    // Sums hold the full 8-bit values, so a mean is finer than the 4-step width of a bin.
    std::vector<std::array<std::uint64_t, 3>> sum = std::vector<std::array<std::uint64_t, 3>>(binCount, {0, 0, 0});

    int at(int r, int g, int b) const { return (r << 12) | (g << 6) | b; }
};

// A block of bins with both bounds inclusive, in 6-bit units. The count and sums are valid only
// after shrink.
struct Box {
    std::array<int, 3> lo{0, 0, 0};
    std::array<int, 3> hi{levels - 1, levels - 1, levels - 1};
    std::uint64_t count = 0;
    std::array<std::uint64_t, 3> sum{0, 0, 0};

    bool splittable() const { return lo != hi; }
    std::uint64_t volume() const
    {
        return std::uint64_t(hi[0] - lo[0] + 1) * (hi[1] - lo[1] + 1) * (hi[2] - lo[2] + 1);
    }
};

template <typename Visit>
void forEachBin(const Box& box, const Histogram& h, Visit visit)
{
    for (int r = box.lo[0]; r <= box.hi[0]; ++r)
        for (int g = box.lo[1]; g <= box.hi[1]; ++g)
            for (int b = box.lo[2]; b <= box.hi[2]; ++b) {
                const int bin = h.at(r, g, b);
                if (h.count[size_t(bin)])
                    visit(std::array<int, 3>{r, g, b}, bin);
            }
}

// Tightens the box around its occupied bins and totals what it holds.
void shrink(Box& box, const Histogram& h)
{
    // The new bounds are gathered apart because the loop is still reading the box's own. An empty
    // box keeps its old bounds and a count of 0.
    std::array<int, 3> lo{levels, levels, levels};
    std::array<int, 3> hi{-1, -1, -1};
    box.count = 0;
    box.sum = {0, 0, 0};
    forEachBin(box, h, [&](const std::array<int, 3>& c, int bin) {
        for (int i = 0; i < 3; ++i) {
            lo[size_t(i)] = std::min(lo[size_t(i)], c[size_t(i)]);
            hi[size_t(i)] = std::max(hi[size_t(i)], c[size_t(i)]);
            box.sum[size_t(i)] += h.sum[size_t(bin)][size_t(i)];
        }
        box.count += h.count[size_t(bin)];
    });
    if (box.count) {
        box.lo = lo;
        box.hi = hi;
    }
}

// Cuts the box across its longest side where half its pixels lie on either side.
std::pair<Box, Box> split(const Box& box, const Histogram& h)
{
    // On equal sides the earlier channel wins, red before green before blue.
    int axis = 0;
    for (int i = 1; i < 3; ++i)
        if (box.hi[size_t(i)] - box.lo[size_t(i)] > box.hi[size_t(axis)] - box.lo[size_t(axis)])
            axis = i;
    std::array<std::uint64_t, levels> slices{};
    forEachBin(box, h, [&](const std::array<int, 3>& c, int bin) { slices[size_t(c[size_t(axis)])] += h.count[size_t(bin)]; });
    const int lo = box.lo[size_t(axis)];
    const int hi = box.hi[size_t(axis)];
    int cut = lo;
    std::uint64_t below = 0;
    // Stopping at hi - 1 leaves the second half at least one slice. With slices 5, 1, 1, 3 the
    // first already holds half of 10 and the cut falls after it; with 1, 0, 1, 8 half is never
    // reached and the cut falls before the last. The box must be shrunk and splittable: its two
    // end slices are then occupied, so neither half comes out empty.
    for (; cut < hi - 1; ++cut) {
        below += slices[size_t(cut)];
        if (below * 2 >= box.count)
            break;
    }
    Box first = box, second = box;
    first.hi[size_t(axis)] = cut;
    second.lo[size_t(axis)] = cut + 1;
    shrink(first, h);
    shrink(second, h);
    return {first, second};
}

std::vector<Box> medianCut(const Histogram& h, int target)
{
    Box whole;
    shrink(whole, h);
    std::vector<Box> boxes{whole};
    // By population first, then by population times volume so that sparse but wide
    // regions of colour still get entries.
    const int byCountUntil = target * 3 / 4;
    // Each round replaces one box by two. For a target of 256, population alone decides until
    // there are 192 boxes. It ends early when each box is down to a single bin, so the palette can
    // be smaller than the target.
    while (int(boxes.size()) < target) {
        const bool byCount = int(boxes.size()) < byCountUntil;
        int chosen = -1;
        std::uint64_t best = 0;
        for (size_t i = 0; i < boxes.size(); ++i) {
            if (!boxes[i].splittable())
                continue;
            const std::uint64_t score = byCount ? boxes[i].count : boxes[i].count * boxes[i].volume();
            if (chosen < 0 || score > best) {
                chosen = int(i);
                best = score;
            }
        }
        if (chosen < 0)
            break;
        auto [first, second] = split(boxes[size_t(chosen)], h);
        boxes[size_t(chosen)] = first;
        boxes.push_back(second);
    }
    return boxes;
}

QRgb meanColour(const std::array<std::uint64_t, 3>& sum, std::uint64_t count)
{
    // Adding half the count rounds to the nearest value: a sum of 7 over 2 pixels gives 4, not 3.
    // The count must not be 0.
    return qRgb(int((sum[0] + count / 2) / count), int((sum[1] + count / 2) / count),
                int((sum[2] + count / 2) / count));
}

// Squared distance in RGB, at most 3 × 255² = 195075, so an int holds it. Ties keep the lower
// index.
int nearest(QRgb colour, const std::vector<QRgb>& palette)
{
    int best = 0;
    int bestDistance = INT32_MAX;
    for (size_t i = 0; i < palette.size(); ++i) {
        const int dr = qRed(colour) - qRed(palette[i]);
        const int dg = qGreen(colour) - qGreen(palette[i]);
        const int db = qBlue(colour) - qBlue(palette[i]);
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = int(i);
        }
    }
    return best;
}

void quantizeByMedianCut(const QImage& pixels, int limit, IndexedImage& out)
{
    Histogram h;
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            if (isTransparent(line[x]))
                continue;
            const size_t bin = size_t(binOf(line[x]));
            ++h.count[bin];
            h.sum[bin][0] += qRed(line[x]);
            h.sum[bin][1] += qGreen(line[x]);
            h.sum[bin][2] += qBlue(line[x]);
        }
    }
    out.palette.clear();
    for (const Box& box : medianCut(h, limit))
        if (box.count)
            out.palette.push_back(meanColour(box.sum, box.count));

    // Each occupied bin goes to the palette entry nearest its own mean colour.
    std::vector<std::uint8_t> lookup(binCount, 0);
    // Searching once per occupied bin bounds the work at 262144 searches, however large the image.
    // Pixels in one bin therefore get the same entry.
    for (int bin = 0; bin < binCount; ++bin)
        if (h.count[size_t(bin)])
            lookup[size_t(bin)] = std::uint8_t(nearest(meanColour(h.sum[size_t(bin)], h.count[size_t(bin)]), out.palette));
    std::uint8_t* index = out.indexes.data();
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x)
            *index++ = isTransparent(line[x]) ? transparentMark : lookup[size_t(binOf(line[x]))];
    }
}

}

IndexedImage quantize(const QImage& image)
{
    IndexedImage out;
    if (image.isNull())
        return out;
    // Gives straight, unpremultiplied colour in 32-bit pixels, which the scan lines are then read
    // as.
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
    if (pixels.isNull())
        return out;
    out.width = pixels.width();
    out.height = pixels.height();
    // One byte per pixel, row after row without padding; both quantizers advance a single pointer
    // through it.
    out.indexes.assign(size_t(out.width) * size_t(out.height), 0);

    bool anyTransparent = false;
    for (int y = 0; y < pixels.height() && !anyTransparent; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        anyTransparent = std::any_of(line, line + pixels.width(), isTransparent);
    }
    // The limit must be known before any colour is indexed, hence the separate scan for
    // transparency first.
    const int limit = anyTransparent ? maxEntries - 1 : maxEntries;
    if (!quantizeExactly(pixels, limit, out))
        quantizeByMedianCut(pixels, limit, out);
    if (anyTransparent) {
        // The transparent pixels were marked with the one index no colour can have here.
        out.transparentIndex = int(out.palette.size());
        // With 40 colours the marks of 255 become 40; with a full 255 colours the mark is already
        // the right index. A wholly transparent image has an empty palette and index 0.
        if (*out.transparentIndex != transparentMark)
            std::replace(out.indexes.begin(), out.indexes.end(), transparentMark, std::uint8_t(*out.transparentIndex));
    }
    return out;
}

}
