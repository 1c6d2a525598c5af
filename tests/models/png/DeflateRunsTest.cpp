#include "models/png/DeflateRuns.h"
#include "models/png/PngFilters.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <array>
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


// The run-length deflate written plainly, one token and one bit at a time, for the fast writer
// to match bit for bit: the same tokens, the same code lengths, the same bits.
namespace plain {

struct Token {
    bool match;
    int value; // the byte, or the match length
};

// A byte that repeats the one before it at least three times starts a match at distance one,
// as long as it can be made (at most 258 bytes); every other byte is a literal.
std::vector<Token> tokens(const Bytes& data)
{
    std::vector<Token> made;
    size_t i = 0;
    while (i < data.size()) {
        const bool run = i > 0 && i + 3 <= data.size() && data[i] == data[i - 1] && data[i + 1] == data[i - 1]
            && data[i + 2] == data[i - 1];
        if (!run) {
            made.push_back({false, data[i]});
            ++i;
            continue;
        }
        int length = 0;
        while (length < 258 && i + size_t(length) < data.size() && data[i + size_t(length)] == data[i - 1])
            ++length;
        made.push_back({true, length});
        i += size_t(length);
    }
    return made;
}

constexpr int lengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr int lengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};

int lengthCode(int length)
{
    int code = 28;
    while (lengthBase[code] > length)
        --code;
    return code;
}

// Huffman code lengths of at most limit bits. The leaves sorted by frequency, then symbol; the
// tree built by always joining the two lightest of the leaves left and the inner nodes made so
// far, a leaf first when it weighs no more; depths beyond the limit brought up to it, then, while
// the code is over-full, one code of the longest length dropped and the longest shorter code
// split in two. The rarest symbols get the longest codes. One symbol or none: two codes of one
// bit, that symbol's (or 0's) and the next or previous one's.
std::vector<int> codeLengths(const std::vector<std::uint64_t>& freq, int limit)
{
    std::vector<int> lengths(freq.size(), 0);
    std::vector<int> used;
    for (size_t s = 0; s < freq.size(); ++s)
        if (freq[s] > 0)
            used.push_back(int(s));
    if (used.size() < 2) {
        const int only = used.empty() ? 0 : used[0];
        lengths[size_t(only)] = 1;
        lengths[only == 0 ? 1 : 0] = 1;
        return lengths;
    }
    std::stable_sort(used.begin(), used.end(), [&](int a, int b) { return freq[size_t(a)] < freq[size_t(b)]; });

    struct Node {
        std::uint64_t weight;
        int parent;
    };
    std::vector<Node> nodes;
    for (const int s : used)
        nodes.push_back({freq[size_t(s)], -1});
    size_t leaf = 0, inner = used.size();
    const auto takeLightest = [&]() {
        const bool leafLeft = leaf < used.size();
        const bool innerLeft = inner < nodes.size();
        if (leafLeft && (!innerLeft || nodes[leaf].weight <= nodes[inner].weight))
            return leaf++;
        return inner++;
    };
    while (nodes.size() < 2 * used.size() - 1) {
        const size_t a = takeLightest();
        const size_t b = takeLightest();
        nodes.push_back({nodes[a].weight + nodes[b].weight, -1});
        nodes[a].parent = nodes[b].parent = int(nodes.size() - 1);
    }
    std::vector<int> count(size_t(limit) + 1, 0);
    for (size_t i = 0; i < used.size(); ++i) {
        int depth = 0;
        for (int at = int(i); nodes[size_t(at)].parent >= 0; at = nodes[size_t(at)].parent)
            ++depth;
        count[size_t(std::min(depth, limit))] += 1;
    }
    const auto kraft = [&] {
        std::uint64_t sum = 0;
        for (int length = 1; length <= limit; ++length)
            sum += std::uint64_t(count[size_t(length)]) << (limit - length);
        return sum;
    };
    while (kraft() > (std::uint64_t(1) << limit)) {
        count[size_t(limit)] -= 1;
        int split = limit - 1;
        while (count[size_t(split)] == 0)
            --split;
        count[size_t(split)] -= 1;
        count[size_t(split) + 1] += 2;
    }
    size_t at = 0;
    for (int length = limit; length >= 1; --length)
        for (int k = 0; k < count[size_t(length)]; ++k)
            lengths[size_t(used[at++])] = length;
    return lengths;
}

struct Code {
    std::uint32_t value; // most significant bit first
    int length;
};

std::vector<Code> canonicalCodes(const std::vector<int>& lengths)
{
    std::vector<Code> codes(lengths.size(), Code{0, 0});
    std::uint32_t next = 0;
    for (int length = 1; length <= 15; ++length) {
        for (size_t s = 0; s < lengths.size(); ++s)
            if (lengths[s] == length)
                codes[s] = {next++, length};
        next <<= 1;
    }
    return codes;
}

struct Bits {
    std::vector<bool> bits;

