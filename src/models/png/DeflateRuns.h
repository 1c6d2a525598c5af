#pragma once

#include <cstddef>
#include <cstdint>

// Deflate (RFC 1951) with matches at distance one only, what zlib's Z_RLE strategy makes: each
// run of one byte value is the byte and a match of the rest, every other byte a literal, all in
// one block under Huffman codes made for it. Several times faster than zlib on the filtered rows
// of a photograph, where runs are few and coding the literals is nearly all the work; flat
// artwork, all runs, compresses as zlib's Z_RLE does. The output ends on a byte boundary, either
// closing the stream (last) or followed by an empty stored block, as zlib's Z_SYNC_FLUSH leaves
// it, so that more deflate data can follow; no match reaches before the data given.
namespace DeflateRuns {

// The most bytes write() can make from size bytes of input.
std::size_t bound(std::size_t size);

// Writes the blocks to out, which holds at least bound(size) bytes; answers the bytes written.
// The bytes of out past those, within the bound, may be overwritten.
std::size_t write(const std::uint8_t* data, std::size_t size, bool last, std::uint8_t* out);

}
