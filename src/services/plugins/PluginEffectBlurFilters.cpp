// The effects that look at neighbouring pixels: bloom, sharpen and comic ink.
#include "services/plugins/PluginEffectFilters.h"

#include "services/plugins/EffectBlur.h"
#include "support/ImageRows.h"
#include "support/ParallelStrips.h"
#include "raster/PixelMemory.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr double bloomRadius = 7.0;
constexpr int bloomIntensity256 = 141; // 0.55 in 1/256ths
// The sharpen pass compares each pixel with its neighbourhood at a standard deviation of
// 1.5 pixels: wide enough to lift soft scans and exports, narrow enough to stay free of the
// broad halos of a large unsharp mask.
constexpr double sharpenRadius = 1.5;
constexpr int sharpenAmount256 = 141; // 0.55 in 1/256ths
// Comic ink smooths away noise before finding edges, so grain does not turn into ink.
constexpr double comicSmoothing = 1.0;
constexpr float comicEdgeLow = 24.0f;  // Sobel response (0...255 scale) where ink begins
constexpr float comicEdgeHigh = 64.0f; // and where it is solid
constexpr float comicShadow = 48.0f;   // straight luminance below which ink is solid
constexpr float comicHalftone = 96.0f; // and below which halftone dots appear
constexpr int comicCell = 6;           // halftone cell size in pixels
constexpr int comicColorLevels = 5;

inline int luminance(int r, int g, int b)
{
    return (54 * r + 183 * g + 19 * b + 128) >> 8;
}

inline int luminance(QRgb p)
{
    return luminance(qRed(p), qGreen(p), qBlue(p));
}

// Premultiplied luminance of every pixel, one byte each, rows packed.
QByteArray luminancePlane(const QImage& image)
{
    const int width = image.width();
    QByteArray plane = PixelMemory::bytes(qsizetype(width) * image.height());
    ParallelStrips::runBands(image.height(), 32, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            auto* out = reinterpret_cast<std::uint8_t*>(plane.data()) + std::size_t(y) * std::size_t(width);
            for (int x = 0; x < width; ++x)
                out[x] = std::uint8_t(luminance(row[x]));
        }
    });
    return plane;
}

// How much ink an edge gets from the square of its Sobel response (which is four times the
// response on the 0...255 scale): none below comicEdgeLow, solid from comicEdgeHigh, a smooth
// step between. Most pixels of a photo lie on no edge and leave before the square root.
inline float edgeInk(float sobelSquared)
{
    constexpr float low = 4.0f * comicEdgeLow;
    constexpr float high = 4.0f * comicEdgeHigh;
    if (sobelSquared <= low * low)
        return 0.0f;
    if (sobelSquared >= high * high)
        return 1.0f;
    const float t = (std::sqrt(sobelSquared) - low) * (1.0f / (high - low));
    return t * t * (3.0f - 2.0f * t);
}

// How much of a pixel the halftone grid inks for a darkness t in 0...1: the dot at the centre
// of each cell grows with t until the dots merge into solid ink at t = 1. Dot edges are
// antialiased, so the texture fades in smoothly instead of banding.
inline float halftoneInk(int x, int y, float darkness)
{
    const float half = comicCell / 2.0f;
    const float dx = float(x % comicCell) + 0.5f - half;
    const float dy = float(y % comicCell) + 0.5f - half;
    const float radius = std::sqrt(darkness) * half * 1.45f;
    return std::clamp(radius - std::sqrt(dx * dx + dy * dy) + 0.5f, 0.0f, 1.0f);
}

inline int flatten(int v)
{
    const int steps = comicColorLevels - 1;
    return ((v * steps * 2 + 255) / 510) * 255 / steps;
}

}

namespace {

// Lighten blend of the glow over the original at the bloom's intensity: each byte rises by
// intensity · max(0, glow − original); colour is then held at or below alpha, as
// premultiplied pixels require.
void bloomRow(const QRgb* in, const QRgb* glow, QRgb* out, int width)
{
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i intensity = _mm_set1_epi16(bloomIntensity256);
    const __m128i half = _mm_set1_epi16(128);
    for (; x + 4 <= width; x += 4) {
        const __m128i original = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
        const __m128i lift = _mm_subs_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(glow + x)), original);
        const __m128i low =
            _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(lift, zero), intensity), half), 8);
        const __m128i high =
            _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(lift, zero), intensity), half), 8);
        const __m128i lit = _mm_adds_epu8(original, _mm_packus_epi16(low, high));
        __m128i alpha = _mm_srli_epi32(lit, 24);
        alpha = _mm_or_si128(alpha, _mm_slli_epi32(alpha, 8));
        alpha = _mm_or_si128(alpha, _mm_slli_epi32(alpha, 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_min_epu8(lit, alpha));
    }