    void number(std::uint32_t value, int count) // least significant bit first
    {
        for (int i = 0; i < count; ++i)
            bits.push_back((value >> i) & 1);
    }
    void code(const Code& c) // most significant bit first
    {
        for (int i = c.length - 1; i >= 0; --i)
            bits.push_back((c.value >> i) & 1);
    }
    void align()
    {
        while (bits.size() % 8)
            bits.push_back(false);
    }
    Bytes bytes() const
    {
        Bytes out(bits.size() / 8, 0);
        for (size_t i = 0; i < bits.size(); ++i)
            out[i / 8] |= std::uint8_t(bits[i] << (i % 8));
        return out;
    }
};

Bytes deflated(const Bytes& data, bool last)
{
    const std::vector<Token> made = tokens(data);
    std::vector<std::uint64_t> freq(286, 0);
    for (const Token& t : made)
        freq[t.match ? size_t(257 + lengthCode(t.value)) : size_t(t.value)] += 1;
    freq[256] = 1;
    const std::vector<int> lengths = codeLengths(freq, 15);
    const std::vector<Code> codes = canonicalCodes(lengths);

    std::vector<int> sequence = lengths;
    sequence.push_back(1); // two distance codes of one bit
    sequence.push_back(1);
    std::vector<std::uint64_t> sequenceFreq(19, 0);
    for (const int length : sequence)
        sequenceFreq[size_t(length)] += 1;
    const std::vector<int> lengthLengths = codeLengths(sequenceFreq, 7);
    const std::vector<Code> lengthCodes = canonicalCodes(lengthLengths);
    constexpr int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    int sent = 19;
    while (sent > 4 && lengthLengths[size_t(order[sent - 1])] == 0)
        --sent;

    Bits out;
    out.number(last ? 1 : 0, 1);
    out.number(2, 2);
    out.number(286 - 257, 5);
    out.number(2 - 1, 5);
    out.number(std::uint32_t(sent - 4), 4);
    for (int i = 0; i < sent; ++i)
        out.number(std::uint32_t(lengthLengths[size_t(order[i])]), 3);
    for (const int length : sequence)
        out.code(lengthCodes[size_t(length)]);
    for (const Token& t : made) {
        if (!t.match) {
            out.code(codes[size_t(t.value)]);
            continue;
        }
        const int code = lengthCode(t.value);
        out.code(codes[size_t(257 + code)]);
        out.number(std::uint32_t(t.value - lengthBase[code]), lengthExtra[code]);
        out.code({0, 1}); // distance one
    }
    out.code(codes[256]);
    if (!last) {
        out.number(0, 3);
        out.align();
        out.number(0x0000, 16);
        out.number(0xffff, 16);
    }
    out.align();
    return out.bytes();
}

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

namespace {

// Rows of a photograph-like gradient with noise, each filtered as the encoder does (its own
// choice of filter, against the row above when there is one), behind its filter byte.
Bytes filteredPhotoRows(int width, int height, int bpp, bool firstHasPrior, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    const int rowBytes = width * bpp;
    Bytes previous(static_cast<size_t>(rowBytes)), current(previous.size()), out;
    for (int y = -1; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < bpp; ++c) {
                const int smooth = c == 3 ? 255 : 30 + 60 * c + 150 * x / width + 40 * y / std::max(1, height);
                const int noise = c == 3 ? 0 : int(rng() % 9) - 4;
                current[size_t(x * bpp + c)] = std::uint8_t(std::clamp(smooth + noise, 0, 255));
            }
        if (y >= 0) {
            const std::uint8_t* prior = y > 0 || firstHasPrior ? previous.data() : nullptr;
            const PngFilters::Filter filter = PngFilters::choose(current.data(), prior, rowBytes, bpp);
            out.push_back(std::uint8_t(filter));
            out.resize(out.size() + size_t(rowBytes));
            PngFilters::apply(filter, current.data(), prior, rowBytes, bpp, out.data() + out.size() - size_t(rowBytes));
        }
        std::swap(previous, current);
    }
    return out;
}

// Bytes from a few values, so that runs of four and more start at every offset and end at every
// distance from the end.
Bytes fewValues(size_t size, int values, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    Bytes data(size);
    for (auto& b : data)
        b = std::uint8_t(rng() % std::uint32_t(values));
    return data;
}

// Runs of the given lengths, each of a value other than the one before it, with a few literals
// between them when spaced.
Bytes runsOf(std::vector<int> lengths, bool spaced)
{
    Bytes data;
    std::uint8_t value = 1;
    for (const int length : lengths) {
        value = std::uint8_t(value * 7 + 3);
        data.insert(data.end(), size_t(length), value);
        if (spaced)
            data.insert(data.end(), {std::uint8_t(value + 1), std::uint8_t(value + 2)});
    }
    return data;
}

