/*
 * Draws a ring of spokes whose shading moves on by one every 90 ms, so a full turn takes 8 × 90 =
 * 720 ms. Show and hide events start and stop the timer; each tick advances step_ and requests a
 * repaint, and paintEvent derives the shades from step_ alone.
 */
#include "views/widgets/ActivitySpinner.h"

#include <QPainter>

namespace {
constexpr int spokeCount = 8;
}

ActivitySpinner::ActivitySpinner(QWidget* parent, int side)
    : QWidget(parent)
{
    setFixedSize(side, side);
    timer_.setInterval(90);
    connect(&timer_, &QTimer::timeout, this, [this] {
        step_ = (step_ + 1) % spokeCount;
        update();
    });
}

void ActivitySpinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    timer_.start();
}

void ActivitySpinner::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    timer_.stop();
}

void ActivitySpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height());
    painter.translate(width() / 2.0, height() / 2.0);
    QColor colour = palette().color(QPalette::WindowText);
    QPen pen(colour, std::max(1.5, side / 9), Qt::SolidLine, Qt::RoundCap);
    for (int i = 0; i < spokeCount; ++i) {
        // The spoke at the current step is darkest; the ones behind it fade out.
        const int age = (step_ - i + spokeCount) % spokeCount;
        // At step 2, spoke 2 has age 0 and alpha 1.0; spoke 3 has age 7 and alpha 0.2.
        colour.setAlphaF(1.0 - 0.8 * age / (spokeCount - 1));
        pen.setColor(colour);
        painter.setPen(pen);
        painter.drawLine(QPointF(0, -side * 0.22), QPointF(0, -side * 0.45));
        painter.rotate(360.0 / spokeCount);
    }
}
