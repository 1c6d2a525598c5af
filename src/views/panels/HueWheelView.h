#pragma once

#include "support/ColorValue.h"

#include <QPointF>
#include <QWidget>

// The colour panel's hue and saturation wheel. Hue runs clockwise from the right, saturation
// grows from the white centre to the rim. A click or drag that starts inside the circle sets
// the colour to the hue and saturation under the pointer at full brightness, keeping its
// alpha; a drag goes on acting once the pointer leaves the circle.
class HueWheelView : public QWidget {
    Q_OBJECT

public:
    explicit HueWheelView(QWidget* parent = nullptr);

    const ColorValue& color() const { return color_; }
    // Shows `color` (the marker moves); reports nothing.
    void setColor(const ColorValue& color);

    // Where the marker of the shown colour sits for a wheel of `radius` around `center`
    // (coordinates with y growing downward): the centre for greys and for a colour without hue.
    QPointF markerPosition(QPointF center, double radius) const;
    // Sets the colour from `point` for a wheel of `radius` around `center` and reports it.
    void updateColor(QPointF point, QPointF center, double radius);

    // The wheel's centre and radius in the area it is given.
    QPointF wheelCenter() const;
    double wheelRadius() const;

    QSize sizeHint() const override { return {142, 142}; }

signals:
    // The user set the colour with a click or drag.
    void colorEdited(const ColorValue& color);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ColorValue color_ = ColorValue::black();
    bool dragging_ = false;
};
