#pragma once

#include <QImage>
#include <QRect>
#include <QTransform>

// Drawing an image, or the part of it a selection takes, through an affine transform without
// QPainter, on several threads, with bytes that never depend on how the rows are shared out.
namespace RasterKernels {

// Draws the source source-over onto the target (Format_ARGB32_Premultiplied),
// the transform taking source pixel coordinates to the target's. Each target pixel takes the
// source pixel its centre lands in (the nearest, clamped into the source along its edges), scaled
// by the exact area of the pixel the transformed source rectangle covers. Only the rows and
// pixels the source lands on are visited. A transform that cannot be inverted draws nothing.
void drawTransformed(QImage& target, const QImage& source, const QTransform& sourceToTarget);

// The same for the source's pixels within `clip` alone (cut to the source), each weighted by the
// mask's alpha as a selection's cut weighs it (the pixel times alpha / 255) before it is drawn:
// the mask has the clip's size and lies over it (none, or one of another size, weighs every pixel
// fully). The transform still takes the source's own pixel coordinates, and the clip is drawn as
// an image of its own would be: the clip's landed rectangle covers the edge pixels, and a centre
// that lands outside it takes the clip's nearest pixel. A clip of the whole source, every pixel
// fully weighted, gives the bytes of drawing the whole source.
void drawTransformed(QImage& target, const QImage& source, const QTransform& sourceToTarget, const QRect& clip,
                     const QImage* mask);

}
