#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRectF>

#include <optional>

// Kernels that measure or rewrite an image by the content of its pixels. Images are
// Format_ARGB32_Premultiplied.
namespace RasterKernels {

// The bounding rectangle of the pixels with alpha above 0 inside the target, in image pixels
// with rows from the top. The target is scanned from the truncated minimum edges to one before
// the truncated maximum edges; nothing for an empty range or when no pixel is visible.
std::optional<QRect> opaqueBounds(const QImage& image, const QRectF& target);

// Moves the block of pixels by a whole-pixel offset: the block is cleared, then its old
// pixels are drawn over the image at the new place (source-over); what leaves the image is lost.
void moveBlock(QImage& image, const QRect& block, QPoint offset);

struct ColorRemoval {
    double red = 0; // the colour made transparent, 0 to 255 per component
    double green = 0;
    double blue = 0;
    double tolerance = 0; // 0 to 20: new alpha = tolerance × distance
    double threshold = 0; // 0 to 255: a new alpha at or below it makes the pixel transparent
};

// The image with the colour removed: pixels whose new alpha (tolerance × distance of their
// straight colour from the target, on the 0 to 255 scale) is at or below the threshold become
// transparent; pixels more opaque than their new alpha are un-blended from the target colour
// at that alpha; the others are kept. Nothing when no pixel was written.
std::optional<QImage> colorRemoved(const QImage& source, const ColorRemoval& removal);

}
