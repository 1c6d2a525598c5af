#pragma once

#include <cstddef>
#include <cstdint>

// The Adler-32 checksum of a zlib stream, as zlib's adler32() computes it, sixteen bytes at a
// time where the processor has the vector instructions for it. Every strip an image is encoded
// or decoded in is checksummed whole, and zlib's own loop takes a byte at a time.
namespace Adler32 {

// `adler` carried on over `length` bytes at `data` (1 for a fresh checksum).
std::uint32_t update(std::uint32_t adler, const std::uint8_t* data, std::size_t length);

}
