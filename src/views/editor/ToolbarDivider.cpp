/*
 * Draws a faint one-pixel upright line with its spacing built into the widget's size.
 */
#include "views/editor/ToolbarDivider.h"

#include <QPainter>

ToolbarDivider::ToolbarDivider(QWidget* parent)
    : QWidget(parent)
{
    // 2 * 5 + 1 = 11 pixels wide, with the line at x = 5.
    setFixedSize(2 * sidePadding + 1, lineHeight);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ToolbarDivider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor line = palette().color(QPalette::WindowText);
    line.setAlphaF(0.18f);
    painter.fillRect(QRect(sidePadding, 0, 1, height()), line);
}
