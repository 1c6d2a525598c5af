#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRectF>

#include <optional>

// Kernels that measure or move an image's visible content. Images are
// Format_ARGB32_Premultiplied.
namespace RasterKernels {

// The bounding rectangle of the pixels with alpha above 0 inside the target, in image pixels
// with rows from the top. The target is scanned from the truncated minimum edges to one before
// the truncated maximum edges; nothing for an empty range or when no pixel is visible.
std::optional<QRect> opaqueBounds(const QImage& image, const QRectF& target);

// Moves the block of pixels by a whole-pixel offset: the block is cleared, then its old
// pixels are drawn over the image at the new place (source-over); what leaves the image is lost.
void moveBlock(QImage& image, const QRect& block, QPoint offset);

}
