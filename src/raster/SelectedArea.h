#pragma once

#include "models/PaintProject.h"

#include <QImage>
#include <QRectF>

#include <optional>

class PixelCache;

namespace LayerRasterService {

// What an operation given a selection works on: the work rectangle (the selection's rectangle
// pixel-aligned and clipped to the canvas, the whole canvas without a selection) and the part of
// the selection's mask over it (detail::placedSelectionMask: a selection partly off the canvas
// selects the pixels its outline shows), or the whole layer.
//
// The one place that finds a selection to be the whole layer: its work rectangle covers the canvas
// and every pixel in it is fully selected (no mask, or a mask opaque everywhere). An opened photo
// and Select All leave the whole canvas selected this way; an operation given such a selection
// does what it does with none, which copies, cuts and blends nothing, and gives the same pixels.
class SelectedArea {
public:
    static SelectedArea of(PixelCache& cache, const std::optional<PixelSelection>& selection, double canvasWidth,
                           double canvasHeight);

    // Nothing to do: the work rectangle has no area.
    bool isEmpty() const;
    bool isWholeLayer() const { return wholeLayer_; }
    const QRectF& work() const { return work_; }
    // The mask over the work rectangle, of its size; none without one, when it does not decode
    // (the whole rectangle is selected) and for the whole layer.
    const std::optional<QImage>& mask() const { return mask_; }
    const QImage* maskPointer() const { return mask_ ? &*mask_ : nullptr; }

private:
    QRectF work_;
    std::optional<QImage> mask_;
    bool wholeLayer_ = false;
};

}
