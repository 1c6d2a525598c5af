#include "views/canvas/CanvasRenderer.h"

#include "models/png/PngCodec.h"
#include "models/pixels/PixelCache.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <string>

namespace {

PaintLayer layerOf(const QImage& image, double opacity = 1)
{
    PaintLayer layer;
    layer.id = QUuid::createUuid();
    layer.opacity = opacity;
    layer.bitmapPNGData = PngCodec::encode(image);
    return layer;
}

// Two layers of pixels that differ from each neighbour, the upper one half transparent, and
// floating pixels of another size than their rectangle on the lower one.
PaintProject patternProject(int width, int height)
{
    QImage photo(width, height, QImage::Format_ARGB32_Premultiplied);
    QImage paint(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            photo.setPixel(x, y, qRgb((x * 37) % 256, (y * 53) % 256, (x * 11 + y * 7) % 256));
            paint.setPixel(x, y, (x + y) % 3 ? qRgba(0, 0, 0, 0) : qRgba(200, 30, 90, 255));
        }
    }
    QImage floating(7, 5, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            floating.setPixel(x, y, qRgb(x * 30, 255 - y * 40, 128));
    PaintProject p;
    p.canvasWidth = width;
    p.canvasHeight = height;
    p.layers = {layerOf(photo), layerOf(paint, 0.6)};
    p.pixelSelection = PixelSelection{3.4, 30.6, 12.2, 9.5, std::nullopt};
    p.floatingSelection = FloatingPixelSelection{PngCodec::encode(floating).value(), 7, 5, p.layers.front().id};
    return p;
}

CanvasRenderer::Input inputFor(const PaintProject& project, double zoom, QPointF origin)
{
    CanvasRenderer::Input in;
    in.project = &project;
    in.zoom = zoom;
    in.canvasOrigin = origin;
    in.visiblePixelRect = QRectF(-origin / zoom, QSizeF(1000, 1000) / zoom);
    in.drawsPixelGrid = true;
    in.background = QColor(120, 120, 120);
    in.foreground = Qt::black;
    return in;
}

// A viewport's worth of points at a device pixel ratio.
QImage viewportImage(double ratio)
{
    QImage image(QSize(300, 220) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    return image;
}

}

// A repaint of part of the viewport draws there exactly what a repaint of the whole draws: each
// screen pixel takes its canvas pixel, or none, by its own position, whatever else is repainted,
// also where a fractional zoom or a canvas corner between pixels puts an edge inside a pixel, and
// on a screen of two pixels a point.
TEST(CanvasRendererTest, APartialRenderDrawsWhatAFullRenderDrawsThere)
{
    PixelCache pixels;
    const PaintProject project = patternProject(61, 47);
    for (const double ratio : {1.0, 2.0}) {
        for (const double zoom : {0.37, 0.5, 1.0, 2.0, 3.25}) {
            for (const QPointF origin : {QPointF(12, 9), QPointF(12.375, 9.5), QPointF(11.815, 7.25)}) {
                SCOPED_TRACE("ratio " + std::to_string(ratio) + ", zoom " + std::to_string(zoom) + ", origin ("
                             + std::to_string(origin.x()) + ", " + std::to_string(origin.y()) + ")");
                const CanvasRenderer::Input in = inputFor(project, zoom, origin);
                const QPointF corner = origin + QPointF(61, 47) * zoom;
                const QRect dirtyRects[] = {
                    QRect(int(corner.x()) - 17, 20, 30, 60), // across the canvas's right edge
                    QRect(5, int(corner.y()) - 3, 290, 9),   // a strip across the bottom edge
                    QRect(int(corner.x()) - 4, int(corner.y()) - 5, 11, 9), // the corner
                    QRect(33, 31, 1, 1),                     // one point
                    QRect(21, 13, 40, 30),                   // inside
                };
                QImage full = viewportImage(ratio);
                {
                    QPainter painter(&full);
                    CanvasRenderer::render(painter, pixels, in, QRect(0, 0, 300, 220));
                }
                for (const QRect& dirty : dirtyRects) {
                    QImage partial = full.copy();
                    {
                        QPainter painter(&partial);
                        painter.fillRect(dirty, Qt::magenta);
                        CanvasRenderer::render(painter, pixels, in, dirty);
                    }
                    EXPECT_TRUE(partial == full) << "repainting (" << dirty.x() << ", " << dirty.y() << ", "
                                                 << dirty.width() << " x " << dirty.height() << ")";
                }
            }
        }
    }
}

// On a screen of two pixels a point, a canvas at zoom 0.5 shows each of its pixels on a screen
// pixel of its own.
TEST(CanvasRendererTest, EachCanvasPixelHasItsScreenPixelOnADenseScreen)
{
    PixelCache pixels;
    QImage stripes(40, 30, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            stripes.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    PaintProject project;
    project.canvasWidth = 40;
    project.canvasHeight = 30;
    project.layers = {layerOf(stripes)};
    CanvasRenderer::Input in = inputFor(project, 0.5, QPointF(10, 10));
    in.drawsPixelGrid = false;
    QImage image = viewportImage(2);
    {
        QPainter painter(&image);
        CanvasRenderer::render(painter, pixels, in, QRect(0, 0, 300, 220));
    }
    // The canvas covers device pixels (20, 20) to (60, 50); its edge line lies on the outer ones.
    for (int y = 22; y < 48; ++y)
        for (int x = 22; x < 58; ++x)
            ASSERT_EQ(image.pixel(x, y), stripes.pixel(x - 20, y - 20)) << x << ", " << y;
}
