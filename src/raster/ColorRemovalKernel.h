#pragma once

#include <QImage>

#include <optional>

namespace RasterKernels {

struct ColorRemoval {
    double red = 0; // the colour made transparent, 0 to 255 per component
    double green = 0;
    double blue = 0;
    double tolerance = 0; // 0 to 20: new alpha = tolerance × distance
    double threshold = 0; // 0 to 255: a new alpha at or below it makes the pixel transparent
};

// The image (Format_ARGB32_Premultiplied) with the colour removed: pixels whose new alpha
// (tolerance × distance of their straight colour from the target, on the 0 to 255 scale) is at
// or below the threshold become transparent; pixels more opaque than their new alpha are
// un-blended from the target colour at that alpha; the others are kept. Nothing when no pixel
// was written.
std::optional<QImage> colorRemoved(const QImage& source, const ColorRemoval& removal);

// As colorRemoved into a result image reused as RasterKernels::prepareResult says; false when
// no pixel was written.
bool removeColorInto(const QImage& source, QImage& result, const ColorRemoval& removal);

}
