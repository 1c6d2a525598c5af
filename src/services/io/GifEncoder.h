#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

// Writes one image as a single-frame GIF89a through giflib, its colours reduced by
// ColorQuantizer (pixels below half alpha become the transparent index).
namespace GifEncoder {

// The GIF bytes; nothing for a null image, a side past GIF's 65535 pixels or an encoder error.
std::optional<QByteArray> encode(const QImage& image);

}
