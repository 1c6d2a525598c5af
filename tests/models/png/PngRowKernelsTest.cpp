#include "models/png/PngFilters.h"
#include "models/png/PremultipliedPixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

// The encoder's per-row steps at every vector width this processor runs, against plain
// byte-by-byte forms of the same rules kept here. Encoded files must not change by a byte, so
// the fast forms have to choose the same filter for every row, write the same filtered bytes and
// the same straight samples, and flag the same pixels.

namespace {

using Bytes = std::vector<std::uint8_t>;
using PngFilters::Filter;

constexpr Filter allFilters[] = {Filter::None, Filter::Sub, Filter::Up, Filter::Average, Filter::Paeth};

namespace Plain {

int paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return a;
    if (pb <= pc)
        return b;
    return c;
}

std::uint8_t filtered(Filter filter, const std::uint8_t* row, const std::uint8_t* prior, int i, int bpp)
{
    const int x = row[i];
    const int a = i >= bpp ? row[i - bpp] : 0;
    const int b = prior ? prior[i] : 0;
    const int c = prior && i >= bpp ? prior[i - bpp] : 0;
    switch (filter) {
    case Filter::None:
        return std::uint8_t(x);
    case Filter::Sub:
        return std::uint8_t(x - a);
    case Filter::Up:
        return std::uint8_t(x - b);
    case Filter::Average:
        return std::uint8_t(x - (a + b) / 2);
    case Filter::Paeth:
        return std::uint8_t(x - paeth(a, b, c));
    }
    return 0;
}

Bytes apply(Filter filter, const std::uint8_t* row, const std::uint8_t* prior, int bytes, int bpp)
{
    Bytes out(static_cast<size_t>(bytes));
    for (int i = 0; i < bytes; ++i)
        out[size_t(i)] = filtered(filter, row, prior, i, bpp);
    return out;
}

// Sum of the filtered bytes read as signed values, for the filters tried: None and Sub, and
// with a row above all five.
std::array<std::uint64_t, 5> costs(const std::uint8_t* row, const std::uint8_t* prior, int bytes, int bpp)
{
    std::array<std::uint64_t, 5> sums{};
    for (Filter filter : allFilters) {
        if (!prior && filter != Filter::None && filter != Filter::Sub)
            continue;
        for (int i = 0; i < bytes; ++i)
            sums[size_t(filter)] += std::uint64_t(std::abs(int(std::int8_t(filtered(filter, row, prior, i, bpp)))));
    }
    return sums;
}

// The first of the cheapest.
Filter choose(const std::uint8_t* row, const std::uint8_t* prior, int bytes, int bpp)
{
    const std::array<std::uint64_t, 5> sums = costs(row, prior, bytes, bpp);
    Filter best = Filter::None;
    for (Filter filter : allFilters) {
        if (!prior && filter != Filter::None && filter != Filter::Sub)
            continue;
        if (sums[size_t(filter)] < sums[size_t(best)])
            best = filter;
    }
    return best;
}

std::uint8_t straight(std::uint32_t p, std::uint32_t a)
{
    if (p > a)
        return 255;
    return std::uint8_t((p * 255 + a / 2) / a);
}

// Straight R, G, B[, A]; false when a colour is above its alpha (a pixel of alpha 0 must be
// all zero).
bool unpremultiply(const std::vector<std::uint32_t>& pixels, bool withAlpha, Bytes& out)
{
    bool valid = true;
    out.clear();
    for (std::uint32_t px : pixels) {
        const std::uint32_t a = px >> 24;
        for (int shift : {16, 8, 0}) {
            const std::uint32_t p = (px >> shift) & 0xff;
            if (a == 0) {
                valid &= p == 0;
                out.push_back(0);
            } else {
                valid &= p <= a;
                out.push_back(straight(p, a));
            }
        }
        if (withAlpha)
            out.push_back(std::uint8_t(a));
    }
    return valid;
}

bool opaque(const std::vector<std::uint32_t>& pixels)
{
    return std::all_of(pixels.begin(), pixels.end(), [](std::uint32_t px) { return (px >> 24) == 255; });
}

}

