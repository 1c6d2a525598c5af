#pragma once

#include <QByteArray>
#include <QImage>

// The effects' large working buffers, backed by huge pages where the kernel offers them
// (see LargeBuffer): a 4000 × 3000 layer is 48 MB, and touching that much fresh memory in
// small pages costs more than filtering it. Contents start undefined. Both throw
// std::bad_alloc when the memory is not there.
namespace PixelMemory {

QByteArray bytes(qsizetype size);

// A Format_ARGB32_Premultiplied image of the size.
QImage image(int width, int height);

// A copy of the image that owns its pixels, for an image about to be drawn on. Null when the
// memory is not there (as QImage::copy answers).
QImage copy(const QImage& source);

}
