// The per-pixel effects: colour lift, monochrome and posterize.
#include "services/plugins/PluginEffectFilters.h"

#include "support/ImageRows.h"
#include "support/ParallelStrips.h"
#include "raster/PixelMemory.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The boost for a colour that is almost grey, so the scale in liftPixel never exceeds 1.72.
// liftPixels reads the same constant, which keeps both in step.
constexpr float colorLiftAmount = 0.72f;
// Must be at least 2, because posterizeTable divides by one less than this.
constexpr int posterizeLevels = 6;
// How far the monochrome curve leans towards a full smoothstep S-curve (0 keeps it linear).
constexpr double monochromeContrast = 0.7;

// Every pixel of the output is pixel(straight input pixel), premultiplied again. Opaque
// pixels skip the (un)premultiply round trip; fully transparent ones stay transparent.
template <typename PixelFunction>
void mapStraightPixels(const QImage& input, QImage& output, PixelFunction pixel)
{
    // Taken once before the bands start and shared by them. Each band writes only its own rows, so
    // no locking is needed, but the pixel function may be called from several bands at once and
    // must not change shared state.
    const ImageRows outputRows(output);
    const int width = input.width();
    ParallelStrips::runBands(input.height(), 32, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const QRgb* in = reinterpret_cast<const QRgb*>(input.constScanLine(y));
            QRgb* out = outputRows.row(y);
            for (int x = 0; x < width; ++x) {
                // Colour curves need straight values: a half-transparent pixel stored with red 64
                // and alpha 128 stands for a red of about 128, and a curve applied to 64 would
                // treat it as a much darker colour.
                const QRgb p = in[x];
                const int alpha = qAlpha(p);
                if (alpha == 255)
                    out[x] = pixel(p);
                else if (alpha == 0)
                    out[x] = 0;
                else
                    out[x] = qPremultiply(pixel(qUnpremultiply(p)));
            }
        }
    });
}

// A new image of the filter's result.
QImage made(const QImage& input, void (*filter)(const QImage&, QImage&))
{
    // Sized like the input because the filters index both images with the input's width and
    // height. Nothing is cleared here, since a filter writes every pixel.
    QImage output = PixelMemory::image(input.width(), input.height());
    filter(input, output);
    return output;
}

// Maps each channel value to the nearest of the evenly spaced levels. With 6 levels there are 5
// steps: 25 gives level 0, 26 gives level 1 and so 51, 127 gives 102 and 128 gives 153.
std::array<std::uint8_t, 256> posterizeTable()
{
    std::array<std::uint8_t, 256> table{};
    const int steps = posterizeLevels - 1;
    for (int v = 0; v < 256; ++v) {
        const int level = (v * steps * 2 + 255) / (255 * 2); // nearest level, halves up
        table[size_t(v)] = std::uint8_t((level * 255 + steps / 2) / steps);
    }
    return table;
}

std::array<std::uint8_t, 256> monochromeCurve()
{
    std::array<std::uint8_t, 256> table{};
    for (int v = 0; v < 256; ++v) {
        const double x = v / 255.0;
        const double s = x * x * (3.0 - 2.0 * x);
        const double y = x + monochromeContrast * (s - x);
        table[size_t(v)] = std::uint8_t(std::clamp(std::lround(y * 255.0), 0L, 255L));
    }
    return table;
}

// The weights add up to 256, so a grey keeps its exact value and the result lies between the
// smallest and largest channel. That makes it a valid table index without clamping. Pure red gives
// (13770 + 128) >> 8 = 54.
inline int luminance(int r, int g, int b)
{
    return (54 * r + 183 * g + 19 * b + 128) >> 8;
}

// Colour lift works on whole 0...255 numbers so that every division becomes a look-up.
struct LiftTables {
    std::array<float, 256> boost{};      // by saturation (max - min): 1 + amount · (1 - s)²
    std::array<float, 256> reciprocal{}; // 1 / n, and 0 for n = 0
    LiftTables()
    {
        for (int s = 0; s < 256; ++s) {
            const float muted = 1.0f - s / 255.0f;
            // Only the part above 1 is stored, so that liftPixel can weaken it for orange hues
            // before adding the 1. A spread of 51 has muted = 0.8 and stores 0.72 · 0.64 = 0.4608.
            boost[size_t(s)] = colorLiftAmount * muted * muted;
            reciprocal[size_t(s)] = s == 0 ? 0.0f : 1.0f / float(s);
        }
    }
};

