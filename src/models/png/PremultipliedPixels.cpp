#include "models/png/PremultipliedPixels.h"

#include "support/VectorWidth.h"

#include <cstring>

namespace {

// The straight value whose premultiplication by a (1 to 255) gives p, round(p · 255 / a); 255
// for p > a (invalid input).
inline std::uint32_t straight(std::uint32_t p, std::uint32_t a)
{
    return p > a ? 255 : (p * 255 + a / 2) / a;
}

// One pixel of any alpha; answers nonzero when it is not valid premultiplied data.
template <bool WithAlpha>
inline std::uint32_t unpremultiplyPixel(std::uint32_t px, std::uint8_t* out)
{
    const std::uint32_t a = px >> 24;
    std::uint32_t r = (px >> 16) & 0xff;
    std::uint32_t g = (px >> 8) & 0xff;
    std::uint32_t b = px & 0xff;
    std::uint32_t invalid = 0;
    if (a == 0) {
        invalid = px;
        r = g = b = 0;
    } else if (a != 255) {
        invalid = std::uint32_t(r > a) | std::uint32_t(g > a) | std::uint32_t(b > a);
        r = straight(r, a);
        g = straight(g, a);
        b = straight(b, a);
    }
    out[0] = std::uint8_t(r);
    out[1] = std::uint8_t(g);
    out[2] = std::uint8_t(b);
    if constexpr (WithAlpha)
        out[3] = std::uint8_t(a);
    return invalid;
}

// True when every lane of v is zero.
template <class V>
SABLECREST_INLINE_KERNEL bool allZero(const V& v)
{
    std::uint64_t words[sizeof(V) / 8];
    std::memcpy(words, &v, sizeof(V));
    std::uint64_t any = 0;
    for (std::uint64_t w : words)
        any |= w;
    return any == 0;
}

// Writes W / 4 pixel words as R, G, B[, A] bytes. The words hold 0xAARRGGBB (B, G, R, A in
// memory) when FromArgb, or R, G, B, A in memory order.
template <int W, bool WithAlpha, bool FromArgb>
SABLECREST_INLINE_KERNEL void storeStraight(const typename VectorWidth::Lanes<W>::U32& words, std::uint8_t* out)
{
    using U8 = typename VectorWidth::Lanes<W>::U8;
    using U32 = typename VectorWidth::Lanes<W>::U32;
    using U64 = typename VectorWidth::Lanes<W>::U64;
    if constexpr (!WithAlpha && W == 32) {
        const U8 bytes = U8(words);
        U64 rgb;
        if constexpr (FromArgb)
            rgb = U64(__builtin_shufflevector(bytes, bytes, 2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, 18, 17, 16, 22, 21, 20,
                                              26, 25, 24, 30, 29, 28, 3, 7, 11, 15, 19, 23, 27, 31));
        else
            rgb = U64(__builtin_shufflevector(bytes, bytes, 0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 16, 17, 18, 20, 21, 22,
                                              24, 25, 26, 28, 29, 30, 3, 7, 11, 15, 19, 23, 27, 31));
        for (int k = 0; k < 3; ++k) {
            const std::uint64_t word = rgb[k];
            std::memcpy(out + 8 * k, &word, 8);
        }
        return;
    }
    U32 rgba = words;
    if constexpr (FromArgb)
        rgba = (words & 0xff00ff00u) | ((words >> 16) & 0xffu) | ((words & 0xffu) << 16);
    if constexpr (WithAlpha) {
        std::memcpy(out, &rgba, W);
    } else {
        // Two words' R, G, B to each 48-bit half of a 64-bit lane, then the halves end to end.
        const U64 pairs = U64(rgba);
        const U64 packed = (pairs & 0xffffffu) | ((pairs >> 8) & 0xffffff000000u);
        for (int k = 0; k < W / 8; k += 2) {
            const std::uint64_t low = packed[k] | (packed[k + 1] << 48);
            const std::uint32_t high = std::uint32_t(packed[k + 1] >> 16);
            std::memcpy(out + 6 * k, &low, 8);
            std::memcpy(out + 6 * k + 8, &high, 4);
        }
    }
}

// W / 4 pixels at a time. Blocks of opaque pixels (the whole of a photo) only reorder bytes,
// blocks of transparent black only write zeros. Others divide: round(p · 255 / a) is
// floor((p · 255 + a / 2) / a), and single-precision division gives that floor exactly: the
// dividend is an integer below 2^16, and a quotient that is not a whole number stays at least
// 1/a below the next one, far more than the division's rounding error.
template <int W, bool WithAlpha>
SABLECREST_INLINE_KERNEL bool unpremultiplyAt(const std::uint32_t* pixels, int count, std::uint8_t* out)
{
    using U32 = typename VectorWidth::Lanes<W>::U32;
    using S32 = typename VectorWidth::Lanes<W>::S32;
    using F32 = typename VectorWidth::Lanes<W>::F32;
    constexpr int block = W / 4;
    constexpr int outBytes = WithAlpha ? 4 : 3;
    U32 aboveAlpha = {};
    int i = 0;
    for (; i + block <= count; i += block, out += block * outBytes) {
        U32 px;
        std::memcpy(&px, pixels + i, W);
        if (allZero(~px & 0xff000000u)) {
            storeStraight<W, WithAlpha, true>(px, out);
            continue;
        }
        if (allZero(px)) {
            std::memset(out, 0, size_t(block * outBytes));
            continue;
        }
        const U32 a = px >> 24;
        const U32 transparent = U32(a == 0);
        const F32 divisor = __builtin_convertvector(S32(a | (transparent & 1)), F32);
        U32 rgba = WithAlpha ? a << 24 : U32{};
        for (int channel = 0; channel < 3; ++channel) {
            const U32 p = (px >> (16 - 8 * channel)) & 0xffu;
            const F32 dividend = __builtin_convertvector(S32((p << 8) - p + (a >> 1)), F32);
            const U32 quotient = U32(__builtin_convertvector(dividend / divisor, S32));
            const U32 above = U32(p > a);
            aboveAlpha |= above;
            // 255 for a colour above its alpha, and nothing at all at alpha 0.
            rgba |= (((quotient & ~above) | (above & 0xffu)) & ~transparent) << (8 * channel);
        }
        storeStraight<W, WithAlpha, false>(rgba, out);
    }
    std::uint32_t invalid = allZero(aboveAlpha) ? 0 : 1;
    for (; i < count; ++i, out += outBytes)
        invalid |= unpremultiplyPixel<WithAlpha>(pixels[i], out);
    return invalid == 0;
}

template <int W>
SABLECREST_INLINE_KERNEL bool isOpaqueAt(const std::uint32_t* pixels, int count)
{
    using U32 = typename VectorWidth::Lanes<W>::U32;
    constexpr int block = W / 4;
    constexpr int perCheck = 64;
    int i = 0;
    while (i + block <= count) {
        // ANDs of whole vectors, looked at every perCheck pixels or so.
        U32 all = ~U32{};
        const int end = i + perCheck <= count ? i + perCheck : count;
        for (; i + block <= end; i += block) {
            U32 px;
            std::memcpy(&px, pixels + i, W);
            all &= px;
        }
        if (!allZero(~all & 0xff000000u))
            return false;
    }
    std::uint32_t all = 0xffffffffu;
    for (; i < count; ++i)
        all &= pixels[i];
    return (all >> 24) == 0xff;
}

bool toRgbaNarrow(const std::uint32_t* pixels, int count, std::uint8_t* out)
{
    return unpremultiplyAt<16, true>(pixels, count, out);
}

bool toRgbNarrow(const std::uint32_t* pixels, int count, std::uint8_t* out)
{
    return unpremultiplyAt<16, false>(pixels, count, out);
}

bool isOpaqueNarrow(const std::uint32_t* pixels, int count)
{
    return isOpaqueAt<16>(pixels, count);
}

#if SABLECREST_HAS_WIDE_VECTORS
SABLECREST_WIDE_VECTORS bool toRgbaWide(const std::uint32_t* pixels, int count, std::uint8_t* out)
{
    return unpremultiplyAt<32, true>(pixels, count, out);
}

SABLECREST_WIDE_VECTORS bool toRgbWide(const std::uint32_t* pixels, int count, std::uint8_t* out)
{
    return unpremultiplyAt<32, false>(pixels, count, out);
}

SABLECREST_WIDE_VECTORS bool isOpaqueWide(const std::uint32_t* pixels, int count)
{
    return isOpaqueAt<32>(pixels, count);
}
#endif

const PremultipliedPixels::Kernels& active()
{
    static const PremultipliedPixels::Kernels kernels = PremultipliedPixels::kernels().back();
    return kernels;
}

}