// Rows that reach every branch: random bytes; a photo's smooth gradients with noise; zeros;
// long runs whose ends fall at and around vector edges; few distinct small values, where
// filters often tie; the largest magnitudes (0x80 against 0) for long sums.
enum class Content { Random, Photo, Zeros, Runs, FewValues, Extreme };

Bytes makeRow(Content content, int bytes, int bpp, std::mt19937& random)
{
    Bytes row(static_cast<size_t>(bytes));
    std::uniform_int_distribution<int> byte(0, 255);
    switch (content) {
    case Content::Random:
        for (auto& v : row)
            v = std::uint8_t(byte(random));
        break;
    case Content::Photo: {
        const int base = byte(random);
        for (int i = 0; i < bytes; ++i)
            row[size_t(i)] = std::uint8_t(std::clamp(base + (i / bpp) / 7 + (i % bpp) * 30 + byte(random) % 17 - 8, 0, 255));
        break;
    }
    case Content::Zeros:
        break;
    case Content::Runs: {
        std::uniform_int_distribution<int> length(1, 40);
        for (int i = 0; i < bytes;) {
            const std::uint8_t v = std::uint8_t(byte(random) < 64 ? 0 : byte(random));
            const int end = std::min(bytes, i + (byte(random) < 128 ? length(random) : 16 * length(random) - 1));
            for (; i < end; ++i)
                row[size_t(i)] = v;
        }
        break;
    }
    case Content::FewValues: {
        const std::uint8_t values[] = {0, 1, 2, 255};
        for (auto& v : row)
            v = values[byte(random) % 4];
        break;
    }
    case Content::Extreme:
        for (int i = 0; i < bytes; ++i)
            row[size_t(i)] = (i / bpp) % 2 == 0 || byte(random) < 16 ? 0x80 : 0;
        break;
    }
    return row;
}

struct RowPair {
    std::string name;
    int bpp;
    Bytes row;
    std::optional<Bytes> prior;
};

std::vector<RowPair> filterCases()
{
    std::mt19937 random(20240611);
    std::vector<RowPair> cases;
    const int widths[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 17, 21, 31, 33, 47, 63, 85, 127, 4001};
    const Content contents[] = {Content::Random, Content::Photo,     Content::Zeros,
                                Content::Runs,   Content::FewValues, Content::Extreme};
    for (int bpp : {3, 4, 1, 2, 6, 8}) {
        for (int width : widths) {
            const int bytes = width * bpp;
            for (Content content : contents) {
                const std::string name = "bpp " + std::to_string(bpp) + " width " + std::to_string(width) + " content "
                    + std::to_string(int(content));
                Bytes row = makeRow(content, bytes, bpp, random);
                cases.push_back({name + " first row", bpp, row, std::nullopt});
                cases.push_back({name + " below another", bpp, row, makeRow(content, bytes, bpp, random)});
                // Rows above like the row itself: Up, Average and Paeth then cost little, and tie.
                Bytes near = row;
                for (auto& v : near)
                    v = std::uint8_t(v + (random() % 8 == 0 ? int(random() % 3) - 1 : 0));
                cases.push_back({name + " below a like row", bpp, row, near});
                cases.push_back({name + " below itself", bpp, row, row});
                cases.push_back({name + " below zeros", bpp, row, Bytes(row.size())});
            }
        }
    }
    return cases;
}

std::string kernelName(int vectorBytes)
{
    return std::to_string(vectorBytes) + "-byte vectors";
}

TEST(PngRowKernels, FiltersMatchThePlainFormOnEveryRow)
{
    const std::vector<RowPair> cases = filterCases();
    int ties = 0;
    for (const PngFilters::Kernels& kernels : PngFilters::kernels()) {
        for (const RowPair& c : cases) {
            SCOPED_TRACE(kernelName(kernels.vectorBytes) + ", " + c.name);
            const int bytes = int(c.row.size());
            const std::uint8_t* prior = c.prior ? c.prior->data() : nullptr;

            const std::array<std::uint64_t, 5> want = Plain::costs(c.row.data(), prior, bytes, c.bpp);
            std::array<std::uint64_t, 5> costs{};
            kernels.costs(c.row.data(), prior, bytes, c.bpp, costs.data());
            ASSERT_EQ(costs, want);

            const Filter chosen = Plain::choose(c.row.data(), prior, bytes, c.bpp);
            ASSERT_EQ(kernels.choose(c.row.data(), prior, bytes, c.bpp), chosen);
            ties += std::count(want.begin(), want.end(), want[size_t(chosen)]) > 1;

            for (Filter filter : allFilters) {
                Bytes out(c.row.size() + 1, 0xa5);
                kernels.apply(filter, c.row.data(), prior, bytes, c.bpp, out.data());
                ASSERT_EQ(out.back(), 0xa5) << "filter " << int(filter) << " wrote past the row";
                out.pop_back();
                ASSERT_EQ(out, Plain::apply(filter, c.row.data(), prior, bytes, c.bpp)) << "filter " << int(filter);
            }
        }
    }
    // The table has to keep rows whose cheapest filters tie, or their order goes unchecked.
    EXPECT_GT(ties, 100);
}

