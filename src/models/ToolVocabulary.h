#pragma once

#include "models/EnumSupport.h"

// The editor's tools and the options of the shape, text and selection tools: the single
// source of every stored name, title, symbol name, help text and behaviour flag.

enum class PaintTool {
    rectangleSelect,
    lassoSelect,
    ellipseSelect,
    magicWand,
    moveSelectedPixels,
    moveSelection,
    zoom,
    pan,
    paintBucket,
    gradient,
    paintbrush,
    eraser,
    pencil,
    colorPicker,
    cloneStamp,
    recolor,
    text,
    lineCurve,
    shapes,
    rectangle, // legacy, not offered
    ellipse,   // legacy, not offered
};

QString rawValue(PaintTool tool);
QString title(PaintTool tool);
QString symbolName(PaintTool tool);
QString helpDescription(PaintTool tool);
bool drawsContinuousStroke(PaintTool tool);
bool drawsFromEndpoints(PaintTool tool);
bool constrainsEndpointAspectRatio(PaintTool tool);
bool snapsEndpointAngle(PaintTool tool);
bool createsSelectionRegion(PaintTool tool);
bool usesSelectionGesture(PaintTool tool);
bool usesHardnessControl(PaintTool tool);
// Every tool in declaration order, the legacy ones included (enumAllCases gives the 19 of the palette).
const std::vector<PaintTool>& allDeclaredPaintTools();
template <> std::optional<PaintTool> enumFromRawValue<PaintTool>(const QString& raw);
template <> const std::vector<PaintTool>& enumAllCases<PaintTool>();

enum class CanvasShape {
    rectangle,
    roundedRectangle,
    ellipse,
    diamond,
    trapezoid,
    parallelogram,
    triangle,
    rightTriangle,
};

QString rawValue(CanvasShape shape);
template <> std::optional<CanvasShape> enumFromRawValue<CanvasShape>(const QString& raw);
template <> const std::vector<CanvasShape>& enumAllCases<CanvasShape>();

enum class ShapeDrawingMode {
    fill,
    outline,
    fillAndOutline,
};

QString rawValue(ShapeDrawingMode mode);
bool includesFill(ShapeDrawingMode mode);
bool includesOutline(ShapeDrawingMode mode);
template <> std::optional<ShapeDrawingMode> enumFromRawValue<ShapeDrawingMode>(const QString& raw);
template <> const std::vector<ShapeDrawingMode>& enumAllCases<ShapeDrawingMode>();

enum class CanvasTextAlignment {
    left,
    center,
    right,
};

QString rawValue(CanvasTextAlignment alignment);
template <> std::optional<CanvasTextAlignment> enumFromRawValue<CanvasTextAlignment>(const QString& raw);
template <> const std::vector<CanvasTextAlignment>& enumAllCases<CanvasTextAlignment>();

// How a newly drawn selection region combines with the current one. Never stored.
enum class SelectionCombineOperation {
    add,
    subtract,
};
