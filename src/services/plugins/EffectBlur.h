#pragma once

#include <cstdint>

// A fast Gaussian-like blur for the plugin effects: three box blurs across and three down,
// whose widths are chosen so the result matches a Gaussian of the given standard deviation
// closely. Running sums make the cost independent of the radius. Pixels beyond the image
// repeat the nearest edge pixel, so a flat image stays exactly flat and borders do not
// darken or fade.
namespace EffectBlur {

// Blurs an interleaved 8-bit buffer (channels 1 or 4, every channel alike) from src into dst,
// whose rows are packed (width × channels bytes). src may be dst. Strides are in bytes.
// Throws std::bad_alloc when its working memory is not there.
void gaussian(const std::uint8_t* src, int srcStride, std::uint8_t* dst, int width, int height, int channels,
              double sigma);

}
