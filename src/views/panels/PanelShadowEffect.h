#pragma once

#include <QColor>
#include <QGraphicsEffect>
#include <QImage>
#include <QPixmap>
#include <QPointF>
#include <QTransform>

// A soft drop shadow under a floating panel, as QGraphicsDropShadowEffect draws it (the panel's
// coverage blurred, offset and tinted), made once per panel size and screen scale. Qt's effect
// renders the whole panel into a pixmap and blurs it on every repaint, and the panels lie over
// the canvas, so every canvas repaint under them paid for it. Here a repaint draws the kept
// shadow and then the panel as usual, only where it needs repainting (while a widget inside the
// panel shows an effect of its own, from a picture of the panel that Qt keeps until it changes).
class PanelShadowEffect : public QGraphicsEffect {
    Q_OBJECT

public:
    PanelShadowEffect(double blurRadius, QPointF offset, QColor colour, QObject* parent = nullptr);

    QRectF boundingRectFor(const QRectF& rect) const override;

    // The shadow as last made, in device pixels (with their ratio set), for tests.
    const QImage& shadow() const { return shadow_; }

protected:
    void draw(QPainter* painter) override;

private:
    void makeShadow(const QSize& size, double scale);
    void drawPicture(QPainter* painter);

    double blurRadius_;
    QPointF offset_;
    QColor colour_;
    QImage shadow_;
    QSize shadowSize_;
    double shadowScale_ = 0;
    // The panel and its widgets as painted last, in the device pixels of the device it was made
    // for, at `pictureOffset_` there. Qt keeps a second reference to it in QPixmapCache and drops
    // that one as soon as the panel or a widget on it is updated, moved or resized; the picture
    // is made again once it is the only reference left (or for another device or transform).
    QPixmap picture_;
    QPoint pictureOffset_;
    const QPaintDevice* pictureDevice_ = nullptr;
    QSize pictureDeviceSize_;
    double pictureDeviceScale_ = 0;
    QTransform pictureTransform_;
};
