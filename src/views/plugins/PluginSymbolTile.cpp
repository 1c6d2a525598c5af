/*
 * Draws a plugin's symbol over a rounded background. The constructor fixes the widget's size and
 * stores the other values, and each repaint derives the fill and the glyph from them.
 */
#include "views/plugins/PluginSymbolTile.h"

#include "views/widgets/SymbolIcons.h"

#include <QPainter>
#include <QPainterPath>

PluginSymbolTile::PluginSymbolTile(const QString& symbolName, const QColor& accent, int side, int cornerRadius,
                                   int glyphSize, double backgroundOpacity, QWidget* parent)
    : QWidget(parent)
    , symbolName_(symbolName)
    , accent_(accent)
    , cornerRadius_(cornerRadius)
    , glyphSize_(glyphSize)
    , backgroundOpacity_(backgroundOpacity)
{
    setFixedSize(side, side);
}

QColor PluginSymbolTile::backgroundColour() const
{
    QColor colour = accent_;
    // Replaces the accent's own alpha instead of scaling it; 0 is clear and 1 opaque. The glyph
    // still uses the unfaded accent.
    colour.setAlphaF(float(backgroundOpacity_));
    return colour;
}

void PluginSymbolTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath tile;
    tile.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
    painter.fillPath(tile, backgroundColour());
    const QIcon icon = SymbolIcons::icon(symbolName_, accent_);
    QRect glyph(0, 0, glyphSize_, glyphSize_);
    glyph.moveCenter(rect().center());
    icon.paint(&painter, glyph);
}
