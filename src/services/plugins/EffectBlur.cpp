#include "services/plugins/EffectBlur.h"

#include "support/ParallelStrips.h"
#include "raster/PixelMemory.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Windows of at most 255 pixels keep the sums' arithmetic exact (see reciprocal); that is a
// standard deviation of about 70 pixels, far beyond what the effects ask for.
constexpr int maxRadius = 127;

// Widths of three successive box filters whose combined variance is sigma².
std::array<int, 3> boxRadii(double sigma)
{
    const int passes = 3;
    const double ideal = std::sqrt(12.0 * sigma * sigma / passes + 1.0);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    lower = std::max(lower, 1);
    const int upper = lower + 2;
    const double m = (12.0 * sigma * sigma - passes * lower * lower - 4.0 * passes * lower - 3.0 * passes)
        / (-4.0 * lower - 4.0);
    const int lowerCount = std::clamp(int(std::lround(m)), 0, passes);
    std::array<int, 3> radii{};
    for (int i = 0; i < passes; ++i)
        radii[size_t(i)] = std::min(((i < lowerCount ? lower : upper) - 1) / 2, maxRadius);
    return radii;
}

// Fixed-point reciprocal of the window length: (sum * scale + half) >> 16 is sum / n rounded
// to the nearest integer, exactly for sums of equal values (the flat case) and within a
// fraction of a level otherwise. With n at most 255 every sum fits 16 bits and the result
// never exceeds 255, so no lane needs clamping.
std::uint32_t reciprocal(int radius)
{
    const std::uint32_t n = std::uint32_t(2 * radius + 1);
    return ((std::uint32_t(1) << 16) + n / 2) / n;
}

constexpr std::uint32_t roundingHalf = std::uint32_t(1) << 15;

inline std::uint8_t average(std::uint32_t sum, std::uint32_t scale)
{
    return std::uint8_t((sum * scale + roundingHalf) >> 16);
}

#if defined(__SSE2__)
// The same average on eight 16-bit lanes (sums stay below 2^16 with n at most 255):
// (sum · scale + 2^15) >> 16 is the high half of the product plus the top bit of the low half.
inline __m128i averageLanes(__m128i sum, __m128i scale)
{
    return _mm_add_epi16(_mm_mulhi_epu16(sum, scale), _mm_srli_epi16(_mm_mullo_epi16(sum, scale), 15));
}

inline __m128i loadPixel(const std::uint8_t* p)
{
    std::int32_t bits;
    std::memcpy(&bits, p, 4);
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(bits), _mm_setzero_si128());
}
#endif

// One row of one box pass; the window slides by adding the pixel entering it and dropping
// the one leaving it. Only near the ends does the window reach past the row, so only there
// are the indices clamped.
template <typename Step>
void slide(int width, int radius, Step step)
{
    const int middleBegin = std::min(radius, width);
    const int middleEnd = std::max(middleBegin, width - radius - 1);
    int x = 0;
    for (; x < middleBegin; ++x)
        step(x, std::min(x + radius + 1, width - 1), std::max(x - radius, 0));
    for (; x < middleEnd; ++x)
        step(x, x + radius + 1, x - radius);
    for (; x < width; ++x)
        step(x, std::min(x + radius + 1, width - 1), std::max(x - radius, 0));
}

