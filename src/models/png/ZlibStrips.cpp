#include "models/png/ZlibStrips.h"

#include <zlib.h>

namespace ZlibStrips {

std::size_t bound(std::size_t size)
{
    // zlib's conservative bound for settings other than its defaults (fixed-code blocks of
    // incompressible bytes), with room for the sync flush's empty stored block.
    return size + size / 8 + size / 256 + size / 512 + 64;
}

std::optional<std::size_t> deflate(const std::uint8_t* data, std::size_t size, bool last, const Settings& settings,
                                   std::uint8_t* out, std::size_t capacity)
{
    z_stream z{};
    if (deflateInit2(&z, settings.level, Z_DEFLATED, -15, settings.memLevel, settings.strategy) != Z_OK)
        return std::nullopt;
    // Level 9's lazy, nice and good lengths, with fewer places looked at.
    if (settings.level == 9 && settings.maxChain > 0 && deflateTune(&z, 32, 258, 258, settings.maxChain) != Z_OK) {
        deflateEnd(&z);
        return std::nullopt;
    }
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = uInt(size);
    z.next_out = out;
    z.avail_out = uInt(capacity);
    const int status = ::deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    // All input taken and, for a sync flush, room left over: zlib wrote the whole flush.
    const bool done = last ? status == Z_STREAM_END : (status == Z_OK && z.avail_in == 0 && z.avail_out > 0);
    const std::size_t written = capacity - z.avail_out;
    deflateEnd(&z);
    if (!done)
        return std::nullopt;
    return written;
}

}
