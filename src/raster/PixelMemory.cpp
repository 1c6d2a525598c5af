#include "raster/PixelMemory.h"

#include "support/LargeBuffer.h"

#include <new>

QByteArray PixelMemory::bytes(qsizetype size)
{
    QByteArray buffer = LargeBuffer::uninitialized(size);
    if (buffer.size() != size)
        throw std::bad_alloc();
    return buffer;
}

QImage PixelMemory::image(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        throw std::bad_alloc();
    LargeBuffer::adviseFresh(image.bits(), image.sizeInBytes());
    return image;
}
