#pragma once

// What the effect-exit test's child works on, the same in the child that makes it and in the test
// that checks what the recovery file kept: a layer large enough that an effect on it takes many
// bands of rows.

#include <QImage>

namespace EffectExit {

inline QImage layerPixels()
{
    QImage pixels(1200, 900, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < pixels.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(pixels.scanLine(y));
        for (int x = 0; x < pixels.width(); ++x)
            row[x] = qRgb((x * 7) & 0xff, (y * 5) & 0xff, ((x ^ y) * 3) & 0xff);
    }
    return pixels;
}

}