template <int C>
void boxRow(const std::uint8_t* src, std::uint8_t* dst, int width, int radius, std::uint32_t scale)
{
#if defined(__SSE2__)
    if constexpr (C == 4) {
        // The four channels of a pixel move together in one register.
        const __m128i scales = _mm_set1_epi16(std::int16_t(scale));
        __m128i sum = _mm_setzero_si128();
        for (int i = -radius; i <= radius; ++i)
            sum = _mm_add_epi16(sum, loadPixel(src + 4 * std::clamp(i, 0, width - 1)));
        slide(width, radius, [&](int x, int add, int drop) {
            const std::int32_t out = _mm_cvtsi128_si32(_mm_packus_epi16(averageLanes(sum, scales), sum));
            std::memcpy(dst + 4 * x, &out, 4);
            sum = _mm_sub_epi16(_mm_add_epi16(sum, loadPixel(src + 4 * add)), loadPixel(src + 4 * drop));
        });
        return;
    }
#endif
    std::uint32_t sum[C] = {};
    for (int i = -radius; i <= radius; ++i)
        for (int c = 0; c < C; ++c)
            sum[c] += src[C * std::clamp(i, 0, width - 1) + c];
    slide(width, radius, [&](int x, int add, int drop) {
        for (int c = 0; c < C; ++c) {
            dst[C * x + c] = average(sum[c], scale);
            sum[c] += std::uint32_t(src[C * add + c]) - std::uint32_t(src[C * drop + c]);
        }
    });
}

// Blurs the byte columns [begin, end) down the image; column sums walk row by row, so memory
// is read in rows, not in strided columns.
void boxColumns(const std::uint8_t* src, std::uint8_t* dst, int height, int stride, int radius, std::uint32_t scale,
                int begin, int end)
{
    const int count = end - begin;
    auto row = [&](int y) { return src + std::ptrdiff_t(std::clamp(y, 0, height - 1)) * stride + begin; };
    int done = 0;
#if defined(__SSE2__)
    // Sixteen columns at a time, as two registers of eight 16-bit sums.
    const int vectors = count / 16;
    struct Lanes {
        __m128i low, high;
    };
    std::vector<Lanes> sums(size_t(vectors), Lanes{_mm_setzero_si128(), _mm_setzero_si128()});
    const __m128i zero = _mm_setzero_si128();
    const __m128i scales = _mm_set1_epi16(std::int16_t(scale));
    auto addRow = [&](const std::uint8_t* in, const std::uint8_t* out) {
        for (int v = 0; v < vectors; ++v) {
            const __m128i entering = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * v));
            __m128i& low = sums[size_t(v)].low;
            __m128i& high = sums[size_t(v)].high;
            low = _mm_add_epi16(low, _mm_unpacklo_epi8(entering, zero));
            high = _mm_add_epi16(high, _mm_unpackhi_epi8(entering, zero));
            if (out) {
                const __m128i leaving = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + 16 * v));
                low = _mm_sub_epi16(low, _mm_unpacklo_epi8(leaving, zero));
                high = _mm_sub_epi16(high, _mm_unpackhi_epi8(leaving, zero));
            }
        }
    };
    for (int i = -radius; i <= radius; ++i)
        addRow(row(i), nullptr);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* out = dst + std::ptrdiff_t(y) * stride + begin;
        for (int v = 0; v < vectors; ++v) {
            const __m128i averaged = _mm_packus_epi16(averageLanes(sums[size_t(v)].low, scales),
                                                      averageLanes(sums[size_t(v)].high, scales));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * v), averaged);
        }
        addRow(row(y + radius + 1), row(y - radius));
    }
    done = vectors * 16;
#endif
    const int rest = count - done;
    if (rest == 0)
        return;
    std::vector<std::uint32_t> restSums(size_t(rest), 0);
    for (int i = -radius; i <= radius; ++i) {
        const std::uint8_t* in = row(i) + done;
        for (int k = 0; k < rest; ++k)
            restSums[size_t(k)] += in[k];
    }
    for (int y = 0; y < height; ++y) {
        std::uint8_t* out = dst + std::ptrdiff_t(y) * stride + begin + done;
        for (int k = 0; k < rest; ++k)
            out[k] = average(restSums[size_t(k)], scale);
        const std::uint8_t* in = row(y + radius + 1) + done;
        const std::uint8_t* leaving = row(y - radius) + done;
        for (int k = 0; k < rest; ++k)
            restSums[size_t(k)] += std::uint32_t(in[k]) - std::uint32_t(leaving[k]);
    }
}

