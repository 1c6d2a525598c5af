#include "models/png/DeflateRuns.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <optional>
#include <queue>
#include <random>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes deflated(const Bytes& data, bool last)
{
    Bytes out(DeflateRuns::bound(data.size()));
    out.resize(DeflateRuns::write(data.data(), data.size(), last, out.data()));
    return out;
}

// zlib's raw inflate of the stream, into at most capacity bytes; status is what the last call
// answered.
Bytes inflated(const Bytes& stream, int& status, size_t capacity = size_t(1) << 22)
{
    z_stream z{};
    inflateInit2(&z, -15);
    Bytes out(capacity);
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = uInt(stream.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    status = inflate(&z, Z_SYNC_FLUSH);
    out.resize(out.size() - z.avail_out);
    if (z.avail_in != 0)
        status = Z_DATA_ERROR; // input left over
    inflateEnd(&z);
    return out;
}

struct Case {
    const char* name;
    std::function<Bytes()> make;
};

Bytes random(size_t size, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    Bytes data(size);
    for (auto& b : data)
        b = std::uint8_t(rng());
    return data;
}

// Byte k occurs 2^k times: a Huffman code for that is 20 bits deep, deeper than deflate's 15,
// so the lengths must be limited.
Bytes doublingSkewed()
{
    Bytes data;
    for (int k = 0; k < 20; ++k)
        data.insert(data.end(), size_t(1) << k, std::uint8_t(k * 7));
    std::shuffle(data.begin(), data.end(), std::mt19937(3));
    return data;
}

// Runs of every length from 1 to past the longest match, of changing values.
Bytes runsOfEveryLength()
{
    Bytes data;
    for (int length = 1; length <= 600; ++length)
        data.insert(data.end(), size_t(length), std::uint8_t(length % 3 == 0 ? 0 : length));
    return data;
}

// Filtered rows of a painted photograph: noise, and stretches of one value.
Bytes noiseAndFlatPaint(std::uint32_t seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> residual(0, 6);
    Bytes data(512 * 1024);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = (i / 3000) % 4 == 0 ? 0 : std::uint8_t(int(std::lround(residual(rng))));
    return data;
}

// A buffer of random bytes whose values are drawn with steeply falling frequencies, and whether
// it has no run of four equal bytes (then every byte is a literal of the block).
struct Sample {
    Bytes data;
    bool runFree;
};

// Value ranks weigh q^rank, q from 0.45 to 0.66 (about halving, or the Fibonacci ratio), so
// that an optimal code of the literals is often deeper than 15 bits; or groups of values weigh
// 2^-L each, the group of L growing about as fast as Fibonacci numbers towards L = 15, so that
// the literals' code lengths are themselves so unevenly spread that their optimal code is
// deeper than 7 bits. Sizes run from one byte to 200 kB. Three buffers in four are drawn
// without runs of four, the fourth keeps its runs as they fall.
Sample skewedSample(std::uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<double> weights;
    if (rng() % 3 != 0) {
        const int values = 2 + int(rng() % 255);
        const double q = std::uniform_real_distribution<double>(0.45, 0.66)(rng);
        for (int rank = 0; rank < values; ++rank)
            weights.push_back(std::pow(q, rank));
    } else {
        const int shortest = 1 + int(rng() % 4);
        double groupSize = 1;
        for (int length = shortest; length <= 15 && weights.size() < 256; ++length) {
            for (int k = 0; k < int(groupSize) && weights.size() < 256; ++k)
                weights.push_back(std::ldexp(1.0, -length));
            groupSize *= std::uniform_real_distribution<double>(1.2, 2.0)(rng);
        }
    }
    std::vector<std::uint8_t> values(256);
    std::iota(values.begin(), values.end(), std::uint8_t(0));
    std::shuffle(values.begin(), values.end(), rng);
    std::discrete_distribution<int> pick(weights.begin(), weights.end());
    const size_t size = size_t(std::exp(std::uniform_real_distribution<double>(0, std::log(200000.0))(rng)));
    const bool runFree = rng() % 4 != 0;
    Sample sample{Bytes(size), runFree};
    for (size_t i = 0; i < size; ++i) {
        std::uint8_t byte = values[size_t(pick(rng))];
        const bool fourth = i >= 3 && sample.data[i - 1] == byte && sample.data[i - 2] == byte && sample.data[i - 3] == byte;
        if (runFree && fourth) {
            while (byte == sample.data[i - 1])
                byte = values[size_t(pick(rng))];
        }
        sample.data[i] = byte;
    }
    return sample;
}

// How deep the shallowest optimal (Huffman) code for the frequencies is: ties go to the
// shallower subtree, which gives the least depth any optimal code has. A code limited to fewer
// bits than this is not an optimal one: its lengths were cut.
int optimalDepth(const std::vector<std::uint64_t>& frequencies)
{
    using Node = std::pair<std::uint64_t, int>; // weight, depth
    std::priority_queue<Node, std::vector<Node>, std::greater<>> nodes;
    for (const std::uint64_t f : frequencies)
        if (f > 0)
            nodes.push({f, 0});
    if (nodes.size() < 2)
        return nodes.empty() ? 0 : 1;
    while (nodes.size() > 1) {
        const Node a = nodes.top();
        nodes.pop();
        const Node b = nodes.top();
        nodes.pop();
        nodes.push({a.first + b.first, std::max(a.second, b.second) + 1});
    }
    return nodes.top().second;
}

// The code lengths a block with dynamic codes states in its header (RFC 1951, 3.2.7), read back
// independently of the writer: the literal/length and distance code lengths, in that order.
std::optional<std::vector<int>> statedCodeLengths(const Bytes& stream)
{
    size_t bit = 0;
    const auto get = [&](int count) {
        int value = 0;
        for (int i = 0; i < count; ++i, ++bit)
            value |= ((stream.at(bit / 8) >> (bit % 8)) & 1) << i;
        return value;
    };
    get(1); // last block or not
    if (get(2) != 2)
        return std::nullopt;
    const int literals = get(5) + 257;
    const int distances = get(5) + 1;
    const int lengthCodes = get(4) + 4;
    constexpr int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    int lengthOf[19] = {};
    for (int i = 0; i < lengthCodes; ++i)
        lengthOf[order[i]] = get(3);
    // Canonical decoding one bit at a time: codes of each length follow those of the shorter.
    int count[8] = {};
    std::vector<int> symbols;
    for (int length = 1; length <= 7; ++length)
        for (int symbol = 0; symbol < 19; ++symbol)
            if (lengthOf[symbol] == length) {
                ++count[length];
                symbols.push_back(symbol);
            }
    const auto decode = [&]() -> int {
        int code = 0, first = 0, index = 0;
        for (int length = 1; length <= 7; ++length) {
            code |= get(1);
            if (code - first < count[length])
                return symbols[size_t(index + code - first)];
            index += count[length];
            first = (first + count[length]) << 1;
            code <<= 1;
        }
        return -1;
    };
    std::vector<int> lengths;
    while (int(lengths.size()) < literals + distances) {
        const int symbol = decode();
        if (symbol < 0)
            return std::nullopt;
        if (symbol < 16) {
            lengths.push_back(symbol);
        } else if (symbol == 16 && !lengths.empty()) {
            lengths.insert(lengths.end(), size_t(3 + get(2)), lengths.back());
        } else if (symbol == 17) {
            lengths.insert(lengths.end(), size_t(3 + get(3)), 0);
        } else if (symbol == 18) {
            lengths.insert(lengths.end(), size_t(11 + get(7)), 0);
        } else {
            return std::nullopt;
        }
    }
    return lengths;
}

}

