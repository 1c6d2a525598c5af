/*
 * Paints one layer's bitmap into a small fixed frame: white, a checker pattern, the pixels, then
 * an outline on top. setLayer stores the layer and canvas size and schedules a repaint; paintEvent
 * later passes them to the static draw, which takes its whole input as arguments and so works on
 * any painter. imageRect places the canvas in the frame, and gridSize tells how many squares are
 * needed to cover it.
 */
#include "views/panels/LayerThumbnail.h"

#include "views/panels/PanelChrome.h"
#include "views/widgets/PngThumbnailPainter.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Squares of the ink on every other cell, the top-left one inked. Whole squares, also where the
// last ones reach past the image: only the surface clips.
void drawTransparencyGrid(QPainter& painter, const QRectF& image, const QColor& gridInk)
{
    constexpr double square = LayerThumbnail::gridSquare;
    const QSize grid = LayerThumbnail::gridSize(image.size());
    for (int r = 0; r < grid.height(); ++r)
        for (int c = 0; c < grid.width(); ++c)
            if ((r + c) % 2 == 0)
                painter.fillRect(QRectF(image.x() + square * c, image.y() + square * r, square, square), gridInk);
}

}

LayerThumbnail::LayerThumbnail(PixelCache& pixels, QWidget* parent)
    : QWidget(parent)
    , pixels_(pixels)
{
    setFixedSize(frameWidth, frameHeight);
    // Mouse events pass through to the parent widget, so a press on the picture acts like a press
    // beside it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LayerThumbnail::setLayer(const PaintLayer& layer, double canvasWidth, double canvasHeight)
{
    if (layer == layer_ && canvasWidth == canvasWidth_ && canvasHeight == canvasHeight_)
        return;
    layer_ = layer;
    canvasWidth_ = canvasWidth;
    canvasHeight_ = canvasHeight;
    update();
}

QRectF LayerThumbnail::imageRect(QSizeF surface, double canvasWidth, double canvasHeight)
{
    // The floor of 1 keeps the divisions below off zero, also for a paint before the first
    // setLayer, when both sizes are still 0.
    const double cw = std::max(canvasWidth, 1.0);
    const double ch = std::max(canvasHeight, 1.0);
    // The tighter direction decides. A 1920 x 1080 canvas in the 38 x 26 frame gets min(0.0198,
    // 0.0241), so it is 38 wide and 21.375 high, with 2.3125 free above and below.
    const double scale = std::min(surface.width() / cw, surface.height() / ch);
    const double width = cw * scale;
    const double height = ch * scale;
    return {(surface.width() - width) * 0.5, (surface.height() - height) * 0.5, width, height};
}

QSize LayerThumbnail::gridSize(QSizeF image)
{
    // Rounded up so a partial square still counts: an image of 38 x 21.375 needs 7 columns and 4
    // rows.
    return {int(std::ceil(image.width() / gridSquare)), int(std::ceil(image.height() / gridSquare))};
}

void LayerThumbnail::draw(PixelCache& pixels, QPainter& painter, QSizeF surface, const PaintLayer& layer, double canvasWidth,
                          double canvasHeight, const QColor& gridInk, const QColor& outline)
{
    painter.save();
    painter.setClipRect(QRectF(QPointF(0, 0), surface));
    const QRectF image = imageRect(surface, canvasWidth, canvasHeight);
    painter.fillRect(image, Qt::white);
    drawTransparencyGrid(painter, image, gridInk);
    if (layer.bitmapPNGData)
        PngThumbnailPainter::draw(pixels, painter, image, *layer.bitmapPNGData);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(outline, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(image);
    painter.restore();
}

void LayerThumbnail::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor ink = PanelChrome::withOpacity(palette().color(QPalette::WindowText), 0.08);
    draw(pixels_, painter, size(), layer_, canvasWidth_, canvasHeight_, ink, PanelChrome::separator(*this));
}
