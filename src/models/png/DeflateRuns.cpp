#include "models/png/DeflateRuns.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

constexpr int literalCodes = 286; // the bytes, the end of the block and the match lengths
constexpr int endOfBlock = 256;
constexpr int distanceCodes = 2;  // distance one is code 0; two of one bit make a complete code
constexpr int maxLiteralLength = 15;
constexpr int maxLengthCodeLength = 7;
constexpr int lengthCodes = 19;
constexpr std::array<int, lengthCodes> lengthCodeOrder = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
constexpr int minMatch = 3;
constexpr int maxMatch = 258;
// Match lengths: the first length of each code from 257 on, and its extra bits.
constexpr std::array<int, 29> matchBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                           31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<int, 29> matchExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};

// The code (0 … 28, to add to 257) of each match length.
const std::array<std::uint8_t, maxMatch + 1>& matchCodes()
{
    static const std::array<std::uint8_t, maxMatch + 1> codes = [] {
        std::array<std::uint8_t, maxMatch + 1> made{};
        for (int code = 0; code < 29; ++code)
            for (int length = matchBase[size_t(code)]; length <= maxMatch && (code == 28 || length < matchBase[size_t(code) + 1]); ++length)
                made[size_t(length)] = std::uint8_t(code);
        return made;
    }();
    return codes;
}

// Calls literal(byte) and match(length) for the data as Z_RLE cuts it: a byte repeating the one
// before it for at least minMatch bytes starts a match at distance one.
template <typename Literal, typename Match>
void tokens(const std::uint8_t* data, std::size_t size, Literal&& literal, Match&& match)
{
    std::size_t i = 0;
    while (i < size) {
        if (i > 0 && i + minMatch <= size && data[i] == data[i - 1] && data[i + 1] == data[i - 1]
            && data[i + 2] == data[i - 1]) {
            const std::size_t limit = std::min<std::size_t>(size - i, maxMatch);
            std::size_t length = minMatch;
            while (length < limit && data[i + length] == data[i - 1])
                ++length;
            match(int(length));
            i += length;
        } else {
            literal(data[i]);
            ++i;
        }
    }
}

// Bits in the order deflate sends them: each value's lowest bit first.
class BitWriter {
public:
    explicit BitWriter(std::uint8_t* out) : start_(out), out_(out) {}

    // count at most 32.
    void put(std::uint32_t bits, int count)
    {
        buffer_ |= std::uint64_t(bits) << filled_;
        filled_ += count;
        if (filled_ >= 32) {
            for (int i = 0; i < 4; ++i)
                *out_++ = std::uint8_t(buffer_ >> (8 * i));
            buffer_ >>= 32;
            filled_ -= 32;
        }
    }

    // Zero bits up to the next byte boundary.
    void align() { put(0, (8 - filled_ % 8) % 8); }

    // Writes what is left (on a byte boundary) and answers the bytes written in all.
    std::size_t finish()
    {
        for (; filled_ > 0; filled_ -= 8) {
            *out_++ = std::uint8_t(buffer_);
            buffer_ >>= 8;
        }
        filled_ = 0;
        return std::size_t(out_ - start_);
    }

private:
    std::uint8_t* const start_;
    std::uint8_t* out_;
    std::uint64_t buffer_ = 0;
    int filled_ = 0;
};

// Huffman code lengths for the frequencies, none longer than limit: the rarer a symbol, the
// longer its code; 0 for a symbol that does not occur. The code is always complete, as
// inflaters require: a lone symbol gets a one-bit code with an unused partner.
std::vector<std::uint8_t> codeLengths(const std::vector<std::uint64_t>& freq, int limit)
{
    const int n = int(freq.size());
    std::vector<std::uint8_t> lengths(size_t(n), 0);
    std::vector<int> used;
    for (int i = 0; i < n; ++i)
        if (freq[size_t(i)] > 0)
            used.push_back(i);
    if (used.size() < 2) {
        const int only = used.empty() ? 0 : used.front();
        lengths[size_t(only)] = 1;
        lengths[size_t(only == 0 ? 1 : 0)] = 1;
        return lengths;
    }
    std::sort(used.begin(), used.end(), [&](int a, int b) {
        return freq[size_t(a)] != freq[size_t(b)] ? freq[size_t(a)] < freq[size_t(b)] : a < b;
    });

    // The tree over the sorted leaves, merged in two queues: leaves, then inner nodes in the
    // order they are made (their weights never decrease).
    const int m = int(used.size());
    std::vector<std::uint64_t> weight(size_t(2 * m - 1));
    std::vector<int> parent(size_t(2 * m - 1), 0);
    for (int i = 0; i < m; ++i)
        weight[size_t(i)] = freq[size_t(used[size_t(i)])];
    int leaf = 0, inner = m;
    const auto lightest = [&](int next) {
        if (leaf < m && (inner >= next || weight[size_t(leaf)] <= weight[size_t(inner)]))
            return leaf++;
        return inner++;
    };
    for (int next = m; next < 2 * m - 1; ++next) {
        const int a = lightest(next);
        const int b = lightest(next);
        weight[size_t(next)] = weight[size_t(a)] + weight[size_t(b)];
        parent[size_t(a)] = parent[size_t(b)] = next;
    }
    std::vector<int> depth(size_t(2 * m - 1), 0);
    for (int i = 2 * m - 3; i >= 0; --i)
        depth[size_t(i)] = depth[size_t(parent[size_t(i)])] + 1;

    // Codes per length, the deeper ones brought up to the limit, then shorter codes split until
    // the code is exactly complete again (each step takes one code off the longest length).
    std::vector<int> perLength(size_t(limit) + 1, 0);
    for (int i = 0; i < m; ++i)
        perLength[size_t(std::min(depth[size_t(i)], limit))] += 1;
    std::uint32_t total = 0;
    for (int length = 1; length <= limit; ++length)
        total += std::uint32_t(perLength[size_t(length)]) << (limit - length);
    while (total > (1u << limit)) {
        perLength[size_t(limit)] -= 1;
        for (int length = limit - 1; length > 0; --length) {
            if (perLength[size_t(length)] > 0) {
                perLength[size_t(length)] -= 1;
                perLength[size_t(length) + 1] += 2;
                break;
            }
        }
        total -= 1;
    }
    // The rarest symbols (first in used) take the longest codes.
    int at = 0;
    for (int length = limit; length > 0; --length)
        for (int k = 0; k < perLength[size_t(length)]; ++k)
            lengths[size_t(used[size_t(at++)])] = std::uint8_t(length);
    return lengths;
}

