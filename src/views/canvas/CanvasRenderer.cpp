#include "views/canvas/CanvasRenderer.h"

#include "models/pixels/PixelCache.h"

#include <QPainter>
#include <QPixmap>

#include <cmath>

namespace CanvasRenderer {
namespace {

constexpr int tileSize = 22;

const QPixmap& checkerTexture()
{
    // Two by two tiles; the tile at the canvas's top-left corner is the gray one.
    static const QPixmap texture = [] {
        QPixmap pixmap(2 * tileSize, 2 * tileSize);
        pixmap.fill(Qt::white);
        QPainter p(&pixmap);
        p.fillRect(0, 0, tileSize, tileSize, checkerGray());
        p.fillRect(tileSize, tileSize, tileSize, tileSize, checkerGray());
        return pixmap;
    }();
    return texture;
}

double roundHalfAway(double v) { return std::round(v); }

// The part of the image that covers `visible` (viewport coordinates), whole source pixels.
void drawHardImage(QPainter& painter, const QImage& image, const QRectF& canvasScreen, double zoom,
                   const QRectF& visible, double canvasWidth, double canvasHeight)
{
    const QRectF shown = visible & canvasScreen;
    if (shown.isEmpty() || image.isNull())
        return;
    // Source pixels scale with the image so that a layer of another size still fills the canvas.
    const double sx = image.width() / canvasWidth;
    const double sy = image.height() / canvasHeight;
    const double x0 = std::max(0.0, std::floor((shown.left() - canvasScreen.left()) / zoom));
    const double y0 = std::max(0.0, std::floor((shown.top() - canvasScreen.top()) / zoom));
    const double x1 = std::min(canvasWidth, std::ceil((shown.right() - canvasScreen.left()) / zoom));
    const double y1 = std::min(canvasHeight, std::ceil((shown.bottom() - canvasScreen.top()) / zoom));
    if (x1 <= x0 || y1 <= y0)
        return;
    const QRectF target(canvasScreen.left() + x0 * zoom, canvasScreen.top() + y0 * zoom, (x1 - x0) * zoom,
                        (y1 - y0) * zoom);
    painter.drawImage(target, image, QRectF(x0 * sx, y0 * sy, (x1 - x0) * sx, (y1 - y0) * sy));
}

void drawPixelGrid(QPainter& painter, const Input& in, const QRectF& canvasScreen, const QRectF& visible)
{
    const PaintProject& project = *in.project;
    const double w = project.canvasWidth;
    const double h = project.canvasHeight;
    const QRectF r = in.visiblePixelRect.normalized() & QRectF(0, 0, w, h);
    if (r.isEmpty())
        return;
    const double columnLimit = std::max(1.0, std::floor(w));
    const double rowLimit = std::max(1.0, std::floor(h));
    // Lines run across the canvas; only their visible stretch is handed to the painter.
    const double top = std::max(canvasScreen.top(), visible.top());
    const double bottom = std::min(canvasScreen.bottom(), visible.bottom());
    const double left = std::max(canvasScreen.left(), visible.left());
    const double right = std::min(canvasScreen.right(), visible.right());
    QVector<QLineF> lines;
    for (double x = std::max(0.0, std::floor(r.left())); x <= std::min(columnLimit, std::ceil(r.right())); ++x) {
        const double sx = canvasScreen.left() + x * in.zoom;
        if (sx >= visible.left() - 1 && sx <= visible.right() + 1)
            lines.append(QLineF(sx, top, sx, bottom));
    }
    for (double y = std::max(0.0, std::floor(r.top())); y <= std::min(rowLimit, std::ceil(r.bottom())); ++y) {
        const double sy = canvasScreen.top() + y * in.zoom;
        if (sy >= visible.top() - 1 && sy <= visible.bottom() + 1)
            lines.append(QLineF(left, sy, right, sy));
    }
    QPen pen(QColor::fromRgbF(0, 0, 0, 0.22));
    pen.setWidthF(1);
    pen.setCosmetic(true);
    painter.setPen(pen);
    painter.drawLines(lines);
}

void drawEraserRing(QPainter& painter, const Input& in)
{
    const QPointF center = in.canvasOrigin + *in.eraserPoint * in.zoom;
    const double d = std::max(in.brushSize * in.zoom, 1.0);
    const QRectF circle(center.x() - d / 2, center.y() - d / 2, d, d);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    QPen outer(QColor::fromRgbF(1, 1, 1, 0.92));
    outer.setWidthF(1.5);
    painter.setPen(outer);
    painter.drawEllipse(circle);
    QPen inner(QColor::fromRgbF(0, 0, 0, 0.72));
    inner.setWidthF(1);
    painter.setPen(inner);
    painter.drawEllipse(circle);
}

}

void drawOutline(QPainter& painter, const QRectF& rect, const QColor& color)
{
    const QTransform device = painter.deviceTransform();
    const bool wholePixelShift = device.type() <= QTransform::TxTranslate && device.dx() == std::floor(device.dx())
        && device.dy() == std::floor(device.dy());
    if (!wholePixelShift) {
        // Scaled (a high-density screen): the pen's own outline, as wide as the scale makes it.
        QPen pen(color);
        pen.setWidthF(1);
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.save();
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect);
        painter.restore();
        return;
    }
    // The outline runs through the pixels whose top-left corners the edges pass.
    const int left = int(std::floor(rect.left()));
    const int top = int(std::floor(rect.top()));
    const int right = int(std::floor(rect.right()));
    const int bottom = int(std::floor(rect.bottom()));
    painter.fillRect(QRect(left, top, right - left + 1, 1), color);
    if (bottom > top)
        painter.fillRect(QRect(left, bottom, right - left + 1, 1), color);
    if (bottom - top > 1) {
        painter.fillRect(QRect(left, top + 1, 1, bottom - top - 1), color);
        if (right > left)
            painter.fillRect(QRect(right, top + 1, 1, bottom - top - 1), color);
    }
}