namespace PremultipliedPixels {

void premultiplyRow(std::uint32_t* pixels, int count)
{
    for (int i = 0; i < count; ++i) {
        const std::uint32_t px = pixels[i];
        const std::uint32_t a = px >> 24;
        if (a == 255)
            continue;
        if (a == 0) {
            pixels[i] = 0;
            continue;
        }
        // Red and blue, then alpha and green, two channels per multiply; each 16-bit lane
        // holds round(c · a / 255) by the same identity as premultiplyChannel.
        std::uint32_t rb = (px & 0x00ff00ff) * a + 0x00800080;
        rb = ((rb + ((rb >> 8) & 0x00ff00ff)) >> 8) & 0x00ff00ff;
        std::uint32_t g = ((px >> 8) & 0xff) * a + 0x80;
        g = ((g + (g >> 8)) >> 8) & 0xff;
        pixels[i] = (a << 24) | rb | (g << 8);
    }
}

bool unpremultiplyToRgba(const std::uint32_t* pixels, int count, std::uint8_t* out)
{
    return active().unpremultiplyToRgba(pixels, count, out);
}

bool unpremultiplyToRgb(const std::uint32_t* pixels, int count, std::uint8_t* out)
{
    return active().unpremultiplyToRgb(pixels, count, out);
}

bool isOpaque(const std::uint32_t* pixels, int count)
{
    return active().isOpaque(pixels, count);
}

bool isValid(const std::uint32_t* pixels, int count)
{
    using U32 = VectorWidth::Lanes<16>::U32;
    constexpr int block = 4;
    U32 above = {};
    int i = 0;
    for (; i + block <= count; i += block) {
        U32 px;
        std::memcpy(&px, pixels + i, sizeof px);
        const U32 a = px >> 24;
        above |= U32(((px >> 16) & 0xffu) > a) | U32(((px >> 8) & 0xffu) > a) | U32((px & 0xffu) > a);
    }
    bool valid = allZero(above);
    for (; i < count; ++i) {
        const std::uint32_t a = pixels[i] >> 24;
        valid &= ((pixels[i] >> 16) & 0xffu) <= a && ((pixels[i] >> 8) & 0xffu) <= a && (pixels[i] & 0xffu) <= a;
    }
    return valid;
}

std::vector<Kernels> kernels()
{
    std::vector<Kernels> all{{16, &toRgbaNarrow, &toRgbNarrow, &isOpaqueNarrow}};
#if SABLECREST_HAS_WIDE_VECTORS
    if (VectorWidth::wideAvailable())
        all.push_back({32, &toRgbaWide, &toRgbWide, &isOpaqueWide});
#endif
    return all;
}

}
