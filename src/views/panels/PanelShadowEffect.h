#pragma once

#include <QColor>
#include <QGraphicsEffect>
#include <QImage>
#include <QPointF>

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
    // Whether a widget inside the panel (the effect's parent) shows an effect of its own.
    bool hasEffectWithin() const;

    double blurRadius_;
    QPointF offset_;
    QColor colour_;
    QImage shadow_;
    QSize shadowSize_;
    double shadowScale_ = 0;
};
