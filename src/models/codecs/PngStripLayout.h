#pragma once

#include <cstdint>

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

}
