#include "models/png/DeflateRuns.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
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

constexpr std::uint64_t everyByte = 0x0101010101010101u;
constexpr std::uint64_t lowSevenBits = 0x7f7f7f7f7f7f7f7fu;

// Eight bytes as one word, the first byte lowest.
std::uint64_t load(const std::uint8_t* at)
{
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    if constexpr (std::endian::native == std::endian::big)
        word = __builtin_bswap64(word);
    return word;
}

void store(std::uint8_t* at, std::uint64_t word)
{
    if constexpr (std::endian::native == std::endian::big)
        word = __builtin_bswap64(word);
    std::memcpy(at, &word, sizeof word);
}

// The top bit of each byte of word that is zero, and no other bit (no carry crosses a byte).
std::uint64_t zeroBytes(std::uint64_t word)
{
    return ~(((word & lowSevenBits) + lowSevenBits) | word | lowSevenBits);
}

// How long the match at start is: data[start - 1] repeated for at least minMatch bytes from
// start, which must be there; as many more as follow, up to maxMatch in all.
std::size_t runFrom(const std::uint8_t* data, std::size_t size, std::size_t start)
{
    const std::size_t limit = std::min<std::size_t>(size - start, maxMatch);
    const std::uint8_t value = data[start - 1];
    const std::uint64_t repeated = everyByte * value;
    std::size_t length = minMatch;
    const auto differsAt = [&](std::uint64_t differs) { return length + std::size_t(std::countr_zero(differs) / 8); };
    for (; length + 16 <= limit; length += 16) {
        const std::uint64_t first = load(data + start + length) ^ repeated;
        const std::uint64_t second = load(data + start + length + 8) ^ repeated;
        if (first | second)
            return first ? differsAt(first) : differsAt(second) + 8;
    }
    for (; length + 8 <= limit; length += 8) {
        const std::uint64_t differs = load(data + start + length) ^ repeated;
        if (differs)
            return differsAt(differs);
    }
    while (length < limit && data[start + length] == value)
        ++length;
    return length;
}

// A match as Z_RLE cuts the data: where it starts and how long it is, in one word.
using Match = std::uint64_t;
constexpr int matchLengthBits = 9;

Match makeMatch(std::size_t start, std::size_t length)
{
    return (std::uint64_t(start) << matchLengthBits) | length;
}
std::size_t matchStart(Match match) { return std::size_t(match >> matchLengthBits); }
std::size_t matchLength(Match match) { return std::size_t(match & ((1u << matchLengthBits) - 1)); }

// The matches of the data, in order, and how often each literal and length code occurs. A byte
// repeating the one before it for at least minMatch bytes starts a match at distance one; every
// other byte is a literal. Eight bytes at a time: a word of the bytes at i - 1, i, i + 1 and
// i + 2 each says at once where among eight places a match may start.
void findMatches(const std::uint8_t* data, std::size_t size, std::vector<Match>& matches, std::array<std::uint64_t, literalCodes>& freq)
{
    const auto& matchCode = matchCodes();
    // Four tables, so that counting one byte does not wait on counting the one before.
    std::array<std::array<std::uint32_t, 256>, 4> counts{};
    std::size_t counted = 0;
    const auto addCounts = [&] {
        for (int byte = 0; byte < 256; ++byte) {
            std::uint64_t sum = 0;
            for (const auto& table : counts)
                sum += table[size_t(byte)];
            freq[size_t(byte)] += sum;
        }
        counts = {};
        counted = 0;
    };
    const auto match = [&](std::size_t start) {
        const std::size_t length = runFrom(data, size, start);
        matches.push_back(makeMatch(start, length));
        freq[257 + size_t(matchCode[length])] += 1;
        return start + length;
    };

    std::size_t i = 0;
    if (size > 0)
        counts[0][data[i++]] += 1; // nothing before the first byte to repeat
    while (i + 10 <= size) {
        // No table counts more than all that is counted between sums: below 2^32 with this.
        if (counted >= (std::size_t(1) << 31)) [[unlikely]]
            addCounts();
        const std::uint64_t before = load(data + i - 1);
        const std::uint64_t here = load(data + i);
        const std::uint64_t starts = zeroBytes((before ^ here) | (before ^ load(data + i + 1)) | (before ^ load(data + i + 2)));
        if (!starts) {
#pragma GCC unroll 8
            for (int k = 0; k < 8; ++k)
                counts[size_t(k % 4)][(here >> (8 * k)) & 0xff] += 1;
            counted += 8;
            i += 8;
            continue;
        }
        const int literals = std::countr_zero(starts) / 8;
        for (int k = 0; k < literals; ++k)
            counts[size_t(k % 4)][(here >> (8 * k)) & 0xff] += 1;
        counted += std::size_t(literals);
        i = match(i + std::size_t(literals));
    }
    // The last bytes, one at a time.
    while (i < size) {
        if (i + minMatch <= size && data[i] == data[i - 1] && data[i + 1] == data[i - 1] && data[i + 2] == data[i - 1]) {
            i = match(i);
        } else {
            counts[0][data[i]] += 1;
            ++i;
        }
    }
    addCounts();
}

