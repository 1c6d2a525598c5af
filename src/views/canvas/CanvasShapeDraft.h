#pragma once

#include "models/ToolVocabulary.h"
#include "support/ColorValue.h"

#include <QRectF>
#include <QUuid>

// A finished Shapes drag that stays editable until it is committed: a box on one layer with
// its own copy of the shape settings. Never stored with the project.
struct CanvasShapeDraft {
    QUuid id;
    // Canvas pixels, inside the canvas and at least 1 x 1 (clampedShapeDraftRect).
    QRectF rect;
    QUuid layerID;
    CanvasShape shape = CanvasShape::rectangle;
    ShapeDrawingMode drawingMode = ShapeDrawingMode::outline;
    double outlineWidth = 1;
    ColorValue outlineColor;
    ColorValue fillColor;
    // Drawn with the right button: the outline takes the secondary colour and the fill the
    // primary colour, also when restyled.
    bool usesSwappedColors = false;

    friend bool operator==(const CanvasShapeDraft&, const CanvasShapeDraft&) = default;
};

// The shape tool settings watched as one value, so one restyle runs however many change together.
struct ShapeToolConfiguration {
    CanvasShape shape = CanvasShape::rectangle;
    ShapeDrawingMode drawingMode = ShapeDrawingMode::outline;
    double outlineWidth = 1;
    ColorValue primaryColor;
    ColorValue secondaryColor;

    friend bool operator==(const ShapeToolConfiguration&, const ShapeToolConfiguration&) = default;
};

// Keeps a draft box on the canvas: it starts inside, at least one pixel before the right and
// bottom edges, is at least 1 x 1 and does not pass the right or bottom edge. Not rounded.
QRectF clampedShapeDraftRect(const QRectF& rect, double canvasWidth, double canvasHeight);