// Takes a straight, not premultiplied, pixel and keeps its alpha. For (200, 150, 100) the boost is
// 0.266, the hue of 30° cuts it to 0.160, and the grey is 157. Neither limit applies, so the scale
// is 1.16 and the result is (207, 149, 91).
QRgb liftPixel(QRgb p)
{
    // Built on the first call. C++ guarantees that this happens once even if several bands arrive
    // here together.
    static const LiftTables tables;
    const int r = qRed(p), g = qGreen(p), b = qBlue(p);
    const int high = std::max({r, g, b});
    const int low = std::min({r, g, b});
    if (high == low)
        return p;
    float boost = tables.boost[size_t(high - low)];
    // Skin-like orange hues (red over green over blue, around 25°) keep up to half the boost
    // back; the restraint fades to nothing towards red and yellow, so hues meet smoothly.
    if (r >= g && g >= b) {
        // With red highest and blue lowest, hue runs from 0° (red) to 60° (yellow). The divisor r
        // - b cannot be 0 here because greys have already returned.
        const float hue = 60.0f * float(g - b) * tables.reciprocal[size_t(r - b)];
        boost *= 1.0f - 0.5f * std::max(0.0f, 1.0f - std::abs(hue - 25.0f) * (1.0f / 25.0f));
    }
    // Stretch the colour away from its grey no further than the channel nearest to a limit
    // allows, so the hue is kept rather than clipped.
    const int grey = luminance(r, g, b);
    // For (250, 200, 200) the grey is 211 and the boost asks for 1.465, but red can only grow by
    // (255 - 211) / (250 - 211) = 1.128. All channels use that smaller scale, giving (255, 199,
    // 199).
    float scale = 1.0f + boost;
    if (high > grey)
        scale = std::min(scale, float(255 - grey) * tables.reciprocal[size_t(high - grey)]);
    if (low < grey)
        scale = std::min(scale, float(grey) * tables.reciprocal[size_t(grey - low)]);
    auto channel = [&](int c) { return std::clamp(int(float(grey) + float(c - grey) * scale + 0.5f), 0, 255); };
    return qRgba(channel(r), channel(g), channel(b), qAlpha(p));
}


