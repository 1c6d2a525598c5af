#pragma once

#include "models/png/PngData.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// Our encoder writes each strip of rows as one IDAT chunk holding a self-contained piece
// of the zlib stream: no back-reference reaches into an earlier strip, the piece ends on a
// byte boundary between deflate blocks, and the first row of every strip is filtered
// without looking at the row above (None or Sub). A private chunk before the first IDAT
// says so, and gives the rows per strip; with it, strips decode on several threads.
// Any other PNG writer drops the chunk (it is marked unsafe to copy) when it rewrites the
// image data, and a reader that does not know it ignores it.
namespace PngStripLayout {

inline constexpr char chunkType[4] = {'s', 't', 'R', 'P'};
inline constexpr std::uint8_t version = 1;
// Version byte, then the rows per strip as a big-endian 32-bit number.
inline constexpr std::uint32_t chunkLength = 5;

// A chunk, by where it lies in the PNG's pieces.
struct Span {
    qsizetype type = 0; // offset of the chunk's type, which its data follows
    std::uint32_t length = 0;
    std::uint32_t crc = 0;

    qsizetype data() const { return type + 4; }
    qsizetype start() const { return type - 4; } // of the length field
    qsizetype end() const { return type + 8 + qsizetype(length); } // past the CRC
};

// An 8-bit RGB or RGBA PNG laid out as above.
struct Layout {
    int width = 0;
    int height = 0;
    int bpp = 0; // 3: RGB, 4: RGBA
    int rowsPerStrip = 0;
    std::vector<Span> idats; // one per strip

    std::size_t rowBytes() const { return std::size_t(width) * std::size_t(bpp); }
    int rowsOf(int strip) const;
    // The strip's filtered rows, each with its filter byte, as the stream holds them.
    std::size_t rawLength(int strip) const { return (rowBytes() + 1) * std::size_t(rowsOf(strip)); }
};

// A strip's first row must not depend on the strip before it: its filter is None or Sub
// (the first strip's may look up at the zeros PNG puts above the image).
inline bool firstRowFilterAllowed(int strip, std::uint8_t filter) { return strip == 0 || filter <= 1; }

// Walks the chunks; answers nothing unless the PNG is laid out exactly as our encoder writes
// it (unknown ancillary chunks aside), with every chunk but the IDATs checked.
std::optional<Layout> read(const PngData& png);

bool crcMatches(const PngData& png, const Span& chunk);

// Inflates strip index (its CRC checked) into out, which has room for rawLength(index) + 1
// bytes (the spare one shows surplus data as output); false unless the strip holds exactly
// rawLength(index) bytes and ends where our encoder ends a strip: between blocks
// on a byte boundary, the last one closing the stream. The rows' filters are not looked at.
bool inflateStrip(const PngData& png, const Layout& layout, int index, std::uint8_t* out);

// The first bytes of strip index's rows, up to limit, without checking the rest of the strip;
// answers how many were inflated (fewer than limit only when the strip is shorter or damaged).
std::size_t inflateStripStart(const PngData& png, const Layout& layout, int index, std::uint8_t* out, std::size_t limit);

}