QColor checkerGray()
{
    // The platform's standard gray (50 %) at 0.28 over white.
    const int v = int(std::lround(255 - 0.28 * (255 - 128)));
    return QColor(v, v, v);
}

void render(QPainter& painter, const Input& in, const QRect& dirty)
{
    painter.save();
    painter.setClipRect(dirty);
    painter.fillRect(dirty, in.background);
    if (!in.project || !in.pixels || !(in.zoom > 0)) {
        painter.restore();
        return;
    }
    const PaintProject& project = *in.project;
    const double z = in.zoom;
    const QRectF canvasScreen(in.canvasOrigin, QSizeF(project.canvasWidth * z, project.canvasHeight * z));
    const QRectF visible = QRectF(dirty) & canvasScreen;

    // A faint shadow under the canvas, as outlines only: filling it would cost a full canvas.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    for (int i = 1; i <= 8; ++i)
        drawOutline(painter, canvasScreen.translated(0, 5).adjusted(-i, -i, i, i),
                    QColor::fromRgbF(0, 0, 0, 0.18 * (1 - i / 9.0) / 2));

    if (!visible.isEmpty()) {
        painter.setClipRect(visible, Qt::IntersectClip);
        // Checkerboard: fixed 22-point tiles anchored at the canvas corner, one textured fill.
        QBrush checker(checkerTexture());
        checker.setTransform(QTransform::fromTranslate(in.canvasOrigin.x(), in.canvasOrigin.y()));
        painter.fillRect(visible, checker);

        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        const double w = project.canvasWidth;
        const double h = project.canvasHeight;
        for (const PaintLayer& layer : project.layers) {
            if (!layer.isVisible)
                continue;
            painter.setOpacity(std::clamp(layer.opacity, 0.0, 1.0));
            const bool isLive = in.liveImage && !in.liveLayerID.isNull() && layer.id == in.liveLayerID;
            if (isLive) {
                drawHardImage(painter, *in.liveImage, canvasScreen, z, visible, w, h);
            } else if (layer.bitmapPNGData) {
                if (const std::optional<QImage> image = in.pixels->decode(*layer.bitmapPNGData))
                    drawHardImage(painter, *image, canvasScreen, z, visible, w, h);
            }
            if (!isLive && project.floatingSelection && project.floatingSelection->layerID == layer.id
                && project.pixelSelection) {
                if (const std::optional<QImage> floating = in.pixels->decode(project.floatingSelection->pngData)) {
                    const PixelSelection& s = *project.pixelSelection;
                    const QRectF r = QRectF(s.x, s.y, s.width, s.height).normalized();
                    const QRectF target(roundHalfAway(r.x()), roundHalfAway(r.y()),
                                        std::max(roundHalfAway(r.width()), 1.0),
                                        std::max(roundHalfAway(r.height()), 1.0));
                    painter.drawImage(QRectF(in.canvasOrigin + target.topLeft() * z, target.size() * z), *floating);
                }
            }
        }
        painter.setOpacity(1);

        // The edge line: one canvas pixel centred on the edge, its outer half clipped away.
        QColor edge = in.foreground;
        edge.setAlphaF(0.18);
        QPen edgePen(edge);
        edgePen.setWidthF(z);
        edgePen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(edgePen);
        painter.drawRect(canvasScreen);

        if (in.drawsPixelGrid)
            drawPixelGrid(painter, in, canvasScreen, visible);
        painter.setClipRect(dirty);
    }

    // The canvas border, one point along the edge.
    QColor border = in.foreground;
    border.setAlphaF(0.45);
    drawOutline(painter, canvasScreen, border);

    if (in.eraserPoint)
        drawEraserRing(painter, in);
    painter.restore();
}

}
