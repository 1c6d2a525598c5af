#pragma once

#include "models/ToolVocabulary.h"
#include "support/ColorValue.h"
#include "views/canvas/tools/CanvasTool.h"

#include <QPointF>

#include <optional>
#include <vector>

class CanvasToolContext;
struct CanvasPoint;
struct PaintStroke;

// The painting tools that draw along the pointer (paintbrush, pencil, eraser, clone stamp,
// recolor) and those drawn between the drag's first and current points (gradient, line). A
// drag paints into the canvas's live layer edit and becomes one history step at its end.
class StrokeTool : public CanvasTool {
public:
    explicit StrokeTool(CanvasToolContext& context);

    void press(const CanvasToolEvent& event) override;
    void move(const CanvasToolEvent& event) override;
    void release(const CanvasToolEvent& event) override;
    bool takesSecondaryButton() const override { return true; }
    // The eraser's ring and the gradient's line reach beyond the canvas.
    bool takesWorkspaceDrags(PaintTool tool) const override
    {
        return tool == PaintTool::eraser || tool == PaintTool::gradient;
    }
    void modifiersChanged(Qt::KeyboardModifiers modifiers) override
    {
        refreshEndpointPreviewForModifierChange(modifiers);
    }
    bool interruptDrag(bool keepsWork) override;

    // Where an endpoint tool's drag ends with Shift held: on the nearest 45° direction for the
    // gradient and line, a square for shapes; either way kept on the canvas.
    static QPointF endpointDrawingPoint(PaintTool tool, QPointF start, QPointF current, bool shift,
                                        double canvasWidth, double canvasHeight);
    static double maximumEndpointLength(QPointF start, double ux, double uy, double canvasWidth,
                                        double canvasHeight);

protected:
    // Before each step draws.
    virtual void beforeStep() {}
    // The drag's colours, width and shape settings on a stroke of the chosen tool.
    virtual void style(PaintStroke& stroke) const;
    // The end of the drag: its stroke as one history step.
    virtual void finishRasterDrawing();
    // Drops the drag's live edit and its points.
    virtual void resetRasterDrawing();
    // The drag's edit could not have the memory for its image: the drag ends here, showing and
    // writing nothing, the status line says so, and the drag's further events draw nothing.
    void abandonDrag();
    QPointF endpointDrawingPoint(QPointF start, QPointF current, Qt::KeyboardModifiers modifiers) const;
    void clearDrag();

    CanvasToolContext& context_;
    // The tool the drag began with: it paints, and is recorded, as that tool to its end.
    PaintTool tool_ = PaintTool::paintbrush;
    // An endpoint drag's first point and its latest one, before the Shift constraint.
    std::optional<QPointF> drawingStartPoint_;
    std::optional<QPointF> currentDrawingPoint_;
    // The drag's colour: the primary one, the secondary one for the right button.
    std::optional<ColorValue> activeDrawingColor_;
    // The drag began with the right button (set at each press).
    bool isRightMouseDrawing_ = false;

private:
    void rasterizeDrawing(QPointF p, Qt::KeyboardModifiers modifiers);
    void drawLiveStroke(const std::vector<CanvasPoint>& points);
    void renderEndpointDrawingPreview(Qt::KeyboardModifiers modifiers);
    // Shift pressed or released during an endpoint drag snaps or unsnaps it at once.
    void refreshEndpointPreviewForModifierChange(Qt::KeyboardModifiers modifiers);

    // A continuous stroke's last accepted point.
    std::optional<QPointF> lastRasterPoint_;
    // The drag was abandoned (set at each press).
    bool dragFailed_ = false;
};