// Bits in the order deflate sends them, each value's lowest bit first, gathered in a word of
// which whole bytes go out after each put: eight bytes are stored and the output moves on by the
// whole bytes among them. Up to eight bytes past the last one written may be overwritten.
class BitWriter {
public:
    explicit BitWriter(std::uint8_t* out) : start_(out), out_(out) {}

    static constexpr unsigned most = 56;

    // count at most most; no bit of bits at count or above.
    void put(std::uint64_t bits, unsigned count)
    {
        buffer_ |= bits << filled_;
        filled_ += count;
        store(out_, buffer_);
        out_ += filled_ / 8;
        buffer_ >>= filled_ & ~7u;
        filled_ &= 7;
    }

    // Zero bits up to the next byte boundary.
    void align() { put(0, (8 - filled_) & 7); }

    // Answers the bytes written in all, on a byte boundary.
    std::size_t finish() const { return std::size_t(out_ - start_); }

private:
    std::uint8_t* start_;
    std::uint8_t* out_;
    std::uint64_t buffer_ = 0;
    unsigned filled_ = 0; // always below 8 between puts
};

// Huffman code lengths for the n frequencies, none longer than limit: the rarer a symbol, the
// longer its code; 0 for a symbol that does not occur. The code is always complete, as
// inflaters require: a lone symbol gets a one-bit code with an unused partner.
void codeLengths(const std::uint64_t* freq, int n, int limit, std::uint8_t* lengths)
{
    std::fill(lengths, lengths + n, std::uint8_t(0));
    std::array<int, literalCodes> used;
    int m = 0;
    for (int i = 0; i < n; ++i)
        if (freq[i] > 0)
            used[size_t(m++)] = i;
    if (m < 2) {
        const int only = m == 0 ? 0 : used.front();
        lengths[only] = 1;
        lengths[only == 0 ? 1 : 0] = 1;
        return;
    }
    std::sort(used.begin(), used.begin() + m,
              [&](int a, int b) { return freq[a] != freq[b] ? freq[a] < freq[b] : a < b; });

    // The tree over the sorted leaves, merged in two queues: leaves, then inner nodes in the
    // order they are made (their weights never decrease).
    std::array<std::uint64_t, 2 * literalCodes> weight;
    std::array<int, 2 * literalCodes> parent;
    std::array<int, 2 * literalCodes> depth;
    for (int i = 0; i < m; ++i)
        weight[size_t(i)] = freq[used[size_t(i)]];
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
    depth[size_t(2 * m - 2)] = 0;
    for (int i = 2 * m - 3; i >= 0; --i)
        depth[size_t(i)] = depth[size_t(parent[size_t(i)])] + 1;

    // Codes per length, the deeper ones brought up to the limit, then shorter codes split until
    // the code is exactly complete again (each step takes one code off the longest length).
    std::array<int, maxLiteralLength + 1> perLength{};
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
            lengths[used[size_t(at++)]] = std::uint8_t(length);
}

// Canonical codes for the n lengths (RFC 1951, 3.2.2), bit-reversed for BitWriter.
void canonicalCodes(const std::uint8_t* lengths, int n, std::uint64_t* codes)
{
    std::array<std::uint32_t, 16> count{}, next{};
    for (int symbol = 0; symbol < n; ++symbol)
        if (lengths[symbol])
            count[lengths[symbol]] += 1;
    std::uint32_t code = 0;
    for (int bits = 1; bits < 16; ++bits) {
        code = (code + count[size_t(bits) - 1]) << 1;
        next[size_t(bits)] = code;
    }
    for (int symbol = 0; symbol < n; ++symbol) {
        const int length = lengths[symbol];
        codes[symbol] = 0;
        if (!length)
            continue;
        const std::uint32_t value = next[size_t(length)]++;
        std::uint32_t reversed = 0;
        for (int i = 0; i < length; ++i)
            reversed |= ((value >> i) & 1u) << (length - 1 - i);
        codes[symbol] = reversed;
    }
}

