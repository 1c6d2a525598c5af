#include "models/png/PngFilters.h"

#include "support/VectorWidth.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// Filtering runs over every byte of every layer that is saved: choosing and applying work on
// whole vectors of bytes, at the widest width the processor runs (see support/VectorWidth.h).
// Undoing is written without branches inside its loops so the compiler can vectorise them.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("tree-vectorize")
#endif

namespace {

inline int paethPredictor(int a, int b, int c)
{
    const int pa = std::abs(b - c);
    const int pb = std::abs(a - c);
    const int pc = std::abs(a + b - 2 * c);
    const int bc = pb <= pc ? b : c;
    return (pa <= pb && pa <= pc) ? a : bc;
}

// Magnitude of a filtered byte read as a signed value: the usual estimate of its cost.
inline std::uint32_t magnitude(std::uint8_t v)
{
    return std::uint32_t(std::abs(int(std::int8_t(v))));
}

using PngFilters::Filter;

// Filtered byte i of row for each filter; left, up and upLeft are the neighbours PNG
// defines (zero outside the image).
template <Filter F>
inline std::uint8_t filtered(int x, int left, int up, int upLeft)
{
    if constexpr (F == Filter::None)
        return std::uint8_t(x);
    else if constexpr (F == Filter::Sub)
        return std::uint8_t(x - left);
    else if constexpr (F == Filter::Up)
        return std::uint8_t(x - up);
    else if constexpr (F == Filter::Average)
        return std::uint8_t(x - ((left + up) >> 1));
    else
        return std::uint8_t(x - paethPredictor(left, up, upLeft));
}

// Filtered byte i of row through filter F, reading the neighbours PNG defines (zero outside
// the image); prior is null for the first row. The edges of a row go this way, byte by byte.
template <Filter F>
inline std::uint8_t filteredAt(const std::uint8_t* row, const std::uint8_t* prior, int i, int bpp)
{
    const int left = i >= bpp ? row[i - bpp] : 0;
    const int up = prior ? prior[i] : 0;
    const int upLeft = prior && i >= bpp ? prior[i - bpp] : 0;
    return filtered<F>(row[i], left, up, upLeft);
}

// What a pass over a row does: add up the cost of every filter worth trying, or write the
// bytes of one.
enum class Pass { Costs, None, Sub, Up, Average, Paeth };

constexpr Pass writing(Filter filter)
{
    return Pass(int(filter) + 1);
}

// Filters that choose compares: without a row above, Up repeats None and Paeth repeats Sub,
// and only None and Sub are tried.
constexpr int triedFilters(bool hasPrior)
{
    return hasPrior ? 5 : 2;
}

// One pass over bytes [from, to) of a row, each with a left neighbour (from ≥ bpp), W bytes at
// a time; answers where it stopped, the start of the last W - 1 bytes or fewer. For Costs it
// adds each tried filter's summed magnitudes to costs, otherwise it writes the filtered bytes.
//
// Every filter works on 8-bit lanes. Average is a + b halved without carrying out of a lane:
// (a & b) + ((a ^ b) >> 1). Paeth compares pa = |b − c|, pb = |a − c| and pc = |a + b − 2c|:
// when b − c and a − c have the same sign (zero counting as either), pc = pa + pb, which is at
// least pa and pb, so pc only decides anything when the signs differ, and then pc = |pa − pb|
// fits a byte; a lane with equal signs takes pc = 255, which keeps every comparison as it was.
template <int W, bool HasPrior, Pass P>
SABLECREST_INLINE_KERNEL int filterSpan(const std::uint8_t* row, const std::uint8_t* prior, int from, int to, int bpp,
                                        std::uint8_t* out, std::uint64_t* costs)
{
    using U8 = typename VectorWidth::Lanes<W>::U8;
    using U16 = typename VectorWidth::Lanes<W>::U16;
    using U32 = typename VectorWidth::Lanes<W>::U32;
    constexpr int tried = triedFilters(HasPrior);
    // Magnitudes (≤ 128) summed in 16-bit lanes, two bytes to a lane each step: 255 steps fit
    // before they go on to 32-bit lanes.
    constexpr int stepsPerFlush = 255;
    U16 narrow[tried] = {};
    U32 wide[tried] = {};
    int steps = 0;
    int i = from;
    for (; i + W <= to; i += W) {
        U8 x, a, b = {}, c = {};
        std::memcpy(&x, row + i, W);
        std::memcpy(&a, row + i - bpp, W);
        if constexpr (HasPrior) {
            std::memcpy(&b, prior + i, W);
            std::memcpy(&c, prior + i - bpp, W);
        }
        U8 filtered[5];
        filtered[0] = x;
        filtered[1] = x - a;
        if constexpr (P == Pass::Up || (P == Pass::Costs && HasPrior))
            filtered[2] = x - b;
        if constexpr (P == Pass::Average || (P == Pass::Costs && HasPrior))
            filtered[3] = x - ((a & b) + ((a ^ b) >> 1));
        if constexpr (P == Pass::Paeth || (P == Pass::Costs && HasPrior)) {
            const auto bBelow = b < c;
            const auto aBelow = a < c;
            const U8 pa = bBelow ? U8(c - b) : U8(b - c);
            const U8 pb = aBelow ? U8(c - a) : U8(a - c);
            const U8 pc = (pa < pb ? U8(pb - pa) : U8(pa - pb)) | U8(aBelow == bBelow);
            const auto takeA = (pa <= pb) & (pa <= pc);
            filtered[4] = x - (takeA ? a : (pb <= pc ? b : c));
        }
        if constexpr (P == Pass::Costs) {
#pragma GCC unroll 5
            for (int f = 0; f < tried; ++f) {
                const U8 v = filtered[f];
                const U8 negated = -v;
                const U16 magnitudes = U16(v < negated ? v : negated); // |v| read as signed, by pairs
                narrow[f] += (magnitudes & 0xff) + (magnitudes >> 8);
            }
            if (++steps == stepsPerFlush) {
#pragma GCC unroll 5
                for (int f = 0; f < tried; ++f) {
                    const U32 pairs = U32(narrow[f]);
                    wide[f] += (pairs & 0xffff) + (pairs >> 16);
                    narrow[f] = U16{};
                }
                steps = 0;
            }
        } else {
            std::memcpy(out + i, &filtered[int(P) - 1], W);
        }
    }
    if constexpr (P == Pass::Costs) {
        for (int f = 0; f < tried; ++f) {
            const U32 pairs = U32(narrow[f]);
            wide[f] += (pairs & 0xffff) + (pairs >> 16);
            std::uint64_t sum = 0;
            for (int lane = 0; lane < W / 4; ++lane)
                sum += wide[f][lane];
            costs[f] += sum;
        }
    }
    return i;
}

// Adds byte i's magnitude under each tried filter to costs.
inline void addCosts(const std::uint8_t* row, const std::uint8_t* prior, int i, int bpp, std::uint64_t* costs)
{
    costs[0] += magnitude(filteredAt<Filter::None>(row, prior, i, bpp));
    costs[1] += magnitude(filteredAt<Filter::Sub>(row, prior, i, bpp));
    if (prior) {
        costs[2] += magnitude(filteredAt<Filter::Up>(row, prior, i, bpp));
        costs[3] += magnitude(filteredAt<Filter::Average>(row, prior, i, bpp));
        costs[4] += magnitude(filteredAt<Filter::Paeth>(row, prior, i, bpp));
    }
}

// The summed magnitudes of the row under each tried filter (None, Sub, then with a row above
// Up, Average and Paeth): bytes without a left neighbour and those after the last whole
// vector one by one, the rest in one vector pass.
template <int W>
SABLECREST_INLINE_KERNEL void rowCosts(const std::uint8_t* row, const std::uint8_t* prior, int bytes, int bpp,
                                       std::uint64_t* costs)
{
    const int head = bpp < bytes ? bpp : bytes;
    for (int i = 0; i < head; ++i)
        addCosts(row, prior, i, bpp, costs);
    const int rest = prior ? filterSpan<W, true, Pass::Costs>(row, prior, head, bytes, bpp, nullptr, costs)
                           : filterSpan<W, false, Pass::Costs>(row, prior, head, bytes, bpp, nullptr, costs);
    for (int i = rest; i < bytes; ++i)
        addCosts(row, prior, i, bpp, costs);
}

bool allZero(const std::uint8_t* row, int bytes)
{
    constexpr int step = 64;
    int i = 0;
    for (; i + step <= bytes; i += step) {
        std::uint64_t words[step / 8];
        std::memcpy(words, row + i, step);
        std::uint64_t any = 0;
        for (std::uint64_t w : words)
            any |= w;
        if (any)
            return false;
    }
    for (; i < bytes; ++i) {
        if (row[i])
            return false;
    }
    return true;
}

template <int W>
SABLECREST_INLINE_KERNEL Filter chooseAt(const std::uint8_t* row, const std::uint8_t* prior, int bytes, int bpp)
{
    // A row of zeros, as transparent areas are, costs nothing unfiltered; no need to try more.
    if (allZero(row, bytes))
        return Filter::None;
    std::uint64_t costs[5] = {};
    rowCosts<W>(row, prior, bytes, bpp, costs);
    // The first of the cheapest, in the order of the filters' numbers.
    int best = 0;
    for (int f = 1; f < triedFilters(prior != nullptr); ++f) {
        if (costs[f] < costs[best])
            best = f;
    }
    return Filter(best);
}

template <int W, Filter F>
SABLECREST_INLINE_KERNEL void applyAt(const std::uint8_t* row, const std::uint8_t* prior, int bytes, int bpp,
                                      std::uint8_t* out)
{
    const int head = bpp < bytes ? bpp : bytes;
    for (int i = 0; i < head; ++i)
        out[i] = filteredAt<F>(row, prior, i, bpp);
    const int rest = prior ? filterSpan<W, true, writing(F)>(row, prior, head, bytes, bpp, out, nullptr)
                           : filterSpan<W, false, writing(F)>(row, prior, head, bytes, bpp, out, nullptr);
    for (int i = rest; i < bytes; ++i)
        out[i] = filteredAt<F>(row, prior, i, bpp);
}

template <int W>
SABLECREST_INLINE_KERNEL void applyAt(Filter filter, const std::uint8_t* row, const std::uint8_t* prior, int bytes,
                                      int bpp, std::uint8_t* out)
{
    switch (filter) {
    case Filter::None:
        if (bytes > 0) // an empty row may come without storage
            std::memcpy(out, row, size_t(bytes));
        return;
    case Filter::Sub:
        applyAt<W, Filter::Sub>(row, prior, bytes, bpp, out);
        return;
    case Filter::Up:
        applyAt<W, Filter::Up>(row, prior, bytes, bpp, out);
        return;
    case Filter::Average:
        applyAt<W, Filter::Average>(row, prior, bytes, bpp, out);
        return;
    case Filter::Paeth:
        applyAt<W, Filter::Paeth>(row, prior, bytes, bpp, out);
        return;
    }
}

void costsNarrow(const std::uint8_t* row, const std::uint8_t* prior, int bytes, int bpp, std::uint64_t* costs)
{
    std::fill_n(costs, 5, 0);
    rowCosts<16>(row, prior, bytes, bpp, costs);
}

Filter chooseNarrow(const std::uint8_t* row, const std::uint8_t* prior, int bytes, int bpp)
{
    return chooseAt<16>(row, prior, bytes, bpp);
}

void applyNarrow(Filter filter, const std::uint8_t* row, const std::uint8_t* prior, int bytes, int bpp,
                 std::uint8_t* out)
{
    applyAt<16>(filter, row, prior, bytes, bpp, out);
}

#if SABLECREST_HAS_WIDE_VECTORS
SABLECREST_WIDE_VECTORS void costsWide(const std::uint8_t* row, const std::uint8_t* prior, int bytes, int bpp,
                                       std::uint64_t* costs)
{
    std::fill_n(costs, 5, 0);
    rowCosts<32>(row, prior, bytes, bpp, costs);
}

SABLECREST_WIDE_VECTORS Filter chooseWide(const std::uint8_t* row, const std::uint8_t* prior, int bytes, int bpp)
{
    return chooseAt<32>(row, prior, bytes, bpp);
}

SABLECREST_WIDE_VECTORS void applyWide(Filter filter, const std::uint8_t* row, const std::uint8_t* prior, int bytes,
                                       int bpp, std::uint8_t* out)
{
    applyAt<32>(filter, row, prior, bytes, bpp, out);
}
#endif

const PngFilters::Kernels& active()
{
    static const PngFilters::Kernels kernels = PngFilters::kernels().back();
    return kernels;
}

}

