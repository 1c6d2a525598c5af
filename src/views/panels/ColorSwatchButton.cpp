/*
 * Paints a fixed-size square in one colour and leaves clicks to QAbstractButton. The colour is set
 * once, in the constructor, and keyboard focus shows only in the outline.
 */
#include "views/panels/ColorSwatchButton.h"

#include "views/widgets/ViewText.h"

#include <QPainter>

ColorSwatchButton::ColorSwatchButton(const ColorValue& color, QWidget* parent)
    : QAbstractButton(parent)
    , color_(color)
{
    setFixedSize(side, side);
    setFocusPolicy(Qt::TabFocus);
    setToolTip(ViewText::plainToolTip(QStringLiteral("Set primary color")));
    setAccessibleName(QStringLiteral("Set primary color"));
}

void ColorSwatchButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), color_.toQColor());
    painter.setPen(QPen(palette().color(hasFocus() ? QPalette::Highlight : QPalette::Mid), 1));
    painter.setBrush(Qt::NoBrush);
    // A one-pixel pen is centred on its path, so the half-pixel inset keeps the whole line inside
    // the widget.
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}
