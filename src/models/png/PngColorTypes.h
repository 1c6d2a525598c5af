#pragma once

#include <QImage>

#include <cstdint>
#include <vector>

// The smallest PNG colour type and bit depth that hold an image's pixels without loss, and its
// rows in that layout. Every layout reads back to the same premultiplied words: a palette entry
// or a grey sample is the straight value that premultiplies back to the word, as in RGBA.
namespace PngColorTypes {

enum class Kind { Grey, GreyAlpha, Palette, Rgb, Rgba };

struct Layout {
    Kind kind = Kind::Rgba;
    int bitDepth = 8;
    // Palette only: the premultiplied words in index order, the translucent ones first so that
    // the transparency chunk can stop after the last of them.
    std::vector<std::uint32_t> palette;

    int colorType() const; // as IHDR writes it
    int bitsPerPixel() const;
    // The unit of PNG's filters: bytes per pixel, at least one.
    int filterBytes() const;
    std::size_t rowBytes(int width) const;
    // Entries of the transparency chunk a palette needs: through the last translucent entry.
    int translucentEntries() const;
};

// Looks at every pixel of a Format_ARGB32_Premultiplied image (on several threads):
// - opaque grey whose depth is no deeper than its palette's: Grey at 1, 2, 4 or 8 bits;
// - at most 256 colours: Palette at 1, 2, 4 or 8 bits, with transparency where needed;
// - grey with translucency and more than 256 grey-alpha pairs: GreyAlpha;
// - otherwise Rgb when opaque, Rgba when not.
Layout choose(const QImage& image);

// Writes one row of premultiplied pixels in the layout (packed, most significant bits first, as
// a PNG row holds it, without the filter byte).
class RowWriter {
public:
    explicit RowWriter(const Layout& layout);
    void write(const std::uint32_t* pixels, int width, std::uint8_t* out) const;

private:
    std::uint8_t indexOf(std::uint32_t word) const;

    Layout layout_;
    // Palette words by hash, open addressing; slot value index + 1, 0 empty.
    std::vector<std::uint32_t> keys_;
    std::vector<std::uint16_t> slots_;
};

}
