#pragma once

#include <cstdint>
#include <vector>

// Conversions between Qt's premultiplied ARGB32 pixels (one native-endian 0xAARRGGBB word
// per pixel) and the straight (non-premultiplied) samples a PNG file holds. Rounding is
// exact both ways: premultiplying yields round(c · a / 255), and unpremultiplying picks the
// straight value that premultiplies back to the same word, so a round trip through a file
// is lossless for every valid premultiplied pixel (each colour at most its alpha).
namespace PremultipliedPixels {

// round(c · a / 255) for 8-bit c and a.
inline std::uint32_t premultiplyChannel(std::uint32_t c, std::uint32_t a)
{
    const std::uint32_t t = c * a + 128;
    return (t + (t >> 8)) >> 8;
}

// Straight ARGB32 words to premultiplied, in place.
void premultiplyRow(std::uint32_t* pixels, int count);

// Premultiplied ARGB32 words to straight R, G, B[, A] bytes as a PNG row holds them.
// Answers false when some pixel is not valid premultiplied data (a colour above its
// alpha); such a colour is written as 255 and does not survive a round trip.
bool unpremultiplyToRgba(const std::uint32_t* pixels, int count, std::uint8_t* out);
bool unpremultiplyToRgb(const std::uint32_t* pixels, int count, std::uint8_t* out);

// True when every pixel's alpha is 255.
bool isOpaque(const std::uint32_t* pixels, int count);

// True when every pixel is valid premultiplied data (each colour at most its alpha): what the
// unpremultiplying functions answer, without writing anything.
bool isValid(const std::uint32_t* pixels, int count);

// The three functions above built for one vector width; those use the widest the processor
// runs, and all give the same results.
struct Kernels {
    int vectorBytes;
    bool (*unpremultiplyToRgba)(const std::uint32_t* pixels, int count, std::uint8_t* out);
    bool (*unpremultiplyToRgb)(const std::uint32_t* pixels, int count, std::uint8_t* out);
    bool (*isOpaque)(const std::uint32_t* pixels, int count);
};

// Every width the processor runs, narrowest first.
std::vector<Kernels> kernels();

}
