#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>

#include <functional>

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

// Runs `paint`, which paints only within `area` (in the painter's coordinates), once for each band
// of a few device rows of it (`bandDeviceRows`), clipped to the band: 24 for drawing an image, 8
// for antialiased outlines, which make several spans a row. Qt's raster
// engine hands a fill of more than about a hundred spans to Qt's thread pool and waits for it,
// which costs more than such a fill whenever the pool's threads have to be woken; a band's fills
// stay on this thread. The bands tile the area in whole device rows, so what is painted is the
// same. Without such bands (a rotated painter, a ratio of device pixels that none fits), `paint`
// runs once, unclipped.
void paintInBands(QPainter& painter, const QRect& area, const std::function<void()>& paint, int bandDeviceRows = 24);

// A panel's chrome (its background, its outline and whatever the panel paints with them), kept as
// a picture for the panel's size, ratio of device pixels and palette, and drawn from it in bands
// (paintInBands): painting the rounded shapes at every repaint of a tall panel made Qt's painter
// hand their fills to its thread pool and wait for them.
class KeptChrome {
public:
    // Draws the chrome on `painter`, the panel's own. `paint` paints it, in the panel's coordinates,
    // on a transparent picture, whenever the panel's size, ratio, palette or `layout` (the place
    // of what the chrome follows) changed. Painted straight on `painter` where the painter is
    // rotated or sheared.
    void draw(QPainter& painter, const QWidget& panel, const std::function<void(QPainter&)>& paint, QRect layout = {});

private:
    QImage picture_;
    QSize size_;
    double scale_ = 0;
    qint64 palette_ = 0;
    QRect layout_;
};

// `colour` at `opacity` (0 ... 1) of its own alpha.
QColor withOpacity(QColor colour, double opacity);

// The accent colour of the palette (the selection highlight).
QColor accent(const QWidget& widget);
// The secondary text colour (captions, faded rows).
QColor secondary(const QWidget& widget);
// The colour of separators and thin outlines.
QColor separator(const QWidget& widget);

}
