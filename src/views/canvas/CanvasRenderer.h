#pragma once

#include "models/PaintProject.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QUuid>

#include <optional>

class BelowSelectedComposite;
class CopyOnWriteImage;
class LayerCoverage;
class MovedPixels;
class PixelCache;
class QPainter;

// Paints the visible part of the canvas into the scroll area's viewport: checkerboard,
// visible layers with their opacity (hard pixels; below full size, from the level of their
// images that the zoom shows, see shownLevel), the live image in place of its layer,
// floating pixels on their layer, the edge line, the pixel grid and the eraser ring; with
// `Input::coverage`, only the layers that can change what is shown.
// Reads only; never changes the project.
namespace CanvasRenderer {

struct Input {
    const PaintProject* project = nullptr;
    double zoom = 1;
    // Canvas pixel (0, 0) in viewport coordinates.
    QPointF canvasOrigin;
    // Visible canvas pixels (with a margin), as the grid needs them.
    QRectF visiblePixelRect;
    // The live edit's image, shown in place of its layer: its rows taken are the edit's, the
    // others the layer's own.
    const CopyOnWriteImage* liveImage = nullptr;
    QUuid liveLayerID;
    // Selected pixels being moved, drawn in place of their layer (when no live image stands for
    // it): the layer with the hole and the lifted pixels where they are now.
    const MovedPixels* movedPixels = nullptr;
    QUuid movedLayerID;
    bool drawsPixelGrid = false;
    std::optional<QPointF> eraserPoint; // canvas pixels
    double brushSize = 1;
    QColor background;
    QColor foreground;
    // When given, layers that cannot change a pixel of the repaint are not drawn: an empty
    // layer, and everything under a layer at full opacity that is opaque over the whole part of
    // the canvas repainted (the checkerboard too). What is shown is the same either way.
    LayerCoverage* coverage = nullptr;
    // When given, the checkerboard and the layers under the selected one are drawn from a
    // composite of them kept there, made when a repaint covers most of the canvas shown.
    BelowSelectedComposite* composite = nullptr;
    // The viewport's size: a composite is made for all of it.
    QSize viewportSize;
};

// What a repaint drew.
struct Rendered {
    // Layer images drawn (layers, the live image, floating pixels), on screen or into a new
    // composite of the layers under the selected one; and whether the checkerboard was.
    int images = 0;
    bool checkerboard = false;
    // The layers under the selected one came from the composite.
    bool fromComposite = false;
};

// `dirty` is the viewport rectangle to repaint; nothing outside it is touched. The layers are
// decoded through `pixels`.
Rendered render(QPainter& painter, PixelCache& pixels, const Input& input, const QRect& dirty);

// A one-pixel outline of the rectangle in the colour, the pixels an aliased drawRect with a
// one-pixel pen covers where the outline is whole on screen, each pixel blended once. Drawn as
// filled spans: the painter's outline drawing blends a thin line pixel by pixel, and the
// canvas's shadow and border cost milliseconds of every repaint that way.
void drawOutline(QPainter& painter, const QRectF& rect, const QColor& color);

// The canvas's size in whole pixels, as its layers' images have it.
QSize canvasPixelSize(const PaintProject& project);

// The level of its layers' images (ImageReduction) a canvas of `canvas` pixels shows at a zoom of
// so many device pixels a canvas pixel: the smallest at least as large as the canvas on screen,
// 0 at full size and above. Each screen pixel shows the pixel of that level under its centre.
int shownLevel(QSize canvas, double devicePixelsPerCanvasPixel);

// The checkerboard tile colours: white, and the gray tile at 0.28 over white.
QColor checkerGray();

}