// Literals under their codes, four to a put, or two when four codes take more than a put
// holds (only where some codes are long).
void putLiterals(BitWriter& bits, const std::uint8_t* bytes, std::size_t count, const std::uint64_t* codes,
                 const std::uint8_t* lengths)
{
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const std::uint8_t a = bytes[i], b = bytes[i + 1], c = bytes[i + 2], d = bytes[i + 3];
        const std::uint64_t first = codes[a] | (codes[b] << lengths[a]);
        const unsigned firstLength = lengths[a] + lengths[b];
        const std::uint64_t second = codes[c] | (codes[d] << lengths[c]);
        const unsigned secondLength = lengths[c] + lengths[d];
        if (firstLength + secondLength <= BitWriter::most) [[likely]] {
            bits.put(first | (second << firstLength), firstLength + secondLength);
        } else {
            bits.put(first, firstLength);
            bits.put(second, secondLength);
        }
    }
    for (; i < count; ++i)
        bits.put(codes[bytes[i]], lengths[bytes[i]]);
}

// The data as its literals and matches, each match as its length code and extra bits, then
// distance code 0 (one bit, 0). The writer works on a copy in registers: its stores through a
// byte pointer could otherwise touch its own fields, as far as the compiler knows.
void putTokens(BitWriter& writer, const std::uint8_t* data, std::size_t size, const std::vector<Match>& matches,
               const std::uint64_t* codes, const std::uint8_t* lengths)
{
    const auto& matchCode = matchCodes();
    BitWriter bits = writer;
    std::size_t done = 0;
    for (const Match match : matches) {
        const std::size_t start = matchStart(match);
        const std::size_t length = matchLength(match);
        putLiterals(bits, data + done, start - done, codes, lengths);
        const int code = matchCode[length];
        const int symbol = 257 + code;
        bits.put(codes[symbol] | (std::uint64_t(length - size_t(matchBase[size_t(code)])) << lengths[symbol]),
                 lengths[symbol] + unsigned(matchExtra[size_t(code)]) + 1);
        done = start + length;
    }
    putLiterals(bits, data + done, size - done, codes, lengths);
    writer = bits;
}

// The matches' reuse between calls on one thread, so that a call does not allocate; a list
// grown past what a strip of the usual size makes is let go.
constexpr std::size_t keptMatches = std::size_t(1) << 17;

}

namespace DeflateRuns {

std::size_t bound(std::size_t size)
{
    // Block header with its code lengths (under 270 bytes), at most 15 bits per byte (a match
    // costs less than its bytes as literals would) and the end of the block, the empty stored
    // block; over 200 bytes are left for the bit writer's stores past the last byte.
    return 512 + size * 15 / 8 + 8;
}

std::size_t write(const std::uint8_t* data, std::size_t size, bool last, std::uint8_t* out)
{
    thread_local std::vector<Match> matches;
    matches.clear();
    std::array<std::uint64_t, literalCodes> freq{};
    findMatches(data, size, matches, freq);
    freq[endOfBlock] = 1;
    std::array<std::uint8_t, literalCodes> lengths;
    codeLengths(freq.data(), literalCodes, maxLiteralLength, lengths.data());
    std::array<std::uint64_t, literalCodes> codes;
    canonicalCodes(lengths.data(), literalCodes, codes.data());

    // The code lengths of both alphabets, sent under a code of their own.
    std::array<std::uint8_t, literalCodes + distanceCodes> sequence;
    std::copy(lengths.begin(), lengths.end(), sequence.begin());
    std::fill(sequence.begin() + literalCodes, sequence.end(), std::uint8_t(1));
    std::array<std::uint64_t, lengthCodes> sequenceFreq{};
    for (const std::uint8_t length : sequence)
        sequenceFreq[length] += 1;
    std::array<std::uint8_t, lengthCodes> lengthLengths;
    codeLengths(sequenceFreq.data(), lengthCodes, maxLengthCodeLength, lengthLengths.data());
    std::array<std::uint64_t, lengthCodes> lengthCodesOut;
    canonicalCodes(lengthLengths.data(), lengthCodes, lengthCodesOut.data());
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

    putTokens(bits, data, size, matches, codes.data(), lengths.data());
    bits.put(codes[endOfBlock], lengths[endOfBlock]);

    if (!last) {
        bits.put(0, 3); // not the last block, stored
        bits.align();
        bits.put(0x0000, 16);
        bits.put(0xffff, 16);
    }
    bits.align();
    if (matches.capacity() > keptMatches)
        std::vector<Match>().swap(matches);
    return bits.finish();
}

}