// What the fast writer makes of data, with the room bound() promises and guard bytes beyond it,
// which it must leave as they were. The data is followed by more of its last byte, which would
// lengthen a run at its end if the writer looked past it.
Bytes deflatedWithinBound(const Bytes& data, bool last)
{
    constexpr std::uint8_t guard = 0xa5;
    Bytes input = data;
    input.insert(input.end(), 16, data.empty() ? 0 : data.back());
    const size_t bound = DeflateRuns::bound(data.size());
    Bytes out(bound + 64, guard);
    const size_t written = DeflateRuns::write(input.data(), data.size(), last, out.data());
    EXPECT_LE(written, bound);
    EXPECT_TRUE(std::all_of(out.begin() + std::ptrdiff_t(bound), out.end(), [](std::uint8_t b) { return b == guard; }))
        << "written past the bound";
    out.resize(std::min(written, bound));
    return out;
}

}

// The writer makes exactly the bits of the plain one, closed or open, on data that reaches each
// of its paths: literals only, runs cut at the longest match, runs at the first and last bytes and
// across word boundaries, codes of 15 bits, filtered photo rows of three and four bytes a pixel.
TEST(DeflateRuns, WritesTheSameBitsAsThePlainWriter)
{
    std::vector<Case> cases = {
        {"nothing", [] { return Bytes{}; }},
        {"one byte", [] { return Bytes{7}; }},
        {"two equal bytes", [] { return Bytes{7, 7}; }},
        {"three equal bytes", [] { return Bytes(3, 7); }},
        {"four equal bytes", [] { return Bytes(4, 7); }},
        {"zeros, eleven", [] { return Bytes(11, 0); }},
        {"zeros, a megabyte and a bit", [] { return Bytes((size_t(1) << 20) + 13, 0); }},
        {"one value, odd length", [] { return Bytes(258 * 40 + 77, 0xff); }},
        {"runs about the longest match",
         [] { return runsOf({257, 258, 259, 260, 261, 262, 515, 516, 517, 518, 519, 520, 774}, false); }},
        {"runs about the longest match, spaced",
         [] { return runsOf({257, 258, 259, 260, 261, 262, 515, 516, 517, 518, 519, 520, 774}, true); }},
        {"runs of every length", runsOfEveryLength},
        {"runs of every short length, spaced", [] {
             std::vector<int> lengths;
             for (int n = 0; n < 40; ++n)
                 lengths.push_back(1 + n % 13);
             return runsOf(lengths, true);
         }},
        {"run to the last byte", [] { Bytes d = random(1000, 9); d.insert(d.end(), 37, d.back()); return d; }},
        {"noise", [] { return random(300001, 1); }},
        {"noise and flat paint", [] { return noiseAndFlatPaint(2); }},
        {"every value once", [] { Bytes d(256); std::iota(d.begin(), d.end(), std::uint8_t(0)); return d; }},
        {"codes of 15 bits", doublingSkewed},
        {"photo rows, RGB", [] { return filteredPhotoRows(301, 40, 3, false, 1); }},
        {"photo rows, RGBA", [] { return filteredPhotoRows(300, 40, 4, false, 2); }},
        {"photo rows, RGB, row above given", [] { return filteredPhotoRows(1, 9, 3, true, 3); }},
        {"photo rows, RGBA, row above given", [] { return filteredPhotoRows(257, 12, 4, true, 4); }},
    };
    for (const size_t size : {2, 3, 5, 9, 10, 11, 12, 13, 17, 19, 24, 64, 255, 1001, 65537})
        for (const int values : {1, 2, 3, 256})
            cases.push_back({"few values", [=] { return fewValues(size, values, std::uint32_t(size * 7 + size_t(values))); }});
    for (std::uint32_t seed = 1; seed <= 40; ++seed)
        cases.push_back({"skewed frequencies", [=] { return skewedSample(seed).data; }});

    for (const Case& c : cases) {
        const Bytes data = c.make();
        SCOPED_TRACE(testing::Message() << c.name << ", " << data.size() << " bytes");
        for (const bool last : {true, false})
            ASSERT_EQ(deflatedWithinBound(data, last), plain::deflated(data, last)) << (last ? "last" : "open");
    }
}

// Every string of up to 13 bytes of two values: runs starting and ending at every place, each
// as the plain writer codes it.
TEST(DeflateRuns, WritesTheSameBitsAsThePlainWriterForEveryShortTwoValueString)
{
    for (size_t size = 0; size <= 13; ++size)
        for (std::uint32_t pattern = 0; pattern < (1u << size); ++pattern) {
            Bytes data(size);
            for (size_t i = 0; i < size; ++i)
                data[i] = std::uint8_t((pattern >> i) & 1 ? 200 : 3);
            ASSERT_EQ(deflatedWithinBound(data, pattern % 2 == 0), plain::deflated(data, pattern % 2 == 0))
                << size << " bytes, pattern " << pattern;
        }
}
