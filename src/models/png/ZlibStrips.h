#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

// zlib's deflate of one strip of rows as a piece of a stream that the next strip continues:
// raw deflate data (no zlib header, no trailer) in which no match reaches before the strip,
// ending on a byte boundary after a sync flush, or closing the stream when it is the last.
namespace ZlibStrips {

struct Settings {
    int level = 6;
    int strategy = 0; // Z_DEFAULT_STRATEGY
    int memLevel = 8;
    // With level 9: how many earlier places of a match's first bytes are looked at, at most
    // (zlib's own 4096 when 0). Level 9 otherwise spends most of its time far down the chains
    // of smooth gradients' rows.
    int maxChain = 0;

    friend bool operator==(const Settings&, const Settings&) = default;
};

// Room enough for the deflate of size bytes with any settings, the flush included.
std::size_t bound(std::size_t size);

// Deflates size bytes at data into out, which holds capacity bytes; answers the bytes written,
// or nothing when zlib fails or they do not fit.
std::optional<std::size_t> deflate(const std::uint8_t* data, std::size_t size, bool last, const Settings& settings,
                                   std::uint8_t* out, std::size_t capacity);

}
