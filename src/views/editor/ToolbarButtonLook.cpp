/*
 * Supplies the accent colour and the background shared by the toolbar buttons, which draw their
 * symbol or letter on top.
 */
#include "views/editor/ToolbarButtonLook.h"

#include <QPainter>
#include <QPainterPath>
#include <QPalette>

namespace ToolbarButtonLook {

QColor accent(const QPalette& palette)
{
    // The Active group is named so that the accent does not change when the window loses focus.
    return palette.color(QPalette::Active, QPalette::Highlight);
}

void paintBackground(QPainter& painter, const QRect& rect, const QPalette& palette, bool isActive,
                     double activeOpacity, bool isDown)
{
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect), cornerRadius, cornerRadius);
    painter.setClipPath(shape);
    if (isActive) {
        QColor fill = accent(palette);
        fill.setAlphaF(float(activeOpacity));
        painter.fillPath(shape, fill);
    }
    // Painted over the accent tint, so a pressed active button shows both.
    if (isDown) {
        QColor pressed = palette.color(QPalette::WindowText);
        pressed.setAlphaF(0.12f);
        painter.fillPath(shape, pressed);
    }
}

}