#endif
    for (; x < width; ++x) {
        const QRgb o = in[x];
        const QRgb b = glow[x];
        auto lighten = [](int original, int glowValue) {
            const int lift = std::max(0, glowValue - original);
            return std::min(255, original + ((lift * bloomIntensity256 + 128) >> 8));
        };
        const int a = lighten(qAlpha(o), qAlpha(b));
        out[x] = qRgba(std::min(a, lighten(qRed(o), qRed(b))), std::min(a, lighten(qGreen(o), qGreen(b))),
                       std::min(a, lighten(qBlue(o), qBlue(b))), a);
    }
}

}

namespace {

// Adds sharpness · (luminance − its blurred neighbourhood) to each colour channel, rounded
// half away from zero and held within 0...alpha.
void sharpenRow(const QRgb* in, const std::uint8_t* neighbourhood, QRgb* out, int width)
{
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i byteMask = _mm_set1_epi32(0xff);
    // Products of values below 2^15 through the 16-bit multiply-add: the weights' upper
    // halves are zero, so each 32-bit lane gets value · weight.
    auto times = [](__m128i v, int weight) { return _mm_madd_epi16(v, _mm_set1_epi32(weight)); };
    const __m128i colourLanes = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
    for (; x + 4 <= width; x += 4) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
        const __m128i r = _mm_and_si128(_mm_srli_epi32(p, 16), byteMask);
        const __m128i g = _mm_and_si128(_mm_srli_epi32(p, 8), byteMask);
        const __m128i b = _mm_and_si128(p, byteMask);
        const __m128i luma = _mm_srli_epi32(
            _mm_add_epi32(_mm_add_epi32(times(r, 54), times(g, 183)), _mm_add_epi32(times(b, 19), _mm_set1_epi32(128))),
            8);
        std::int32_t around;
        std::memcpy(&around, neighbourhood + x, 4);
        const __m128i blurred = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(around), zero), zero);
        const __m128i difference = _mm_sub_epi32(luma, blurred);
        const __m128i sign = _mm_srai_epi32(difference, 31);
        const __m128i magnitude = _mm_sub_epi32(_mm_xor_si128(difference, sign), sign);
        const __m128i step = _mm_srli_epi32(_mm_add_epi32(times(magnitude, sharpenAmount256), _mm_set1_epi32(128)), 8);
        const __m128i delta32 = _mm_sub_epi32(_mm_xor_si128(step, sign), sign);
        // Each pixel's delta on its three colour lanes (16 bits each), none on alpha.
        const __m128i delta16 = _mm_packs_epi32(delta32, delta32);
        const __m128i pairs = _mm_unpacklo_epi16(delta16, delta16);
        const __m128i deltaLow = _mm_and_si128(_mm_unpacklo_epi32(pairs, pairs), colourLanes);
        const __m128i deltaHigh = _mm_and_si128(_mm_unpackhi_epi32(pairs, pairs), colourLanes);
        const __m128i low = _mm_unpacklo_epi8(p, zero);
        const __m128i high = _mm_unpackhi_epi8(p, zero);
        const __m128i alphaLow = _mm_shufflehi_epi16(_mm_shufflelo_epi16(low, 0xff), 0xff);
        const __m128i alphaHigh = _mm_shufflehi_epi16(_mm_shufflelo_epi16(high, 0xff), 0xff);
        const __m128i sharpLow = _mm_min_epi16(_mm_max_epi16(_mm_add_epi16(low, deltaLow), zero), alphaLow);
        const __m128i sharpHigh = _mm_min_epi16(_mm_max_epi16(_mm_add_epi16(high, deltaHigh), zero), alphaHigh);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(sharpLow, sharpHigh));
    }
