#include "models/png/PremultipliedPixels.h"

#include <array>

namespace {

// straight[a][p]: the straight value whose premultiplication by a gives p, that is
// round(p · 255 / a); 255 for p > a (invalid input), 0 for a = 0.
struct UnpremultiplyTable {
    std::array<std::array<std::uint8_t, 256>, 256> straight{};

    UnpremultiplyTable()
    {
        for (std::uint32_t a = 1; a < 256; ++a)
            for (std::uint32_t p = 0; p < 256; ++p)
                straight[a][p] = p > a ? 255 : std::uint8_t((p * 255 + a / 2) / a);
    }
};

const UnpremultiplyTable& table()
{
    static const UnpremultiplyTable t;
    return t;
}

template <bool WithAlpha>
bool unpremultiply(const std::uint32_t* pixels, int count, std::uint8_t* out)
{
    const auto& straight = table().straight;
    std::uint32_t invalid = 0;
    for (int i = 0; i < count; ++i) {
        const std::uint32_t px = pixels[i];
        const std::uint32_t a = px >> 24;
        std::uint32_t r = (px >> 16) & 0xff;
        std::uint32_t g = (px >> 8) & 0xff;
        std::uint32_t b = px & 0xff;
        if (a == 0) {
            invalid |= px;
            r = g = b = 0;
        } else if (a != 255) {
            invalid |= std::uint32_t(r > a) | std::uint32_t(g > a) | std::uint32_t(b > a);
            const auto& row = straight[a];
            r = row[r];
            g = row[g];
            b = row[b];
        }
        out[0] = std::uint8_t(r);
        out[1] = std::uint8_t(g);
        out[2] = std::uint8_t(b);
        if constexpr (WithAlpha) {
            out[3] = std::uint8_t(a);
            out += 4;
        } else {
            out += 3;
        }
    }
    return invalid == 0;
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
    return unpremultiply<true>(pixels, count, out);
}

bool unpremultiplyToRgb(const std::uint32_t* pixels, int count, std::uint8_t* out)
{
    return unpremultiply<false>(pixels, count, out);
}

bool isOpaque(const std::uint32_t* pixels, int count)
{
    std::uint32_t all = 0xffffffffu;
    for (int i = 0; i < count; ++i)
        all &= pixels[i];
    return (all >> 24) == 0xff;
}

}