// One box pass of one row.
void boxPassOfRow(const std::uint8_t* in, std::uint8_t* out, int width, int channels, int radius, std::uint32_t scale)
{
    if (radius == 0) // a one-pixel window is the identity (and its scale would not fit 16 bits)
        std::memcpy(out, in, size_t(width) * size_t(channels));
    else if (channels == 4)
        boxRow<4>(in, out, width, radius, scale);
    else
        boxRow<1>(in, out, width, radius, scale);
}

void horizontalPass(const std::uint8_t* src, int srcStride, std::uint8_t* dst, int dstStride, int width, int height,
                    int channels, int radius)
{
    const std::uint32_t scale = reciprocal(radius);
    ParallelStrips::runBands(height, 64, [&](int begin, int end) {
        for (int y = begin; y < end; ++y)
            boxPassOfRow(src + std::ptrdiff_t(y) * srcStride, dst + std::ptrdiff_t(y) * dstStride, width, channels,
                         radius, scale);
    });
}

// The three box passes along the rows, each row through all three while it is at hand: the
// image is read and written once rather than three times.
void horizontalPasses(const std::uint8_t* src, int srcStride, std::uint8_t* dst, int dstStride, int width, int height,
                      int channels, const std::array<int, 3>& radii)
{
    std::array<std::uint32_t, 3> scales{};
    for (size_t i = 0; i < radii.size(); ++i)
        scales[i] = reciprocal(radii[i]);
    const size_t rowBytes = size_t(width) * size_t(channels);
    ParallelStrips::runBands(height, 64, [&](int begin, int end) {
        std::vector<std::uint8_t> first(rowBytes);
        std::vector<std::uint8_t> second(rowBytes);
        for (int y = begin; y < end; ++y) {
            boxPassOfRow(src + std::ptrdiff_t(y) * srcStride, first.data(), width, channels, radii[0], scales[0]);
            boxPassOfRow(first.data(), second.data(), width, channels, radii[1], scales[1]);
            boxPassOfRow(second.data(), dst + std::ptrdiff_t(y) * dstStride, width, channels, radii[2], scales[2]);
        }
    });
}

void verticalPass(const std::uint8_t* src, std::uint8_t* dst, int width, int height, int stride, int channels,
                  int radius)
{
    if (radius == 0) {
        horizontalPass(src, stride, dst, stride, width, height, channels, 0);
        return;
    }
    const std::uint32_t scale = reciprocal(radius);
    const int bytesPerRow = width * channels;
    // Bands of whole 64-byte runs keep threads off each other's cache lines.
    const int chunks = (bytesPerRow + 63) / 64;
    ParallelStrips::runBands(chunks, 4, [&](int begin, int end) {
        boxColumns(src, dst, height, stride, radius, scale, begin * 64, std::min(end * 64, bytesPerRow));
    });
}

}

void EffectBlur::gaussian(const std::uint8_t* src, int srcStride, std::uint8_t* dst, int width, int height,
                          int channels, double sigma)
{
    if (!src || !dst || width <= 0 || height <= 0 || (channels != 1 && channels != 4))
        return;
    const int stride = width * channels;
    if (!(sigma > 0)) {
        for (int y = 0; y < height; ++y)
            std::copy_n(src + std::ptrdiff_t(y) * srcStride, stride, dst + std::ptrdiff_t(y) * stride);
        return;
    }
    const std::array<int, 3> radii = boxRadii(sigma);
    QByteArray scratchBytes = PixelMemory::bytes(qsizetype(stride) * height);
    auto* scratch = reinterpret_cast<std::uint8_t*>(scratchBytes.data());
    // The passes alternate between scratch and dst, ending in dst; only the first reads src (a
    // row at a time, before that row is written), so src may be dst.
    horizontalPasses(src, srcStride, scratch, stride, width, height, channels, radii);
    verticalPass(scratch, dst, width, height, stride, channels, radii[0]);
    verticalPass(dst, scratch, width, height, stride, channels, radii[1]);
    verticalPass(scratch, dst, width, height, stride, channels, radii[2]);
}