// Every neighbour triple (left, up, upper left) and so every case of Paeth's predictor and of
// the halved sums, in rows whose pixel is half their length: the left and upper left bytes of
// the second half are the first half's.
TEST(PngRowKernels, PaethAndAverageMatchThePlainFormForEveryNeighbourTriple)
{
    constexpr int half = 256 * 256;
    const std::vector<PngFilters::Kernels> all = PngFilters::kernels();
    Bytes row(2 * half), prior(2 * half), out(2 * half);
    for (int j = 0; j < half; ++j) {
        prior[size_t(half + j)] = std::uint8_t(j); // up
        prior[size_t(j)] = std::uint8_t(j >> 8);   // upper left
    }
    for (int a = 0; a < 256; ++a) {
        for (int j = 0; j < half; ++j) {
            row[size_t(j)] = std::uint8_t(a); // left
            row[size_t(half + j)] = std::uint8_t(j * 7 + a);
        }
        for (Filter filter : {Filter::Average, Filter::Paeth}) {
            const Bytes want = Plain::apply(filter, row.data(), prior.data(), 2 * half, half);
            for (const PngFilters::Kernels& kernels : all) {
                kernels.apply(filter, row.data(), prior.data(), 2 * half, half, out.data());
                ASSERT_EQ(out, want) << kernelName(kernels.vectorBytes) << ", filter " << int(filter) << ", left " << a;
            }
        }
    }
}

// The functions the encoder calls pick the widest kernels, which must also agree.
TEST(PngRowKernels, EncoderEntryPointsMatchThePlainForm)
{
    std::mt19937 random(7);
    for (Content content : {Content::Photo, Content::Random, Content::FewValues}) {
        const Bytes prior = makeRow(content, 3 * 1001, 3, random);
        const Bytes row = makeRow(content, 3 * 1001, 3, random);
        for (const std::uint8_t* above : {static_cast<const std::uint8_t*>(nullptr), prior.data()}) {
            const Filter chosen = PngFilters::choose(row.data(), above, int(row.size()), 3);
            EXPECT_EQ(chosen, Plain::choose(row.data(), above, int(row.size()), 3));
            Bytes out(row.size());
            PngFilters::apply(chosen, row.data(), above, int(row.size()), 3, out.data());
            EXPECT_EQ(out, Plain::apply(chosen, row.data(), above, int(row.size()), 3));
        }
    }
}

struct PixelRow {
    std::string name;
    std::vector<std::uint32_t> pixels;
};

std::uint32_t validPixel(std::mt19937& random, std::uint32_t a)
{
    const auto channel = [&] { return a == 0 ? 0 : std::uint32_t(random() % (a + 1)); };
    return (a << 24) | (channel() << 16) | (channel() << 8) | channel();
}

