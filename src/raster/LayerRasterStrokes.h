#pragma once

#include "models/PaintProject.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include <optional>
#include <vector>

// Strokes of the painting tools: brush lines, hardness strokes (pencil, line, eraser),
// gradients, rectangle fills, the shape tool's eight shapes and the two legacy outlines.
namespace LayerRasterService {

// Draws the stroke on a canvas-size image the way its tool paints; the image keeps it.
// The caller decides what is on the image beforehand and encodes it afterwards.
void drawStroke(const PaintStroke& stroke, QImage& image, double canvasWidth, double canvasHeight);

namespace detail {

// The stroke drawn with an open painter (canvas coordinates).
void drawStrokeContent(const PaintStroke& stroke, QPainter& painter, double canvasWidth, double canvasHeight);

// The pencil, line and eraser stroke: hard, or soft-edged by its hardness, in the colour and
// with the painter's current compositing mode.
void drawHardnessStroke(const PaintStroke& stroke, QPainter& painter, const QColor& color);

// A hardness (0...100) is hard when absent, not a number, or at least 99.5.
bool isHardStroke(std::optional<double> hardness);

// One pass of a soft stroke: the polyline stroked at this width in the colour at this alpha.
struct SoftStrokePass {
    double width = 0;
    double alpha = 0;
    friend bool operator==(const SoftStrokePass&, const SoftStrokePass&) = default;
};
// The passes of a soft stroke, widest first, for line width w, hardness 0...100 and the
// colour's alpha. Each is drawn over the previous ones, so a pixel ends with the coverage of
// the narrowest pass that reaches it, falling off smoothly towards the outer edge.
std::vector<SoftStrokePass> softStrokePasses(double lineWidth, double hardness, double colorAlpha);

// Draws soft-stroke passes through the painter as round-capped, round-joined lines (a disc
// each when the stroke never leaves its first point). Any painter state works; this is the
// reference that the direct drawing below must match.
void drawSoftStrokePasses(QPainter& painter, const std::vector<CanvasPoint>& points,
                          const std::vector<SoftStrokePass>& passes, const QColor& color);

// The same passes drawn in one sweep straight into the painter's bitmap: each pixel's
// distance from the line decides how many passes reach it, and the passes' combined alpha
// 1 − Π(1 − αᵢ·coverageᵢ) is blended once (exactly what drawing the passes in turn gives,
// since they share one colour). Several times faster for wide strokes. Returns false, having
// drawn nothing, unless the painter draws untransformed and unclipped at full opacity into a
// premultiplied QImage with source-over or destination-out.
bool drawSoftStrokeDirect(QPainter& painter, const std::vector<CanvasPoint>& points,
                          const std::vector<SoftStrokePass>& passes, const QColor& color);

// The outline of the shape in the rectangle (canvas coordinates, y down: the top edge is
// rect.top()).
QPainterPath shapePath(CanvasShape shape, const QRectF& rect);

// A path through the points in order, closed back to the first; empty for no points.
QPainterPath closedPath(const std::vector<QPointF>& points);

}
}
