#pragma once

#include <QImage>
#include <QRgb>

#include <cstdint>
#include <optional>
#include <vector>

// Reduces an image to a palette for formats that store indexes (GIF).
//
// Pixels with alpha below one half become one transparent index; the others keep their
// colour and lose their alpha. An image with few enough colours keeps every colour exactly;
// otherwise median cut picks the palette. No dithering: flat areas stay flat and exports stay
// deterministic, which matters more for the drawings and screenshots this editor exports
// than smooth photo gradients (the program offers JPEG, WebP and HEIC for photos), and it
// keeps the LZW stream small.
namespace ColorQuantizer {

struct IndexedImage {
    int width = 0;
    int height = 0;
    std::vector<QRgb> palette;            // opaque colours; the transparent entry is not in it
    std::optional<int> transparentIndex;  // == palette.size() when some pixel is transparent
    std::vector<std::uint8_t> indexes;    // width × height, row by row

    friend bool operator==(const IndexedImage&, const IndexedImage&) = default;
};

// At most 256 entries in all: 256 colours, or 255 and the transparent index.
// A null image gives an empty result (width and height 0).
IndexedImage quantize(const QImage& image);

}