// Opaque rows (a photo), transparent black, translucent valid pixels, and invalid ones (a
// colour above its alpha, colour at alpha 0), alone and mixed so that every kind of pixel falls
// at each place of a vector's block and in the ends after the last whole block.
std::vector<PixelRow> pixelCases()
{
    std::mt19937 random(99);
    std::vector<PixelRow> cases;
    const auto opaqueRow = [&](int width) {
        std::vector<std::uint32_t> row(static_cast<size_t>(width));
        for (auto& px : row)
            px = validPixel(random, 255);
        return row;
    };
    const std::uint32_t odd[] = {0x00000000u, 0x80402010u, 0x10101010u, 0xfe000000u, 0x01010101u,
                                 0x80ff0000u, 0x2000ff00u, 0x00000001u, 0x00100000u, 0x7f800000u};
    for (int width : {0, 1, 2, 3, 4, 5, 7, 8, 9, 12, 15, 16, 17, 23, 31, 33, 64, 65, 1000, 4001}) {
        const std::string w = "width " + std::to_string(width);
        cases.push_back({w + " opaque", opaqueRow(width)});
        cases.push_back({w + " transparent", std::vector<std::uint32_t>(size_t(width), 0)});
        std::vector<std::uint32_t> translucent(static_cast<size_t>(width));
        for (auto& px : translucent)
            px = validPixel(random, std::uint32_t(random() % 256));
        cases.push_back({w + " translucent", translucent});
        std::vector<std::uint32_t> invalid = translucent;
        for (auto& px : invalid)
            px = random() % 4 == 0 ? std::uint32_t(random()) : px;
        cases.push_back({w + " some invalid", invalid});
        std::vector<std::uint32_t> runs(static_cast<size_t>(width));
        for (int i = 0; i < width;) {
            const int kind = int(random() % 3);
            const int end = std::min(width, i + 1 + int(random() % 20));
            for (; i < end; ++i)
                runs[size_t(i)] = kind == 0 ? 0 : validPixel(random, kind == 1 ? 255 : std::uint32_t(random() % 256));
        }
        cases.push_back({w + " runs", runs});
    }
    // Every alpha with every colour value, valid or not, in each channel.
    std::vector<std::uint32_t> pairs;
    for (std::uint32_t a = 0; a < 256; ++a) {
        for (std::uint32_t p = 0; p < 256; ++p)
            pairs.push_back((a << 24) | (p << 16) | ((255 - p) << 8) | (p ^ 0x55));
    }
    cases.push_back({"every alpha and colour", pairs});
    for (int width : {8, 9, 19, 37}) {
        for (int at = 0; at < width; ++at) {
            for (std::uint32_t px : odd) {
                std::vector<std::uint32_t> row = opaqueRow(width);
                row[size_t(at)] = px;
                cases.push_back({"opaque width " + std::to_string(width) + " with " + std::to_string(px) + " at "
                                     + std::to_string(at),
                                 row});
                std::vector<std::uint32_t> clear(static_cast<size_t>(width), 0);
                clear[size_t(at)] = px;
                cases.push_back({"transparent width " + std::to_string(width) + " with " + std::to_string(px) + " at "
                                     + std::to_string(at),
                                 clear});
            }
        }
    }
    return cases;
}

TEST(PngRowKernels, UnpremultipliedRowsMatchThePlainFormOnEveryRow)
{
    const std::vector<PixelRow> cases = pixelCases();
    int invalidRows = 0;
    for (const PremultipliedPixels::Kernels& kernels : PremultipliedPixels::kernels()) {
        for (const PixelRow& c : cases) {
            SCOPED_TRACE(kernelName(kernels.vectorBytes) + ", " + c.name);
            const int count = int(c.pixels.size());
            for (bool withAlpha : {false, true}) {
                Bytes want;
                const bool valid = Plain::unpremultiply(c.pixels, withAlpha, want);
                invalidRows += !valid;
                Bytes out(want.size() + 1, 0xa5);
                const bool exact = withAlpha ? kernels.unpremultiplyToRgba(c.pixels.data(), count, out.data())
                                             : kernels.unpremultiplyToRgb(c.pixels.data(), count, out.data());
                ASSERT_EQ(out.back(), 0xa5) << "wrote past the row";
                out.pop_back();
                ASSERT_EQ(out, want) << (withAlpha ? "RGBA" : "RGB");
                ASSERT_EQ(exact, valid) << (withAlpha ? "RGBA" : "RGB");
            }
            ASSERT_EQ(kernels.isOpaque(c.pixels.data(), count), Plain::opaque(c.pixels));
            Bytes straight;
            ASSERT_EQ(PremultipliedPixels::isValid(c.pixels.data(), count), Plain::unpremultiply(c.pixels, true, straight));
        }
    }
    EXPECT_GT(invalidRows, 100);
}

}
