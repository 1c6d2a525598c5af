#pragma once

#include "models/Result.h"
#include "support/ColorValue.h"
#include "views/canvas/PaintBucketSeed.h"
#include "views/canvas/tools/CanvasTool.h"

#include <optional>

class CanvasToolContext;
struct PaintLayer;

// The Paint Bucket reads the selected layer's own pixels: it fills once per drag, at the drag's
// first point, and can redo its last fill at another match percentage.
class PaintBucketTool : public CanvasTool {
public:
    explicit PaintBucketTool(CanvasToolContext& context);

    void press(const CanvasToolEvent& event) override;
    void move(const CanvasToolEvent& event) override;
    void release(const CanvasToolEvent& event) override;
    bool takesSecondaryButton() const override { return true; }
    bool interruptDrag(bool keepsWork) override;
    void deactivate() override { seed_.reset(); }

    const std::optional<PaintBucketSeed>& seed() const { return seed_; }

private:
    void fillBucket(QPointF p, const PaintLayer& layer);
    void refreshPaintBucketFillForMatchChange();
    // The fill as one history step.
    void finishRasterDrawing();
    void resetRasterDrawing();
    // A fill that could not be made says why on the status line.
    void reportFailure(const Failure& failure);

    CanvasToolContext& context_;
    // The drag's colour: the primary one, the secondary one for the right button.
    std::optional<ColorValue> activeDrawingColor_;
    std::optional<PaintBucketSeed> seed_;
};
