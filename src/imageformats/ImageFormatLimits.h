#pragma once

#include "models/CanvasLimits.h"

#include <QImage>
#include <QImageIOHandler>
#include <QIODevice>
#include <QSize>

#include <cstdint>

// Checks shared by our own image format handlers. A decoder answers these from the file's
// header, before it asks its library to decode a single pixel.
namespace ImageFormatLimits {

// Compressed input past this many bytes is refused outright: no image the program accepts
// needs more than its uncompressed size.
inline constexpr std::int64_t maxEncodedBytes = CanvasLimits::maxPixels * 4;

inline bool acceptsPixelSize(std::int64_t width, std::int64_t height)
{
    return width >= 1 && height >= 1 && width <= CanvasLimits::maxSide && height <= CanvasLimits::maxSide
        && width * height <= CanvasLimits::maxPixels;
}

// A blank image of the size, or a null image when the size is past the program's cap or the
// reader's allocation limit (QImageReader::allocationLimit) or memory runs out.
inline QImage allocate(std::int64_t width, std::int64_t height, QImage::Format format)
{
    QImage image;
    if (!acceptsPixelSize(width, height))
        return image;
    if (!QImageIOHandler::allocateImage(QSize(int(width), int(height)), format, &image))
        return QImage();
    return image;
}

// Bytes left on the device from its current position, or -1 when it is sequential.
inline std::int64_t remainingBytes(const QIODevice* device)
{
    if (!device || device->isSequential())
        return -1;
    return device->size() - device->pos();
}

}
