#pragma once

#include "models/PaintProject.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

// The zoom range the canvas offers, whichever way the zoom is changed.
namespace CanvasZoomRange {
constexpr double minimum = 0.1;
constexpr double maximum = 64;
}

// Where the canvas lies in the scrolled workspace and how points convert to canvas pixels.
//
// Three spaces: canvas pixels (origin top left, y down, fractional); interactive-view
// coordinates (the canvas scaled by the zoom with a gutter on every side, so canvas pixel
// (x, y) lies at (gutter + x·z, gutter + y·z)); workspace coordinates (the whole scrolled
// content, where the interactive view sits at the two paddings).
struct CanvasGeometry {
    double canvasWidth = 0;
    double canvasHeight = 0;
    // The selection (or floating pixels, or whole canvas) that may reach past the canvas
    // and so widens the interactive view to the right and down.
    std::optional<QRectF> currentSelection;
    QSizeF viewportSize;
    double canvasPadding = 520;
    double gutter = 18;

    // The rectangle that stands for the project's selection, if any.
    static std::optional<QRectF> currentSelectionOf(const PaintProject& project);
    static CanvasGeometry of(const PaintProject& project, QSizeF viewportSize);

    double interactiveViewWidth(double zoom) const;
    double interactiveViewHeight(double zoom) const;
    double horizontalCanvasPadding(double zoom) const;
    double verticalCanvasPadding(double zoom) const;
    // Canvas pixel (0, 0) in workspace coordinates.
    QPointF canvasDocumentOrigin(double zoom) const;
    QSizeF documentSize(double zoom) const;

    QPointF unclampedCanvasPointFromWorkspace(QPointF workspace, double zoom) const;
    // From interactive-view coordinates.
    QPointF unclampedCanvasPoint(QPointF local, double zoom) const;
    QPointF clampedCanvasPoint(QPointF local, double zoom) const;
    // Visible workspace rectangle relative to canvas pixel (0, 0), in points, grown by 96.
    QRectF visibleCanvasScreenRect(const QRectF& visibleWorkspace, double zoom) const;
    QRectF visibleCanvasPixelRect(const QRectF& visibleWorkspace, double zoom) const;
    // At most 240 canvas pixels visible along each axis.
    bool shouldDrawPixelGrid(bool showsPixelGrid, double zoom) const;
};
