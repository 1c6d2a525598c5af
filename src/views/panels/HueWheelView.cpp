/*
 * Converts between a colour and a point on a disc, with the angle as hue and the distance from the
 * centre as saturation. A press inside the circle starts a drag, and press and move both end in
 * updateColor, which stores the colour, repaints and emits colorEdited. setColor stores without
 * emitting, so a listener can write the value back without a loop. Painting maps the stored colour
 * back to a marker through markerPosition.
 */
#include "views/panels/HueWheelView.h"

#include "support/ColorHSB.h"

#include <QConicalGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>

HueWheelView::HueWheelView(QWidget* parent)
    : QWidget(parent)
{
    setMinimumSize(16, 16);
}

void HueWheelView::setColor(const ColorValue& color)
{
    if (color == color_)
        return;
    color_ = color;
    update();
}

QPointF HueWheelView::wheelCenter() const { return QRectF(rect()).center(); }

double HueWheelView::wheelRadius() const { return std::min(width(), height()) / 2.0; }

// The inverse of updateColor. Hue 0.25 and saturation 0.5 on a wheel of radius 60 give a quarter
// turn and a distance of 30, so the marker sits 30 below the centre.
QPointF HueWheelView::markerPosition(QPointF center, double radius) const
{
    const ColorHSB hsb = ColorHSB::orZero(color_);
    const double angle = 2 * std::numbers::pi * hsb.hue;
    const double distance = radius * hsb.saturation;
    return {center.x() + std::cos(angle) * distance, center.y() + std::sin(angle) * distance};
}

void HueWheelView::updateColor(QPointF point, QPointF center, double radius)
{
    const double dx = point.x() - center.x();
    const double dy = point.y() - center.y();
    double angle = std::atan2(dy, dx);
    // atan2 returns -pi to pi, and hue needs 0 to 1. A point straight above the centre gives
    // -pi/2, which becomes 3pi/2 and hue 0.75.
    if (angle < 0)
        angle += 2 * std::numbers::pi;
    const double hue = angle / (2 * std::numbers::pi);
    // A wheel without size has only its centre: no saturation.
    const double saturation = radius > 0 ? std::min(std::hypot(dx, dy), radius) / radius : 0.0;
    // std::clamp would let a NaN through, so that case is caught first and becomes opaque.
    const double alpha = std::isnan(color_.alpha) ? 1.0 : std::clamp(color_.alpha, 0.0, 1.0);
    color_ = ColorHSB::color(hue, saturation, 1, alpha);
    update();
    emit colorEdited(color_);
}

void HueWheelView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF center = wheelCenter();
    const double radius = wheelRadius();
    const QRectF circle(center.x() - radius, center.y() - radius, 2 * radius, 2 * radius);

    // The hues at their own angles, clockwise from the right. Qt's conical gradient runs
    // counter-clockwise on screen, so the stops are laid out from the far end.
    QConicalGradient hues(center, 0);
    const QColor stops[] = {Qt::red, Qt::yellow, Qt::green, Qt::cyan, Qt::blue, Qt::magenta, Qt::red};
    // Red stands at both ends to close the circle. Yellow, index 1, lands at 1 - 1/6 = 5/6, which
    // is 300 degrees counter-clockwise and so 60 clockwise.
    for (int index = 0; index < 7; ++index)
        hues.setColorAt(1.0 - index / 6.0, stops[index]);
    painter.setPen(Qt::NoPen);
    painter.setBrush(hues);
    painter.drawEllipse(circle);

    // White fading to clear shows the saturation falling towards the centre, so it has to be
    // painted over the hues.
    QRadialGradient whiteCentre(center, radius);
    whiteCentre.setColorAt(0, QColor(255, 255, 255, 255));
    whiteCentre.setColorAt(1, QColor(255, 255, 255, 0));
    painter.setBrush(whiteCentre);
    painter.drawEllipse(circle);

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));

    QColor ring = palette().color(QPalette::WindowText);
    ring.setAlphaF(0.72f);
    painter.setPen(QPen(ring, 2));
    painter.setBrush(color_.toQColor());
    painter.drawEllipse(markerPosition(center, radius), 4, 4);
}

void HueWheelView::mousePressEvent(QMouseEvent* event)
{
    const QPointF point = event->position();
    const QPointF center = wheelCenter();
    const double radius = wheelRadius();
    // Only the circle takes clicks; the corners of the square area are not the wheel.
    if (event->button() != Qt::LeftButton || std::hypot(point.x() - center.x(), point.y() - center.y()) > radius) {
        event->ignore();
        return;
    }
    dragging_ = true;
    updateColor(point, center, radius);
}

void HueWheelView::mouseMoveEvent(QMouseEvent* event)
{
    // The held button is checked as well, so a stale dragging_ cannot change the colour on a plain
    // hover.
    if (!dragging_ || !(event->buttons() & Qt::LeftButton)) {
        event->ignore();
        return;
    }
    updateColor(event->position(), wheelCenter(), wheelRadius());
}

void HueWheelView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!dragging_) {
        event->ignore();
        return;
    }
    // The last move has set the colour already.
    dragging_ = false;
}
