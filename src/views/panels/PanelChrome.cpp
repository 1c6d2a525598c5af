/*
 * Draws the common look of the floating panels and derives their colours from the widget's
 * palette. shape supplies the one rounded rectangle that both the fill and the outline use, so
 * their edges agree. KeptChrome paints a panel's chrome once into an image and copies it to the
 * screen through paintInBands, which splits the drawing into strips of whole device rows.
 */
#include "views/panels/PanelChrome.h"

#include "views/panels/PanelShadowEffect.h"

#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace PanelChrome {

void addShadow(QWidget& panel)
{
    // Qt's blur radius spans the whole soft edge, twice what a shadow radius means elsewhere.
    panel.setGraphicsEffect(new PanelShadowEffect(20, QPointF(0, 4), QColor(0, 0, 0, 41), &panel));
}

QPainterPath shape(const QWidget& panel)
{
    QPainterPath path;
    // Moved in by half a unit so that the outline, 1 wide and centred on this path, lies wholly
    // inside the widget instead of being cut at its edge.
    path.addRoundedRect(QRectF(panel.rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    return path;
}

void paintBackground(QPainter& painter, const QWidget& panel, bool outlined)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(shape(panel), withOpacity(panel.palette().color(QPalette::Window), 0.94));
    painter.restore();
    if (outlined)
        paintOutline(painter, panel);
}

void paintOutline(QPainter& painter, const QWidget& panel)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(separator(panel), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape(panel));
    painter.restore();
}

void paintInBands(QPainter& painter, const QRect& area, const std::function<void()>& paint, int bandDeviceRows)
{
    // The engine hands over a fill of a hundred spans or more: an image drawn under a clip of a few
    // rectangles makes a span for each on a row, an antialiased outline several.
    const QTransform toDevice = painter.deviceTransform();
    const double scale = toDevice.m22();
    const auto whole = [](double value) { return std::abs(value - std::round(value)) < 1e-6; };
    int band = 0;
    // Bands need an unrotated painter and an area whose top falls on a whole device row; otherwise
    // a band's edge would cut through a row of pixels.
    if (toDevice.type() <= QTransform::TxScale && scale > 0 && whole(toDevice.dy() + area.top() * scale)) {
        // Takes the tallest band that is a whole number of device rows. For 24 device rows at a
        // scale of 1.5 that is 16, exactly 24; at 1.25 the search starts at 19 and settles on 16,
        // which makes 20.
        for (int rows = int(bandDeviceRows / scale); rows >= 1 && band == 0; --rows) {
            if (whole(rows * scale))
                band = rows;
        }
    }
    if (band == 0 || area.height() <= band) {
        painter.save();
        paint();
        painter.restore();
        return;
    }
    for (int y = area.top(); y <= area.bottom(); y += band) {
        painter.save();
        // The last band is cut to what is left: an area 100 high in bands of 24 ends with one of
        // 4. Intersecting keeps whatever clip the painter already had.
        painter.setClipRect(QRect(area.left(), y, area.width(), std::min(band, area.bottom() + 1 - y)), Qt::IntersectClip);
        paint();
        painter.restore();
    }
}

void KeptChrome::draw(QPainter& painter, const QWidget& panel, const std::function<void(QPainter&)>& paint, QRect layout)
{
    const auto paintStraight = [&] {
        painter.save();
        paint(painter);
        painter.restore();
    };
    const QTransform toDevice = painter.deviceTransform();
    const double scale = toDevice.m22();
    // One positive scale has to serve both directions, because the picture has a single device
    // pixel ratio.
    if (toDevice.type() > QTransform::TxScale || scale <= 0 || toDevice.m11() != scale)
        return paintStraight();
    const QSize size = panel.size();
    const qint64 palette = panel.palette().cacheKey();
    if (picture_.isNull() || size_ != size || scale_ != scale || palette_ != palette || layout_ != layout) {
        picture_ = QImage((QSizeF(size) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
        if (picture_.isNull())
            return paintStraight(); // no memory for the picture: painted as before
        // Lets paint work in panel coordinates while the image holds device pixels: 260 points at
        // a scale of 1.5 are 390 pixels.
        picture_.setDevicePixelRatio(scale);
        picture_.fill(Qt::transparent);
        QPainter onPicture(&picture_);
        paint(onPicture);
        onPicture.end();
        size_ = size;
        scale_ = scale;
        palette_ = palette;
        layout_ = layout;
    }
    paintInBands(painter, QRect(QPoint(0, 0), size), [&] { painter.drawImage(QPoint(0, 0), picture_); });
}

QColor withOpacity(QColor colour, double opacity)
{
    // Multiplies the alpha the colour already has, so a half-transparent colour at 0.18 ends up at
    // 0.09.
    colour.setAlphaF(float(colour.alphaF() * opacity));
    return colour;
}

QColor accent(const QWidget& widget) { return widget.palette().color(QPalette::Highlight); }

QColor secondary(const QWidget& widget) { return withOpacity(widget.palette().color(QPalette::WindowText), 0.55); }

QColor separator(const QWidget& widget) { return withOpacity(widget.palette().color(QPalette::WindowText), 0.18); }

}
