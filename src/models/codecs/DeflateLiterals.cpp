#include "models/codecs/DeflateLiterals.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

constexpr int literalCodes = 257; // the bytes and the end of the block
constexpr int endOfBlock = 256;
constexpr int distanceCodes = 2;  // none is used; two of one bit make a complete code
constexpr int maxLiteralLength = 15;
constexpr int maxLengthCodeLength = 7;
constexpr int lengthCodes = 19;
constexpr std::array<int, lengthCodes> lengthCodeOrder = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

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

namespace DeflateLiterals {

std::size_t bound(std::size_t size)
{
    // Block header with its code lengths (under 300 bytes), at most 15 bits per byte and the end
    // of the block, the empty stored block.
    return 512 + size * 15 / 8 + 8;
}

std::size_t write(const std::uint8_t* data, std::size_t size, bool last, std::uint8_t* out)
{
    std::vector<std::uint64_t> freq(literalCodes, 0);
    {
        // Four tables, so that runs of one byte do not wait on one counter.
        std::vector<std::uint64_t> counts(4 * 256, 0);
        std::size_t i = 0;
        for (; i + 4 <= size; i += 4) {
            counts[data[i]] += 1;
            counts[256 + data[i + 1]] += 1;
            counts[512 + data[i + 2]] += 1;
            counts[768 + data[i + 3]] += 1;
        }
        for (; i < size; ++i)
            counts[data[i]] += 1;
        for (int b = 0; b < 256; ++b)
            freq[size_t(b)] = counts[size_t(b)] + counts[256 + size_t(b)] + counts[512 + size_t(b)] + counts[768 + size_t(b)];
        freq[endOfBlock] = 1;
    }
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

    // Two codes of at most 15 bits per put.
    std::size_t i = 0;
    for (; i + 2 <= size; i += 2) {
        const std::uint8_t a = data[i], b = data[i + 1];
        bits.put(codes[a] | (codes[b] << lengths[a]), lengths[a] + lengths[b]);
    }
    if (i < size)
        bits.put(codes[data[i]], lengths[data[i]]);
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
