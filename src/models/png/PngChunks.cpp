/*
 * Serialises one PNG chunk at the end of a byte array: length and type go out as a single
 * eight-byte head, then the data if there is any, then the checksum.
 */
#include "models/png/PngChunks.h"

#include <zlib.h>

namespace PngChunks {

void putBigEndian(std::uint8_t* out, std::uint32_t v)
{
    out[0] = std::uint8_t(v >> 24);
    out[1] = std::uint8_t(v >> 16);
    out[2] = std::uint8_t(v >> 8);
    out[3] = std::uint8_t(v);
}

void append(QByteArray& out, const char* type, const std::uint8_t* data, std::uint32_t length)
{
    std::uint8_t head[8];
    putBigEndian(head, length);
    for (int i = 0; i < 4; ++i)
        head[4 + i] = std::uint8_t(type[i]);
    out.append(reinterpret_cast<const char*>(head), 8);
    if (length)
        out.append(reinterpret_cast<const char*>(data), qsizetype(length));
    // zlib's crc32 carries on from the value it is given, so type and data need not lie together
    // in memory.
    uLong crc = crc32(0, head + 4, 4);
    if (length) // crc32 answers its initial value for a null buffer
        crc = crc32(crc, data, length);
    std::uint8_t tail[4];
    putBigEndian(tail, std::uint32_t(crc));
    out.append(reinterpret_cast<const char*>(tail), 4);
}

}
