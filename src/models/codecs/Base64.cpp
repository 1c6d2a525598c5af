/*
 * Converts between bytes and Base64 text through lookup tables computed at compile time. Encoding
 * takes three bytes at a time, two characters per lookup, then pads a tail of one or two bytes.
 * Decoding merges four table entries per group, gathers error bits over all groups but the last
 * and tests them once, then treats the last group apart because padding can stand only there.
 * encode sizes the buffer that encodeInto fills; encodeInto itself checks no capacity.
 */
#include "models/codecs/Base64.h"

#include "support/LargeBuffer.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Two output characters for every 12-bit group, so each 3-byte group costs two lookups.
struct PairTable {
    std::array<std::uint16_t, 4096> pairs{};
    constexpr PairTable()
    {
        // The upper six bits of i pick the first character, the lower six the second: i = 1 gives
        // "AB", stored as 0x4241 on a little-endian machine.
        for (int i = 0; i < 4096; ++i) {
            const auto hi = std::uint16_t(static_cast<unsigned char>(alphabet[i >> 6]));
            const auto lo = std::uint16_t(static_cast<unsigned char>(alphabet[i & 63]));
            // Stored in memory order: the first character at the lower address.
            if constexpr (std::endian::native == std::endian::little)
                pairs[size_t(i)] = std::uint16_t(hi | (lo << 8));
            else
                pairs[size_t(i)] = std::uint16_t((hi << 8) | lo);
        }
    }
};
constexpr PairTable pairTable;

// Bit 24 lies just above the data bits, so it survives the ORs in quad and can be tested after
// many groups have been merged.
constexpr std::uint32_t invalid = 0x01000000;

// One table per position in a 4-character group, each holding the character's 6 bits
// already shifted into place; an invalid character sets a bit above the 24 data bits.
struct DecodeTables {
    std::array<std::uint32_t, 256> position[4]{};
    constexpr DecodeTables()
    {
        // Filled first, so characters the loop below does not reach stay invalid; '=' is one of
        // them and fails wherever decode has not replaced it.
        for (auto& table : position)
            table.fill(invalid);
        for (std::uint32_t v = 0; v < 64; ++v) {
            const auto c = static_cast<unsigned char>(alphabet[v]);
            position[0][c] = v << 18;
            position[1][c] = v << 12;
            position[2][c] = v << 6;
            position[3][c] = v;
        }
    }
};
constexpr DecodeTables decodeTables;

// Returns the 24 bits of four characters, first byte highest: "TWFu" gives 0x4d616e. The result
// means nothing until the caller has tested its top byte.
inline std::uint32_t quad(const unsigned char* in)
{
    return decodeTables.position[0][in[0]] | decodeTables.position[1][in[1]] | decodeTables.position[2][in[2]]
        | decodeTables.position[3][in[3]];
}

}