#endif
    for (; x < width; ++x) {
        const QRgb p = in[x];
        const int difference = luminance(p) - int(neighbourhood[x]);
        const int delta = (sharpenAmount256 * difference + (difference >= 0 ? 128 : -128)) / 256;
        const int a = qAlpha(p);
        out[x] = qRgba(std::clamp(qRed(p) + delta, 0, a), std::clamp(qGreen(p) + delta, 0, a),
                       std::clamp(qBlue(p) + delta, 0, a), a);
    }
}

}

void PluginEffectFilters::into::bloom(const QImage& input, QImage& output)
{
    const int width = input.width();
    const int height = input.height();
    QByteArray glowBytes = PixelMemory::bytes(qsizetype(width) * 4 * height);
    auto* glow = reinterpret_cast<std::uint8_t*>(glowBytes.data());
    EffectBlur::gaussian(input.constBits(), int(input.bytesPerLine()), glow, width, height, 4, bloomRadius);
    const ImageRows outputRows(output);
    ParallelStrips::runBands(height, 32, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            bloomRow(reinterpret_cast<const QRgb*>(input.constScanLine(y)),
                     reinterpret_cast<const QRgb*>(glow + std::size_t(y) * std::size_t(width) * 4),
                     outputRows.row(y), width);
        }
    });
}

void PluginEffectFilters::into::sharpenLuminance(const QImage& input, QImage& output)
{
    const int width = input.width();
    const int height = input.height();
    QByteArray blurredBytes = luminancePlane(input);
    auto* blurred = reinterpret_cast<std::uint8_t*>(blurredBytes.data());
    EffectBlur::gaussian(blurred, width, blurred, width, height, 1, sharpenRadius);
    const ImageRows outputRows(output);
    ParallelStrips::runBands(height, 32, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            sharpenRow(reinterpret_cast<const QRgb*>(input.constScanLine(y)),
                       blurred + std::size_t(y) * std::size_t(width),
                       outputRows.row(y), width);
        }
    });
}

void PluginEffectFilters::into::comicEffect(const QImage& input, QImage& output)
{
    const int width = input.width();
    const int height = input.height();
    // Edges are found on premultiplied luminance, so the outline of a shape on a transparent
    // layer is inked as well.
    QByteArray smoothBytes = luminancePlane(input);
    auto* smooth = reinterpret_cast<std::uint8_t*>(smoothBytes.data());
    EffectBlur::gaussian(smooth, width, smooth, width, height, 1, comicSmoothing);
    const std::uint8_t* plane = smooth;
    const ImageRows outputRows(output);
    ParallelStrips::runBands(height, 32, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const QRgb* in = reinterpret_cast<const QRgb*>(input.constScanLine(y));
            QRgb* out = outputRows.row(y);
            // Neighbours past the border repeat the border, as in the blur.
            const std::uint8_t* above = plane + std::size_t(std::max(y - 1, 0)) * std::size_t(width);
            const std::uint8_t* here = plane + std::size_t(y) * std::size_t(width);
            const std::uint8_t* below = plane + std::size_t(std::min(y + 1, height - 1)) * std::size_t(width);
            for (int x = 0; x < width; ++x) {
                const QRgb premultiplied = in[x];
                const int alpha = qAlpha(premultiplied);
                if (alpha == 0) {
                    out[x] = 0;
                    continue;
                }
                const int left = std::max(x - 1, 0);
                const int right = std::min(x + 1, width - 1);
                const float gx = float((above[right] + 2 * here[right] + below[right])
                                       - (above[left] + 2 * here[left] + below[left]));
                const float gy = float((below[left] + 2 * below[x] + below[right])
                                       - (above[left] + 2 * above[x] + above[right]));
                float ink = edgeInk(gx * gx + gy * gy);

                const QRgb p = alpha == 255 ? premultiplied : qUnpremultiply(premultiplied);
                const float tone = float(luminance(p));
                if (tone < comicHalftone) {
                    const float darkness =
                        std::min(1.0f, (comicHalftone - tone) * (1.0f / (comicHalftone - comicShadow)));
                    ink = std::max(ink, halftoneInk(x, y, darkness));
                }

                const float paper = 1.0f - ink;
                const QRgb result = qRgba(int(float(flatten(qRed(p))) * paper + 0.5f),
                                          int(float(flatten(qGreen(p))) * paper + 0.5f),
                                          int(float(flatten(qBlue(p))) * paper + 0.5f), alpha);
                out[x] = alpha == 255 ? result : qPremultiply(result);
            }
        }
    });
}
