#pragma once

#include <cstddef>
#include <cstdint>

// Deflate (RFC 1951) of bytes as literals only, under one Huffman code made for them: what
// zlib's Z_HUFFMAN_ONLY strategy makes, in a fraction of its time, for data where matching
// would find nothing anyway (the filtered rows of a noisy photograph). The bytes go into one
// block with a dynamic code; the output ends on a byte boundary, either closing the stream
// (last) or followed by an empty stored block, as zlib's Z_SYNC_FLUSH leaves it, so that more
// deflate data can follow.
namespace DeflateLiterals {

// The most bytes write() can make from size bytes of input.
std::size_t bound(std::size_t size);

// Writes the blocks to out, which holds at least bound(size) bytes; answers the bytes written.
std::size_t write(const std::uint8_t* data, std::size_t size, bool last, std::uint8_t* out);

}
