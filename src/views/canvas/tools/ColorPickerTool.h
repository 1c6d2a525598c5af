#pragma once

#include "views/canvas/tools/CanvasTool.h"

class CanvasToolContext;

// The Color Picker: every point of a drag takes the selected layer's colour there as the
// primary colour.
class ColorPickerTool : public CanvasTool {
public:
    explicit ColorPickerTool(CanvasToolContext& context);

    void press(const CanvasToolEvent& event) override { pickColor(event); }
    void move(const CanvasToolEvent& event) override { pickColor(event); }
    void release(const CanvasToolEvent& event) override { pickColor(event); }

private:
    void pickColor(const CanvasToolEvent& event);

    CanvasToolContext& context_;
};
