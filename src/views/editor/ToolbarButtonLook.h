#pragma once

#include <QColor>
#include <QRect>

class QPainter;
class QPalette;

// The look the command bar's buttons share: a rounded square, tinted with the accent colour
// while the button is on, faintly shaded while it is held down.
namespace ToolbarButtonLook {

constexpr double cornerRadius = 5;

// Fills the button's rounded square and clips the painter to it.
void paintBackground(QPainter& painter, const QRect& rect, const QPalette& palette, bool isActive,
                     double activeOpacity, bool isDown);

// The accent colour (the palette's highlight).
QColor accent(const QPalette& palette);

}