// Canonical codes for the lengths (RFC 1951, 3.2.2), bit-reversed for BitWriter.
std::vector<std::uint32_t> canonicalCodes(const std::vector<std::uint8_t>& lengths)
{
    std::array<std::uint32_t, 16> count{}, next{};
    for (const std::uint8_t length : lengths)
        if (length)
            count[length] += 1;
    std::uint32_t code = 0;
    for (int bits = 1; bits < 16; ++bits) {
        code = (code + count[size_t(bits) - 1]) << 1;
        next[size_t(bits)] = code;
    }
    std::vector<std::uint32_t> codes(lengths.size(), 0);
    for (size_t symbol = 0; symbol < lengths.size(); ++symbol) {
        const int length = lengths[symbol];
        if (!length)
            continue;
        const std::uint32_t value = next[size_t(length)]++;
        std::uint32_t reversed = 0;
        for (int i = 0; i < length; ++i)
            reversed |= ((value >> i) & 1u) << (length - 1 - i);
        codes[symbol] = reversed;
    }
    return codes;
}

}

namespace DeflateRuns {

std::size_t bound(std::size_t size)
{
    // Block header with its code lengths (under 300 bytes), at most 15 bits per byte (a match
    // costs less than its bytes as literals would) and the end of the block, the empty stored
    // block.
    return 512 + size * 15 / 8 + 8;
}

std::size_t write(const std::uint8_t* data, std::size_t size, bool last, std::uint8_t* out)
{
    const auto& matchCode = matchCodes();
    std::vector<std::uint64_t> freq(literalCodes, 0);
    tokens(data, size, [&](std::uint8_t byte) { freq[byte] += 1; },
           [&](int length) { freq[257 + size_t(matchCode[size_t(length)])] += 1; });
    freq[endOfBlock] = 1;
    const std::vector<std::uint8_t> lengths = codeLengths(freq, maxLiteralLength);
    const std::vector<std::uint32_t> codes = canonicalCodes(lengths);

    // The code lengths of both alphabets, sent under a code of their own.
    std::vector<std::uint8_t> sequence(lengths);
    sequence.insert(sequence.end(), distanceCodes, 1);
    std::vector<std::uint64_t> sequenceFreq(lengthCodes, 0);
    for (const std::uint8_t length : sequence)
        sequenceFreq[length] += 1;
    const std::vector<std::uint8_t> lengthLengths = codeLengths(sequenceFreq, maxLengthCodeLength);
    const std::vector<std::uint32_t> lengthCodesOut = canonicalCodes(lengthLengths);
    int sentLengthCodes = lengthCodes;
    while (sentLengthCodes > 4 && lengthLengths[size_t(lengthCodeOrder[size_t(sentLengthCodes) - 1])] == 0)
        --sentLengthCodes;

    BitWriter bits(out);
    bits.put(last ? 1 : 0, 1);
    bits.put(2, 2); // dynamic Huffman codes
    bits.put(literalCodes - 257, 5);
    bits.put(distanceCodes - 1, 5);
    bits.put(std::uint32_t(sentLengthCodes - 4), 4);
    for (int i = 0; i < sentLengthCodes; ++i)
        bits.put(lengthLengths[size_t(lengthCodeOrder[size_t(i)])], 3);
    for (const std::uint8_t length : sequence)
        bits.put(lengthCodesOut[length], lengthLengths[length]);

    // Literals go out in pairs (two codes of at most 15 bits per put); a match, after any
    // literal waiting, as its length code and extra bits, then distance code 0 (one bit, 0).
    int waiting = -1;
    const auto flushWaiting = [&] {
        if (waiting >= 0)
            bits.put(codes[size_t(waiting)], lengths[size_t(waiting)]);
        waiting = -1;
    };
    tokens(data, size,
           [&](std::uint8_t byte) {
               if (waiting < 0) {
                   waiting = byte;
                   return;
               }
               bits.put(codes[size_t(waiting)] | (codes[byte] << lengths[size_t(waiting)]), lengths[size_t(waiting)] + lengths[byte]);
               waiting = -1;
           },
           [&](int length) {
               flushWaiting();
               const int code = matchCode[size_t(length)];
               const int symbol = 257 + code;
               const int extra = matchExtra[size_t(code)];
               bits.put(codes[size_t(symbol)] | (std::uint32_t(length - matchBase[size_t(code)]) << lengths[size_t(symbol)]),
                        lengths[size_t(symbol)] + extra + 1);
           });
    flushWaiting();
    bits.put(codes[endOfBlock], lengths[endOfBlock]);

    if (!last) {
        bits.put(0, 3); // not the last block, stored
        bits.align();
        bits.put(0x0000, 16);
        bits.put(0xffff, 16);
    }
    bits.align();
    return bits.finish();
}

}
