#pragma once

#include "models/PaintProject.h"
#include "models/pixels/MaskOutlineTracing.h"
#include "views/canvas/SelectionDottedLine.h"

#include <QColor>
#include <QLineF>
#include <QRectF>
#include <QRegion>

#include <vector>

class PixelCache;

// The selection as drawn over the canvas: the outline of its rectangle, or of its mask's
// opaque pixels stretched over the rectangle, and eight square handles. Coordinates are the
// overlay's own: points, canvas pixel (0, 0) at the origin, y down. Draws only; a mask's outline
// is traced once and kept by the pixel cache given.
namespace SelectionOverlay {

inline constexpr double handleSize = 8;
// Edges further than this outside the visible rectangle are left out.
inline constexpr double cullMargin = 48;
inline constexpr double segmentMargin = 5.4;

// One edge of an outline, in overlay space.
using SelectionScreenSegment = QLineF;

// The selection's rectangle in overlay space.
QRectF screenRect(const PixelSelection& selection, double zoom);

// The outline of a rectangle: its four edges (top, right, bottom, left) that come near the
// visible area.
std::vector<SelectionScreenSegment> selectionRectOutline(const QRectF& rect, const QRectF& visibleRect);
// The outline of a mask: its boundary runs stretched over the rectangle, those that come near
// the visible area.
std::vector<SelectionScreenSegment> selectionMaskOutline(const SelectionMaskOutlinePlan& plan, const QRectF& rect,
                                                         const QRectF& visibleRect);
// The outline for the selection: of its mask when it has one, else of its rectangle.
std::vector<SelectionScreenSegment> outlineSegments(const PixelSelection& selection, PixelCache& pixels, double zoom,
                                                    const QRectF& visibleRect);

// The outline as the ants march along it: each loop of the boundary one continuous subpath, so
// the dashes run on around its corners. A stretch far outside the visible area is left out and
// the loop goes on as a new subpath after it.
QPainterPath outlinePath(const PixelSelection& selection, PixelCache& pixels, double zoom, const QRectF& visibleRect);

void paint(QPainter& painter, const PixelSelection& selection, PixelCache& pixels, double zoom, const QRectF& visibleRect,
           double phase, const QColor& accent);

// The handles' boxes with their border, in overlay space.
QRegion handlesRegion(const PixelSelection& selection, double zoom);

// What changes from one animation frame to the next: thin strips along the visible outline.
// A long outline is covered by its bounding box instead of many strips.
QRegion animatedRegion(const PixelSelection& selection, PixelCache& pixels, double zoom, const QRectF& visibleRect);

}
