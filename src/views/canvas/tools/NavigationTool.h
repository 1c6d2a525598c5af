#pragma once

#include "views/canvas/tools/CanvasTool.h"

#include <optional>

class CanvasToolContext;

// The Zoom and Pan tools: a Zoom click steps the zoom in (out with Alt) around the clicked
// pixel; a Pan drag scrolls the view with the pointer.
class NavigationTool : public CanvasTool {
public:
    explicit NavigationTool(CanvasToolContext& context);

    void press(const CanvasToolEvent& event) override;
    void move(const CanvasToolEvent& event) override;
    void release(const CanvasToolEvent& event) override;

private:
    void panCanvas(QPointF translation);
    // A Zoom click at a point of the interactive view.
    void zoomWithTool(QPointF local, Qt::KeyboardModifiers modifiers);

    CanvasToolContext& context_;
    // The tool the drag began with.
    PaintTool tool_ = PaintTool::zoom;
    // Where the view was scrolled when the pan began.
    std::optional<QPointF> panStartOrigin_;
};