// The blocks inflate back to their bytes with zlib, closing the stream when last and leaving it
// open on a byte boundary (an empty stored block) otherwise, whatever the bytes.
TEST(DeflateRuns, InflatesBackToTheBytesClosedOrOpenOnAByteBoundary)
{
    const Case cases[] = {
        {"nothing", [] { return Bytes{}; }},
        {"one byte", [] { return Bytes{42}; }},
        {"one value repeated", [] { return Bytes(10000, 7); }},
        {"a run from the first byte to the last", [] { return Bytes(258 * 3 + 2, 9); }},
        {"runs of every length", runsOfEveryLength},
        {"noise and flat paint", [] { return noiseAndFlatPaint(2); }},
        {"two values", [] { Bytes d(5001, 0); for (size_t i = 0; i < d.size(); i += 3) d[i] = 255; return d; }},
        {"noise", [] { return random(300000, 1); }},
        {"every value once", [] { Bytes d(256); for (int i = 0; i < 256; ++i) d[size_t(i)] = std::uint8_t(i); return d; }},
        {"frequencies too skewed for 15 bits", doublingSkewed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes data = c.make();

        int status = Z_OK;
        const Bytes closed = deflated(data, true);
        EXPECT_EQ(inflated(closed, status), data);
        EXPECT_EQ(status, Z_STREAM_END);

        Bytes open = deflated(data, false);
        ASSERT_GE(open.size(), 4u);
        EXPECT_EQ(Bytes(open.end() - 4, open.end()), (Bytes{0x00, 0x00, 0xff, 0xff})) << "ends as a sync flush does";
        EXPECT_EQ(inflated(open, status), data);
        EXPECT_EQ(status, Z_OK);
        // More deflate data may follow: here, an empty last block with fixed codes.
        open.insert(open.end(), {0x03, 0x00});
        EXPECT_EQ(inflated(open, status), data);
        EXPECT_EQ(status, Z_STREAM_END);
    }
}

// One block with codes of its own compresses as zlib's Z_RLE does, on noise and on noise with
// flat paint alike.
TEST(DeflateRuns, ComesOutNoLargerThanZlibsRunLengthCoding)
{
    std::mt19937 rng(5);
    std::normal_distribution<double> residual(0, 6);
    Bytes noise(512 * 1024);
    for (auto& b : noise)
        b = std::uint8_t(int(std::lround(residual(rng))));
    for (const auto& [name, data] : {std::pair("noise", noise), std::pair("noise and flat paint", noiseAndFlatPaint(4))}) {
        SCOPED_TRACE(name);
        z_stream z{};
        deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_RLE);
        Bytes zlibOut(deflateBound(&z, uLong(data.size())));
        z.next_in = const_cast<Bytef*>(data.data());
        z.avail_in = uInt(data.size());
        z.next_out = zlibOut.data();
        z.avail_out = uInt(zlibOut.size());
        ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
        const size_t zlibSize = zlibOut.size() - z.avail_out;
        deflateEnd(&z);
        EXPECT_LE(deflated(data, true).size(), zlibSize + zlibSize / 100);
    }
}