namespace PngFilters {

// A row holds at most 32768 × 8 bytes, so a 32-bit lane that sums a share of its magnitudes
// (≤ 128 each) cannot overflow.
static_assert(32768 * 8 * 128 < 0xffffffffu);

void apply(Filter filter, const std::uint8_t* row, const std::uint8_t* prior, int bytes, int bpp, std::uint8_t* out)
{
    active().apply(filter, row, prior, bytes, bpp, out);
}

bool undo(std::uint8_t type, std::uint8_t* row, const std::uint8_t* prior, int bytes, int bpp)
{
    const int head = bpp < bytes ? bpp : bytes;
    switch (Filter(type)) {
    case Filter::None:
        return true;
    case Filter::Sub:
        for (int i = bpp; i < bytes; ++i)
            row[i] = std::uint8_t(row[i] + row[i - bpp]);
        return true;
    case Filter::Up:
        if (prior)
            for (int i = 0; i < bytes; ++i)
                row[i] = std::uint8_t(row[i] + prior[i]);
        return true;
    case Filter::Average:
        if (!prior) {
            for (int i = bpp; i < bytes; ++i)
                row[i] = std::uint8_t(row[i] + (row[i - bpp] >> 1));
            return true;
        }
        for (int i = 0; i < head; ++i)
            row[i] = std::uint8_t(row[i] + (prior[i] >> 1));
        for (int i = head; i < bytes; ++i)
            row[i] = std::uint8_t(row[i] + ((row[i - bpp] + prior[i]) >> 1));
        return true;
    case Filter::Paeth:
        if (!prior) // the predictor of a row with zeros above is its left neighbour
            return undo(std::uint8_t(Filter::Sub), row, prior, bytes, bpp);
        for (int i = 0; i < head; ++i)
            row[i] = std::uint8_t(row[i] + prior[i]);
        for (int i = head; i < bytes; ++i)
            row[i] = std::uint8_t(row[i] + paethPredictor(row[i - bpp], prior[i], prior[i - bpp]));
        return true;
    }
    return false;
}

Filter choose(const std::uint8_t* row, const std::uint8_t* prior, int bytes, int bpp)
{
    return active().choose(row, prior, bytes, bpp);
}

std::vector<Kernels> kernels()
{
    std::vector<Kernels> all{{16, &costsNarrow, &chooseNarrow, &applyNarrow}};
#if SABLECREST_HAS_WIDE_VECTORS
    if (VectorWidth::wideAvailable())
        all.push_back({32, &costsWide, &chooseWide, &applyWide});
#endif
    return all;
}

}
