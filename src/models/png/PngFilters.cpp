#include "models/png/PngFilters.h"

#include <cstdlib>
#include <cstring>

// The loops below are written without branches inside so the compiler can vectorise them:
// filtering runs over every byte of every layer that is saved.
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

// Applies F to the row (writing out when Write) and answers the summed magnitude.
template <Filter F, bool Write>
std::uint64_t run(const std::uint8_t* row, const std::uint8_t* prior, int bytes, int bpp, std::uint8_t* out)
{
    std::uint64_t cost = 0;
    const int head = bpp < bytes ? bpp : bytes;
    if (prior) {
        for (int i = 0; i < head; ++i) {
            const std::uint8_t v = filtered<F>(row[i], 0, prior[i], 0);
            if constexpr (Write)
                out[i] = v;
            cost += magnitude(v);
        }
        std::uint32_t sum = 0; // 32 bits vectorise better and cannot overflow, see below
        for (int i = head; i < bytes; ++i) {
            const std::uint8_t v = filtered<F>(row[i], row[i - bpp], prior[i], prior[i - bpp]);
            if constexpr (Write)
                out[i] = v;
            sum += magnitude(v);
        }
        cost += sum;
    } else {
        std::uint32_t sum = 0;
        for (int i = 0; i < bytes; ++i) {
            const std::uint8_t v = filtered<F>(row[i], i >= bpp ? row[i - bpp] : 0, 0, 0);
            if constexpr (Write)
                out[i] = v;
            sum += magnitude(v);
        }
        cost += sum;
    }
    return cost;
}

}

namespace PngFilters {

// A row holds at most 32768 × 4 bytes, so a 32-bit sum of magnitudes (≤ 128 each) cannot
// overflow.
static_assert(32768 * 4 * 128 < 0xffffffffu);

void apply(Filter filter, const std::uint8_t* row, const std::uint8_t* prior, int bytes, int bpp, std::uint8_t* out)
{
    switch (filter) {
    case Filter::None:
        std::memcpy(out, row, size_t(bytes));
        return;
    case Filter::Sub:
        run<Filter::Sub, true>(row, prior, bytes, bpp, out);
        return;
    case Filter::Up:
        run<Filter::Up, true>(row, prior, bytes, bpp, out);
        return;
    case Filter::Average:
        run<Filter::Average, true>(row, prior, bytes, bpp, out);
        return;
    case Filter::Paeth:
        run<Filter::Paeth, true>(row, prior, bytes, bpp, out);
        return;
    }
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
    Filter best = Filter::None;
    std::uint64_t bestCost = run<Filter::None, false>(row, prior, bytes, bpp, nullptr);
    if (bestCost == 0)
        return best; // a row of zeros, as transparent areas are
    const auto consider = [&](Filter candidate, std::uint64_t cost) {
        if (cost < bestCost) {
            bestCost = cost;
            best = candidate;
        }
    };
    consider(Filter::Sub, run<Filter::Sub, false>(row, prior, bytes, bpp, nullptr));
    if (prior) {
        consider(Filter::Up, run<Filter::Up, false>(row, prior, bytes, bpp, nullptr));
        consider(Filter::Average, run<Filter::Average, false>(row, prior, bytes, bpp, nullptr));
        consider(Filter::Paeth, run<Filter::Paeth, false>(row, prior, bytes, bpp, nullptr));
    }
    return best;
}

}