// Thousands of random buffers with steeply falling byte frequencies inflate back with zlib, which
// refuses a code that is over-full or, but for a lone code, incomplete. The buffers are made so
// that many need their codes cut to deflate's limits, 15 bits for the literals and 7 for the
// code of the code lengths; the seeds are fixed, so a failure names the buffer that makes it.
TEST(DeflateRuns, RandomBuffersWithSkewedFrequenciesInflateBackAtBothCodeLengthLimits)
{
    int literalsCut = 0;
    int codeLengthsCut = 0;
    for (std::uint32_t seed = 1; seed <= 3000; ++seed) {
        const Sample sample = skewedSample(seed);
        const bool last = seed % 2 == 0;
        const Bytes stream = deflated(sample.data, last);
        int status = Z_OK;
        // Room for one byte more than expected, so that a stream that makes too many shows it.
        ASSERT_TRUE(inflated(stream, status, sample.data.size() + 1) == sample.data) << "seed " << seed << ", " << sample.data.size() << " bytes";
        ASSERT_EQ(status, last ? Z_STREAM_END : Z_OK) << "seed " << seed;

        const std::optional<std::vector<int>> lengths = statedCodeLengths(stream);
        ASSERT_TRUE(lengths) << "seed " << seed;
        std::vector<std::uint64_t> lengthFrequencies(16, 0);
        for (const int length : *lengths)
            lengthFrequencies[size_t(length)] += 1;
        codeLengthsCut += optimalDepth(lengthFrequencies) > 7 ? 1 : 0;
        if (sample.runFree) {
            std::vector<std::uint64_t> literalFrequencies(257, 0);
            for (const std::uint8_t byte : sample.data)
                literalFrequencies[byte] += 1;
            literalFrequencies[256] = 1; // the end of the block
            literalsCut += optimalDepth(literalFrequencies) > 15 ? 1 : 0;
        }
    }
    EXPECT_GE(literalsCut, 100);
    EXPECT_GE(codeLengthsCut, 100);
}
