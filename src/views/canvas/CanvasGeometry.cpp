/*
 * Works out the layout of the zoomed canvas in its scrolled workspace and converts between the
 * two. Canvas and selection give the interactive view's size, that and the viewport give the
 * padding, and the padding gives the origin and document size. The values are computed anew on
 * each call, so one conversion must use the same zoom throughout.
 */
#include "views/canvas/CanvasGeometry.h"

#include <algorithm>

namespace {
constexpr double visibleMargin = 96;
constexpr double pixelGridLimit = 240;
}

std::optional<QRectF> CanvasGeometry::currentSelectionOf(const PaintProject& project)
{
    // The pixel selection comes first because it carries a position; floating pixels without one
    // are taken to start at the canvas's corner.
    if (project.pixelSelection) {
        const PixelSelection& s = *project.pixelSelection;
        return QRectF(s.x, s.y, s.width, s.height);
    }
    if (project.floatingSelection)
        return QRectF(0, 0, project.floatingSelection->width, project.floatingSelection->height);
    if (project.isCanvasSelected)
        return QRectF(0, 0, project.canvasWidth, project.canvasHeight);
    return std::nullopt;
}

CanvasGeometry CanvasGeometry::of(const PaintProject& project, QSizeF viewportSize)
{
    CanvasGeometry g;
    g.canvasWidth = project.canvasWidth;
    g.canvasHeight = project.canvasHeight;
    g.currentSelection = currentSelectionOf(project);
    g.viewportSize = viewportSize;
    return g;
}

double CanvasGeometry::interactiveViewWidth(double zoom) const
{
    double extent = canvasWidth;
    // Normalized because a selection may have a negative width. One reaching x = 130 on a canvas
    // 100 wide gives 296 at zoom 2: 2 · 130 + 2 · 18.
    if (currentSelection)
        extent = std::max(canvasWidth, currentSelection->normalized().right());
    return zoom * extent + 2 * gutter;
}

double CanvasGeometry::interactiveViewHeight(double zoom) const
{
    double extent = canvasHeight;
    if (currentSelection)
        extent = std::max(canvasHeight, currentSelection->normalized().bottom());
    return zoom * extent + 2 * gutter;
}

double CanvasGeometry::horizontalCanvasPadding(double zoom) const
{
    // Centres a small view and never goes below canvasPadding: a view 296 wide gets 652 in a
    // viewport of 1600, but 520 in one of 1000.
    return std::max(canvasPadding, (viewportSize.width() - interactiveViewWidth(zoom)) / 2);
}

double CanvasGeometry::verticalCanvasPadding(double zoom) const
{
    return std::max(canvasPadding, (viewportSize.height() - interactiveViewHeight(zoom)) / 2);
}

QPointF CanvasGeometry::canvasDocumentOrigin(double zoom) const
{
    return {gutter + horizontalCanvasPadding(zoom), gutter + verticalCanvasPadding(zoom)};
}

QSizeF CanvasGeometry::documentSize(double zoom) const
{
    return {interactiveViewWidth(zoom) + 2 * horizontalCanvasPadding(zoom),
            interactiveViewHeight(zoom) + 2 * verticalCanvasPadding(zoom)};
}

QPointF CanvasGeometry::unclampedCanvasPointFromWorkspace(QPointF p, double zoom) const
{
    return {(p.x() - horizontalCanvasPadding(zoom) - gutter) / zoom, (p.y() - verticalCanvasPadding(zoom) - gutter) / zoom};
}

QPointF CanvasGeometry::unclampedCanvasPoint(QPointF local, double zoom) const
{
    return {(local.x() - gutter) / zoom, (local.y() - gutter) / zoom};
}

QPointF CanvasGeometry::clampedCanvasPoint(QPointF local, double zoom) const
{
    const QPointF p = unclampedCanvasPoint(local, zoom);
    // The far edges are included, so x can equal canvasWidth, one past the last pixel's index.
    return {std::min(std::max(p.x(), 0.0), canvasWidth), std::min(std::max(p.y(), 0.0), canvasHeight)};
}

QRectF CanvasGeometry::visibleCanvasScreenRect(const QRectF& visibleWorkspace, double zoom) const
{
    return visibleWorkspace.translated(-canvasDocumentOrigin(zoom))
        .adjusted(-visibleMargin, -visibleMargin, visibleMargin, visibleMargin);
}

QRectF CanvasGeometry::visibleCanvasPixelRect(const QRectF& visibleWorkspace, double zoom) const
{
    // Written as a negation so that a NaN zoom is turned away too.
    if (!(zoom > 0))
        return {};
    const QRectF r = visibleCanvasScreenRect(visibleWorkspace, zoom);
    // The margin is scaled as well: 96 points are 24 canvas pixels at zoom 4.
    return {r.x() / zoom, r.y() / zoom, r.width() / zoom, r.height() / zoom};
}

bool CanvasGeometry::shouldDrawPixelGrid(bool showsPixelGrid, double zoom) const
{
    // A canvas of at most 240 pixels passes at any positive zoom; a larger one needs, for a
    // viewport 1200 wide, a zoom of 5 or more.
    return showsPixelGrid && zoom > 0 && std::min(viewportSize.width() / zoom, canvasWidth) <= pixelGridLimit
        && std::min(viewportSize.height() / zoom, canvasHeight) <= pixelGridLimit;
}
