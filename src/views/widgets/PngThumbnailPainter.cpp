/*
 * Paints a PNG from a cached copy that matches the target's size on the device.
 */
#include "views/widgets/PngThumbnailPainter.h"

#include "models/pixels/PixelCache.h"

#include <QPainter>

#include <algorithm>

namespace PngThumbnailPainter {

void draw(PixelCache& pixels, QPainter& painter, const QRectF& target, const PngData& png)
{
    const QRectF device = painter.deviceTransform().mapRect(target);
    // A 20 × 20 target under a scale of 2 asks for 40 × 40; a tiny one still asks for one pixel.
    const QSize size(std::max(1, qRound(device.width())), std::max(1, qRound(device.height())));
    const std::optional<QImage> image = pixels.thumbnail(png, size);
    if (!image)
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(target, *image);
    painter.restore();
}

}
