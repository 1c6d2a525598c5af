#pragma once

#include <QColor>
#include <QRgba64>
#include <QtGlobal>

#include <cstdint>

// Byte arithmetic on premultiplied ARGB32 pixels, rounded exactly as QPainter's raster engine
// rounds its composition modes, so a scanline kernel and a QPainter draw give the same bytes.
namespace PixelBlend {

// x × a / 255 for one 8-bit channel, with the raster engine's rounding.
inline uint32_t mulChannel(uint32_t x, uint32_t a)
{
    const uint32_t t = x * a;
    return (t + (t >> 8) + 0x80) >> 8;
}

// Every channel of a premultiplied pixel times a / 255 (destination-in with coverage a).
inline uint32_t mulPixel(uint32_t p, uint32_t a)
{
    uint64_t t = ((uint64_t(p) | (uint64_t(p) << 24)) & 0x00ff00ff00ff00ffULL) * a;
    t = (t + ((t >> 8) & 0x00ff00ff00ff00ffULL) + 0x0080008000800080ULL) >> 8;
    t &= 0x00ff00ff00ff00ffULL;
    return uint32_t(t) | uint32_t(t >> 24);
}

inline uint32_t alphaOf(uint32_t p) { return p >> 24; }

// Source-over of one premultiplied pixel onto another.
inline uint32_t sourceOver(uint32_t src, uint32_t dst)
{
    if (src >= 0xff000000u)
        return src;
    if (src == 0)
        return dst;
    return src + mulPixel(dst, 255 - alphaOf(src));
}

// Destination-out: the destination loses coverage a / 255.
inline uint32_t destinationOut(uint32_t dst, uint32_t a) { return mulPixel(dst, 255 - a); }

// The premultiplied 8-bit pixel a solid QPainter fill of this colour writes.
inline uint32_t premultipliedFill(const QColor& color)
{
    return qPremultiply(color.rgba64()).toArgb32();
}

// Straight (unpremultiplied) 8-bit value of channel v at alpha a, as a colour query reads it:
// table[a * 256 + v]. Built once, 64 KiB.
const uint8_t* straightTable();

inline uint32_t straightChannel(const uint8_t* table, uint32_t alpha, uint32_t v)
{
    return table[(alpha << 8) | v];
}

}
