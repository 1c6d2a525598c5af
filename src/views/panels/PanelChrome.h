#pragma once

#include <QColor>

class QPainter;
class QPainterPath;
class QRect;
class QWidget;

// The look the floating panels of the workspace share: a rounded rectangle of radius 8 in the
// window colour, slightly translucent, with a soft shadow below it.
namespace PanelChrome {

constexpr double cornerRadius = 8;

// Gives the panel its shadow: black at 16 %, 10 points of blur, 4 points down.
void addShadow(QWidget& panel);

// Fills the panel's rounded rectangle; with `outlined` also strokes it in the separator colour.
void paintBackground(QPainter& painter, const QWidget& panel, bool outlined);
// Only the outline, for panels that paint something between the fill and the outline.
void paintOutline(QPainter& painter, const QWidget& panel);
// The panel's rounded rectangle, for clipping what is painted inside it.
QPainterPath shape(const QWidget& panel);

// `colour` at `opacity` (0 ... 1) of its own alpha.
QColor withOpacity(QColor colour, double opacity);

// The accent colour of the palette (the selection highlight).
QColor accent(const QWidget& widget);
// The secondary text colour (captions, faded rows).
QColor secondary(const QWidget& widget);
// The colour of separators and thin outlines.
QColor separator(const QWidget& widget);

}
