/*
 * Paints a square choice button in layers: fill, outline, pressed shade, focus ring, then the
 * symbol. Colours are read from the palette at each paint, and being current is a flag the owner
 * sets, since a click does not change it here.
 */
#include "views/widgets/SymbolTileButton.h"

#include "views/widgets/SymbolIcons.h"
#include "views/widgets/ViewText.h"

#include <QPainter>
#include <QPainterPath>

SymbolTileButton::SymbolTileButton(const QString& symbolName, const QString& helpTitle, QWidget* parent)
    : QAbstractButton(parent)
    , symbolName_(symbolName)
{
    setFixedSize(36, 36);
    setToolTip(ViewText::plainToolTip(helpTitle));
    setAccessibleName(helpTitle);
    setCursor(Qt::PointingHandCursor);
    // Reached with Tab but not focused by a click, so clicking does not bring up the focus ring.
    setFocusPolicy(Qt::TabFocus);
}

void SymbolTileButton::setCurrent(bool current)
{
    if (current_ == current)
        return;
    current_ = current;
    update();
}

void SymbolTileButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colours = palette();
    const QColor accent = colours.color(QPalette::Highlight);
    QColor fill = current_ ? accent : colours.color(QPalette::WindowText);
    fill.setAlphaF(current_ ? 0.2f : 0.06f);
    QColor outline = current_ ? accent : colours.color(QPalette::PlaceholderText);
    if (!current_)
        outline.setAlphaF(0.25f);

    // The half-pixel inset puts the one-pixel outline on pixel centres, from 0.5 to 35.5, so it
    // stays sharp and inside the widget.
    const QRectF square = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(square, 4, 4);
    painter.fillPath(shape, fill);
    painter.setPen(QPen(outline, 1));
    painter.drawPath(shape);
    if (isDown()) {
        QColor pressed = colours.color(QPalette::WindowText);
        pressed.setAlphaF(0.08f);
        painter.fillPath(shape, pressed);
    }
    if (hasFocus()) {
        painter.setPen(QPen(accent, 2));
        painter.drawRoundedRect(square.adjusted(1, 1, -1, -1), 3, 3);
    }

    const QIcon symbol = SymbolIcons::icon(symbolName_);
    const QRect iconRect(QPoint(0, 0), QSize(20, 20));
    // Integer centres are 17 for the button and 9 for the icon, so the symbol starts at 8 and
    // leaves 8 pixels on each side.
    symbol.paint(&painter, QRect(rect().center() - iconRect.center(), iconRect.size()), Qt::AlignCenter,
                 isEnabled() ? QIcon::Normal : QIcon::Disabled);
}
