#pragma once

#include <QImage>

// How many times an image's pixels were opened for writing (scanLine, bits, setPixel, fill…)
// since they were made or last copied: QImage counts each such call in the low half of
// cacheKey(). Work spread over threads opens an image once, on the thread that starts it (one
// more when a shared image is copied then); a worker that opens it itself counts once per row,
// racing on the count.
inline quint32 writeOpenings(const QImage& image)
{
    return quint32(image.cacheKey() & 0xffffffffu);
}