namespace Base64 {

void encodeInto(const unsigned char* in, std::size_t size, char* out)
{
    std::size_t i = 0;
    // Six input bytes per round keep the loop's two 3-byte groups independent.
    for (; i + 6 <= size; i += 6, out += 8) {
        const std::uint32_t a = (std::uint32_t(in[i]) << 16) | (std::uint32_t(in[i + 1]) << 8) | in[i + 2];
        const std::uint32_t b = (std::uint32_t(in[i + 3]) << 16) | (std::uint32_t(in[i + 4]) << 8) | in[i + 5];
        const std::uint16_t chars[4] = {pairTable.pairs[a >> 12], pairTable.pairs[a & 0xfff], pairTable.pairs[b >> 12],
                                        pairTable.pairs[b & 0xfff]};
        // memcpy, because out need not be aligned for 16-bit stores.
        std::memcpy(out, chars, 8);
    }
    for (; i + 3 <= size; i += 3, out += 4) {
        const std::uint32_t a = (std::uint32_t(in[i]) << 16) | (std::uint32_t(in[i + 1]) << 8) | in[i + 2];
        const std::uint16_t chars[2] = {pairTable.pairs[a >> 12], pairTable.pairs[a & 0xfff]};
        std::memcpy(out, chars, 4);
    }
    const std::size_t rest = size - i;
    // The byte 0x4d gives "TQ==": 'T' holds its upper six bits, 'Q' the lower two and four zero
    // bits, which decode insists on.
    if (rest == 1) {
        const std::uint32_t a = std::uint32_t(in[i]) << 16;
        out[0] = alphabet[a >> 18];
        out[1] = alphabet[(a >> 12) & 63];
        out[2] = '=';
        out[3] = '=';
    } else if (rest == 2) {
        const std::uint32_t a = (std::uint32_t(in[i]) << 16) | (std::uint32_t(in[i + 1]) << 8);
        out[0] = alphabet[a >> 18];
        out[1] = alphabet[(a >> 12) & 63];
        out[2] = alphabet[(a >> 6) & 63];
        out[3] = '=';
    }
}

QByteArray encode(const QByteArray& bytes)
{
    QByteArray out = LargeBuffer::uninitialized(qsizetype(encodedSize(size_t(bytes.size()))));
    encodeInto(reinterpret_cast<const unsigned char*>(bytes.constData()), size_t(bytes.size()), out.data());
    return out;
}

std::optional<QByteArray> decode(std::string_view text)
{
    const std::size_t length = text.size();
    if (length % 4 != 0)
        return std::nullopt;
    if (length == 0)
        return QByteArray();

    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t padding = 0;
    // Length is at least 4 here, so looking two characters back stays inside the text. "===="
    // counts as padding 2, and its first two characters then fail the lookup.
    if (in[length - 1] == '=')
        padding = in[length - 2] == '=' ? 2 : 1;

    QByteArray out = LargeBuffer::uninitialized(qsizetype(length / 4 * 3 - padding));
    auto* o = reinterpret_cast<unsigned char*>(out.data());

    const std::size_t fullQuads = length / 4 - 1; // the last group is handled with its padding
    std::uint32_t errors = 0;
    std::size_t q = 0;
    for (; q + 2 <= fullQuads; q += 2, in += 8, o += 6) {
        const std::uint32_t a = quad(in);
        const std::uint32_t b = quad(in + 4);
        // A bad character does not stop the loop; the bytes made from it are dropped when the test
        // after both loops returns nothing.
        errors |= a | b;
        o[0] = std::uint8_t(a >> 16);
        o[1] = std::uint8_t(a >> 8);
        o[2] = std::uint8_t(a);
        o[3] = std::uint8_t(b >> 16);
        o[4] = std::uint8_t(b >> 8);
        o[5] = std::uint8_t(b);
    }
    for (; q < fullQuads; ++q, in += 4, o += 3) {
        const std::uint32_t a = quad(in);
        errors |= a;
        o[0] = std::uint8_t(a >> 16);
        o[1] = std::uint8_t(a >> 8);
        o[2] = std::uint8_t(a);
    }
    if (errors & 0xff000000u)
        return std::nullopt;

    // The last group: "xxxx", "xxx=" or "xx==", with the bits beyond the data zero.
    const unsigned char last[4] = {in[0], in[1], padding == 2 ? (unsigned char)'A' : in[2],
                                   padding >= 1 ? (unsigned char)'A' : in[3]};
    // 'A' decodes to 0, so replaced padding adds no bits, while a '=' left in another place still
    // fails.
    const std::uint32_t a = quad(last);
    if (a & 0xff000000u)
        return std::nullopt;
    if (padding == 0) {
        o[0] = std::uint8_t(a >> 16);
        o[1] = std::uint8_t(a >> 8);
        o[2] = std::uint8_t(a);
    } else if (padding == 1) {
        // The two bytes fill bits 8 to 23, so anything lower is left over: "TWE=" passes, "TWF="
        // leaves 0x40 and is refused.
        if (a & 0xff)
            return std::nullopt;
        o[0] = std::uint8_t(a >> 16);
        o[1] = std::uint8_t(a >> 8);
    } else {
        // The same rule for one byte in bits 16 to 23: "TR==" leaves 0x1000 and is refused.
        if (a & 0xffff)
            return std::nullopt;
        o[0] = std::uint8_t(a >> 16);
    }
    return out;
}

}
