/*
 * Gets large pixel buffers from the support allocators and turns a failed request into
 * std::bad_alloc, except in copy, which reports it as a null image.
 */
#include "raster/PixelMemory.h"

#include "support/LargeBuffer.h"
#include "support/LargeImageAllocation.h"

#include <QColorSpace>

#include <cstring>
#include <new>

QByteArray PixelMemory::bytes(qsizetype size)
{
    QByteArray buffer = LargeBuffer::uninitialized(size);
    // A shortage shows as a buffer of the wrong size, so the size is what has to be checked.
    if (buffer.size() != size)
        throw std::bad_alloc();
    return buffer;
}

QImage PixelMemory::image(int width, int height)
{
    QImage image = LargeImageAllocation::premultipliedImage(width, height);
    if (image.isNull())
        throw std::bad_alloc();
    return image;
}

QImage PixelMemory::copy(const QImage& source)
{
    if (source.format() != QImage::Format_ARGB32_Premultiplied)
        return source.copy();
    QImage image;
    try {
        image = PixelMemory::image(source.width(), source.height());
    } catch (const std::bad_alloc&) {
        return QImage();
    }
    // One block copy is right only when both images pad their rows alike; otherwise just the
    // pixels of each row are copied.
    if (image.bytesPerLine() == source.bytesPerLine()) {
        std::memcpy(image.bits(), source.constBits(), size_t(source.sizeInBytes()));
    } else {
        for (int y = 0; y < source.height(); ++y)
            std::memcpy(image.scanLine(y), source.constScanLine(y), size_t(source.width()) * 4);
    }
    // Copying bytes carries none of the image's metadata, so it is set by hand.
    image.setDotsPerMeterX(source.dotsPerMeterX());
    image.setDotsPerMeterY(source.dotsPerMeterY());
    image.setColorSpace(source.colorSpace());
    for (const QString& key : source.textKeys())
        image.setText(key, source.text(key));
    return image;
}
