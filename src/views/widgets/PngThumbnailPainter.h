#pragma once

#include "models/png/PngData.h"

#include <QRectF>

class PixelCache;
class QPainter;

namespace PngThumbnailPainter {

// Draws the PNG's image into `target` (in the painter's coordinates) from the pixel cache's
// reduced copies: a copy averaged down once to the target's size in device pixels, not the
// full image on every repaint. Draws nothing for bytes that do not decode.
void draw(PixelCache& pixels, QPainter& painter, const QRectF& target, const PngData& png);

}
