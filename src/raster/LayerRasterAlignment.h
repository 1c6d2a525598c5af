#pragma once

#include "models/PaintProject.h"
#include "raster/LayerEdit.h"
#include "support/ColorValue.h"

#include <QImage>
#include <QRect>
#include <QRectF>

#include <optional>

class PixelCache;

// Operations that measure or rewrite a layer by the content of its pixels: the bounds of what
// is visible, aligning it, and removing a colour.
namespace LayerRasterService {

// Where aligned content's left edge goes.
enum class AlignHorizontalTarget {
    unchanged, // keeps the content's own x
    left,
    center, // centred on the target, rounded to a whole pixel
    right,
};

// Where aligned content's top edge goes.
enum class AlignVerticalTarget {
    unchanged,
    top,
    middle,
    bottom,
};

// The bounding rectangle of the pixels with alpha above 0 inside the target (bitmap pixels,
// rows from the top); the target is scanned from its truncated minimum edges to one before its
// truncated maximum edges. Nothing when no pixel there is visible.
std::optional<QRect> opaquePixelBounds(const QImage& bitmap, const QRectF& targetRect);

// Moves the visible content inside the target rectangle (pixel-aligned to the canvas) as one
// block to the target's edges or centre, copying and storing only the rows it leaves and lands
// on. Nothing to do when there is nothing to move or the move is under half a pixel on both
// axes; a failure when the layer's PNG does not decode or memory runs out.
EditOutcome alignOpaquePixels(PixelCache& cache, PaintLayer& layer, double canvasWidth, double canvasHeight,
                              const QRectF& targetRect, AlignHorizontalTarget horizontalTarget,
                              AlignVerticalTarget verticalTarget);

// Turns the target colour (its alpha not used) into transparency and un-blends pixels near it.
// The tolerance (0...20) scales the distance into the new alpha; new alphas at or below the
// threshold (0...255) become fully transparent. False, with the layer unchanged, when no pixel
// was written.
bool removeColor(PixelCache& cache, PaintLayer& layer, double canvasWidth, double canvasHeight,
                 const ColorValue& targetColor, double tolerancePercentage, double transparentAlphaThresholdPercentage);

}
