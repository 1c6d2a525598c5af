#include "models/png/Adler32.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr std::uint32_t base = 65521;
// The most bytes after which the sums, started below base, still fit in 32 bits (zlib's NMAX);
// a multiple of 16.
constexpr std::size_t most = 5552;

#if defined(__SSE2__)
std::uint64_t laneSum(__m128i v)
{
    alignas(16) std::uint32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), v);
    return std::uint64_t(lanes[0]) + lanes[1] + lanes[2] + lanes[3];
}
#endif

}

namespace Adler32 {

std::uint32_t update(std::uint32_t adler, const std::uint8_t* data, std::size_t length)
{
    std::uint64_t s1 = adler & 0xffff;
    std::uint64_t s2 = adler >> 16;
#if defined(__SSE2__)
    // A block of sixteen-byte chunks at a time. Each byte adds itself to s1, and to s2 once for
    // itself and each byte after it in its chunk (weights 16 down to 1); s1 as it stood before a
    // chunk adds to s2 sixteen times, and s1 before the block once per byte of the block.
    const __m128i zero = _mm_setzero_si128();
    const __m128i firstWeights = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
    const __m128i secondWeights = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
    while (length >= 16) {
        const std::size_t block = std::min(length, most) & ~std::size_t(15);
        __m128i sums = zero;    // the bytes' sum
        __m128i before = zero;  // the sums of the bytes before each chunk, added up
        __m128i weighted = zero;
        for (std::size_t at = 0; at < block; at += 16) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
            before = _mm_add_epi32(before, sums);
            sums = _mm_add_epi32(sums, _mm_sad_epu8(chunk, zero));
            weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(chunk, zero), firstWeights));
            weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(chunk, zero), secondWeights));
        }
        s2 += s1 * block + 16 * laneSum(before) + laneSum(weighted);
        s1 += laneSum(sums);
        s1 %= base;
        s2 %= base;
        data += block;
        length -= block;
    }
#endif
    while (length > 0) {
        const std::size_t block = std::min(length, most);
        for (std::size_t i = 0; i < block; ++i) {
            s1 += data[i];
            s2 += s1;
        }
        s1 %= base;
        s2 %= base;
        data += block;
        length -= block;
    }
    return std::uint32_t((s2 << 16) | s1);
}

}