#if defined(__SSE2__)
// liftPixel on four straight pixels at once, step for step in the same single-precision
// arithmetic, so both give identical results.
__m128i liftPixels(__m128i pixels)
{
    // Each 32-bit lane holds one pixel as alpha, red, green, blue from the top byte down. The
    // order of the float operations below matters: single-precision rounding depends on it, and
    // regrouping a product could move a channel by one from liftPixel's result.
    const __m128i byteMask = _mm_set1_epi32(0xff);
    const __m128 r = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(pixels, 16), byteMask));
    const __m128 g = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(pixels, 8), byteMask));
    const __m128 b = _mm_cvtepi32_ps(_mm_and_si128(pixels, byteMask));
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 high = _mm_max_ps(r, _mm_max_ps(g, b));
    const __m128 low = _mm_min_ps(r, _mm_min_ps(g, b));

    const __m128 muted = _mm_sub_ps(one, _mm_div_ps(_mm_sub_ps(high, low), _mm_set1_ps(255.0f)));
    __m128 boost = _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(colorLiftAmount), muted), muted);

    const __m128 orange = _mm_and_ps(_mm_cmpge_ps(r, g), _mm_cmpge_ps(g, b));
    const __m128 redOverBlue = _mm_max_ps(_mm_sub_ps(r, b), one); // the 0 case is grey, handled below
    const __m128 hue = _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(60.0f), _mm_sub_ps(g, b)), _mm_div_ps(one, redOverBlue));
    // -0.0f has only the sign bit set, so clearing that bit gives the absolute value.
    const __m128 distance = _mm_andnot_ps(_mm_set1_ps(-0.0f), _mm_sub_ps(hue, _mm_set1_ps(25.0f)));
    const __m128 closeness = _mm_max_ps(_mm_setzero_ps(), _mm_sub_ps(one, _mm_mul_ps(distance, _mm_set1_ps(1.0f / 25.0f))));
    const __m128 restrained = _mm_mul_ps(boost, _mm_sub_ps(one, _mm_mul_ps(_mm_set1_ps(0.5f), closeness)));
    // There is no branch per lane, so both results are computed and the comparison mask picks one:
    // restrained where orange is all ones, the plain boost elsewhere.
    boost = _mm_or_ps(_mm_and_ps(orange, restrained), _mm_andnot_ps(orange, boost));

    // luminance(): (54 r + 183 g + 19 b + 128) >> 8, exact in single precision.
    const __m128 weighted = _mm_add_ps(
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(54.0f), r), _mm_mul_ps(_mm_set1_ps(183.0f), g)),
                   _mm_mul_ps(_mm_set1_ps(19.0f), b)),
        _mm_set1_ps(128.0f));
    // The sum is at most 255 · 256 + 128 = 65408, well below the 2^24 up to which a float holds
    // every whole number, so truncating and shifting gives the same grey as the integer version.
    const __m128 grey = _mm_cvtepi32_ps(_mm_srli_epi32(_mm_cvttps_epi32(weighted), 8));

    __m128 scale = _mm_add_ps(one, boost);
    const __m128 aboveGrey = _mm_cmpgt_ps(high, grey);
    // Channels and grey are whole numbers, so a positive difference is at least 1 and the maximum
    // leaves it unchanged. It only prevents a division by zero in lanes that the aboveGrey mask
    // then ignores.
    const __m128 upLimit = _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(255.0f), grey),
                                      _mm_div_ps(one, _mm_max_ps(_mm_sub_ps(high, grey), one)));
    scale = _mm_or_ps(_mm_and_ps(aboveGrey, _mm_min_ps(scale, upLimit)), _mm_andnot_ps(aboveGrey, scale));
    const __m128 belowGrey = _mm_cmplt_ps(low, grey);
    const __m128 downLimit = _mm_mul_ps(grey, _mm_div_ps(one, _mm_max_ps(_mm_sub_ps(grey, low), one)));
    scale = _mm_or_ps(_mm_and_ps(belowGrey, _mm_min_ps(scale, downLimit)), _mm_andnot_ps(belowGrey, scale));

    // The limits keep values close to 0...255, so they fit the low 16 bits of a lane. The high
    // half is 0, or -1 for a slightly negative value, and the same clamp turns it into 0.
    auto channel = [&](__m128 c) {
        const __m128i v = _mm_cvttps_epi32(_mm_add_ps(_mm_add_ps(grey, _mm_mul_ps(_mm_sub_ps(c, grey), scale)),
                                                      _mm_set1_ps(0.5f)));
        // clamp to 0...255 with 16-bit saturation, which SSE2 has for signed lanes
        return _mm_and_si128(_mm_min_epi16(_mm_max_epi16(v, _mm_setzero_si128()), _mm_set1_epi32(255)), byteMask);
    };
    const __m128i alpha = _mm_andnot_si128(_mm_set1_epi32(0x00ffffff), pixels);
    const __m128i lifted = _mm_or_si128(
        alpha,
        _mm_or_si128(_mm_slli_epi32(channel(r), 16), _mm_or_si128(_mm_slli_epi32(channel(g), 8), channel(b))));
    // Greys (high = low) are returned untouched, as liftPixel does.
    const __m128i grey4 = _mm_castps_si128(_mm_cmpeq_ps(high, low));
    return _mm_or_si128(_mm_and_si128(grey4, pixels), _mm_andnot_si128(grey4, lifted));
}
#endif

}

