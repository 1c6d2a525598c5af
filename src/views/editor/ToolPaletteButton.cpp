/*
 * Draws one palette cell for a tool fixed at construction. Its owner sets the selected flag; a
 * click goes out through the inherited clicked signal and does not change the flag.
 */
#include "views/editor/ToolPaletteButton.h"

#include "views/widgets/HoverTooltip.h"
#include "views/widgets/SymbolIcons.h"

#include <QPainter>
#include <QPainterPath>

ToolPaletteButton::ToolPaletteButton(PaintTool tool, QWidget* parent)
    : QAbstractButton(parent)
    , tool_(tool)
{
    setFixedSize(cellSize, cellSize);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(title(tool));
    HoverTooltip::install(this, title(tool), helpDescription(tool), HoverTooltipPlacement::trailing);
}

void ToolPaletteButton::setSelectedTool(bool selected)
{
    // Repaints only on a real change, so an owner can update every cell after each tool switch at
    // little cost.
    if (selected_ == selected)
        return;
    selected_ = selected;
    update();
}

QSize ToolPaletteButton::sizeHint() const { return {cellSize, cellSize}; }

void ToolPaletteButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 5, 5);
    QColor background;
    QColor foreground;
    if (selected_) {
        background = palette().color(QPalette::Highlight);
        foreground = Qt::white;
    } else {
        background = palette().color(QPalette::WindowText);
        background.setAlphaF(0.08f);
        // Read from the palette again because `background` is now nearly transparent, while the
        // symbol has to stay opaque.
        foreground = palette().color(QPalette::WindowText);
    }
    painter.fillPath(shape, background);
    // Read from the tool each time it is drawn, as the palette keeps no copy.
    const QIcon symbol = SymbolIcons::icon(symbolName(tool_), foreground);
    // In the 28-pixel cell this leaves (28 - 16) / 2 = 6 pixels around the symbol.
    const int side = 16;
    const QRect iconRect((width() - side) / 2, (height() - side) / 2, side, side);
    symbol.paint(&painter, iconRect);
}
