#pragma once

#include <QImage>
#include <QTransform>

// Drawing a whole image through an affine transform without QPainter, on several threads, with
// bytes that never depend on how the rows are shared out.
namespace RasterKernels {

// Draws the source source-over onto the target (Format_ARGB32_Premultiplied),
// the transform taking source pixel coordinates to the target's. Each target pixel takes the
// source pixel its centre lands in (the nearest, clamped into the source along its edges), scaled
// by the exact area of the pixel the transformed source rectangle covers. Only the rows and
// pixels the source lands on are visited. A transform that cannot be inverted draws nothing.
void drawTransformed(QImage& target, const QImage& source, const QTransform& sourceToTarget);

}