// With SSE2, pixels go through liftPixels in groups of four and the rest of the row through
// liftPixel. A width of 10 takes two groups, then pixels 8 and 9 singly. The two functions must
// agree, or the last columns would differ visibly from their neighbours.
void PluginEffectFilters::into::vibrance(const QImage& input, QImage& output)
{
#if defined(__SSE2__)
    const ImageRows outputRows(output);
    const int width = input.width();
    ParallelStrips::runBands(input.height(), 32, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const QRgb* in = reinterpret_cast<const QRgb*>(input.constScanLine(y));
            QRgb* out = outputRows.row(y);
            int x = 0;
            for (; x + 4 <= width; x += 4) {
                __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
                // The shift leaves just the alpha in each lane. The mask has one bit per byte, so
                // 0xffff means that all four pixels are opaque and need no unpremultiplying.
                const __m128i opaque = _mm_cmpeq_epi32(_mm_srli_epi32(pixels, 24), _mm_set1_epi32(255));
                if (_mm_movemask_epi8(opaque) == 0xffff) {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), liftPixels(pixels));
                    continue;
                }
                // Translucent pixels are lifted from their straight colour.
                alignas(16) QRgb lane[4];
                // Mixed groups can take this path too, since qUnpremultiply returns opaque pixels
                // unchanged and turns fully transparent ones into 0.
                for (int i = 0; i < 4; ++i)
                    lane[i] = qUnpremultiply(in[x + i]);
                _mm_store_si128(reinterpret_cast<__m128i*>(lane),
                                liftPixels(_mm_load_si128(reinterpret_cast<const __m128i*>(lane))));
                // Alpha is read from the input again, and each pixel is finished by the same three
                // cases as in mapStraightPixels.
                for (int i = 0; i < 4; ++i) {
                    const int alpha = qAlpha(in[x + i]);
                    out[x + i] = alpha == 255 ? lane[i] : alpha == 0 ? 0 : qPremultiply(lane[i]);
                }
            }
            for (; x < width; ++x) {
                const int alpha = qAlpha(in[x]);
                out[x] = alpha == 255 ? liftPixel(in[x]) : alpha == 0 ? 0 : qPremultiply(liftPixel(qUnpremultiply(in[x])));
            }
        }
    });
#else
    mapStraightPixels(input, output, liftPixel);
#endif
}

void PluginEffectFilters::into::photoEffectNoir(const QImage& input, QImage& output)
{
    static const std::array<std::uint8_t, 256> curve = monochromeCurve();
    mapStraightPixels(input, output, [](QRgb p) {
        // Pure red has luminance 54, which the curve lowers to 37, so it becomes the grey (37, 37,
        // 37).
        const int v = curve[size_t(luminance(qRed(p), qGreen(p), qBlue(p)))];
        return qRgba(v, v, v, qAlpha(p));
    });
}

void PluginEffectFilters::into::colorPosterize(const QImage& input, QImage& output)
{
    static const std::array<std::uint8_t, 256> table = posterizeTable();
    mapStraightPixels(input, output, [](QRgb p) {
        // Channels are looked up independently, so hues can shift: (100, 128, 26) becomes (102,
        // 153, 51).
        return qRgba(table[size_t(qRed(p))], table[size_t(qGreen(p))], table[size_t(qBlue(p))], qAlpha(p));
    });
}

QImage PluginEffectFilters::bloomFilter(const QImage& input) { return made(input, into::bloom); }
QImage PluginEffectFilters::vibranceFilter(const QImage& input) { return made(input, into::vibrance); }
QImage PluginEffectFilters::comicEffectFilter(const QImage& input) { return made(input, into::comicEffect); }
QImage PluginEffectFilters::photoEffectNoirFilter(const QImage& input) { return made(input, into::photoEffectNoir); }
QImage PluginEffectFilters::colorPosterizeFilter(const QImage& input) { return made(input, into::colorPosterize); }
QImage PluginEffectFilters::sharpenLuminanceFilter(const QImage& input) { return made(input, into::sharpenLuminance); }

void PluginEffectFilters::apply(SablecrestPluginEffect effect, const QImage& input, QImage& output)
{
    switch (effect) {
    case SablecrestPluginEffect::bloom: return into::bloom(input, output);
    case SablecrestPluginEffect::colorLift: return into::vibrance(input, output);
    case SablecrestPluginEffect::comicInk: return into::comicEffect(input, output);
    case SablecrestPluginEffect::monochrome: return into::photoEffectNoir(input, output);
    case SablecrestPluginEffect::posterize: return into::colorPosterize(input, output);
    case SablecrestPluginEffect::sharpen: return into::sharpenLuminance(input, output);
    }
    // An effect this build does not know leaves the pixels as they are.
    const ImageRows outputRows(output);
    // Copied row by row, and only the pixels of each row, because the two images may have
    // different row strides.
    for (int y = 0; y < input.height(); ++y)
        std::memcpy(outputRows.row(y), input.constScanLine(y), size_t(input.width()) * 4);
}

QImage PluginEffectFilters::apply(SablecrestPluginEffect effect, const QImage& input)
{
    QImage output = PixelMemory::image(input.width(), input.height());
    apply(effect, input, output);
    return output;
}
