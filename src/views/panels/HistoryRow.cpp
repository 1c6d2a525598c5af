/*
 * Shows one history entry as a flat, clickable row. setEntry copies the entry's data and both
 * flags, and paintEvent draws from those copies: the background follows selected_, the symbol and
 * text colours follow future_. Clicks are left to QAbstractButton.
 */
#include "views/panels/HistoryRow.h"

#include "views/panels/PanelChrome.h"
#include "views/widgets/SymbolIcons.h"
#include "views/widgets/ViewText.h"

#include <QPainter>
#include <QPainterPath>

HistoryRow::HistoryRow(QWidget* parent)
    : QAbstractButton(parent)
{
    setFixedHeight(rowHeight);
    setFocusPolicy(Qt::NoFocus);
    setFont(ViewText::font(font(), 12));
}

void HistoryRow::setEntry(const PaintHistoryEntry& entry, bool isSelected, bool isFuture)
{
    // An update that changes nothing returns before any repaint. A new field that affects drawing
    // must join this comparison, or its changes will not show.
    if (entry.id == entryID_ && entry.title == title_ && entry.symbolName == symbolName_ && isSelected == selected_
        && isFuture == future_)
        return;
    entryID_ = entry.id;
    title_ = entry.title;
    symbolName_ = entry.symbolName;
    selected_ = isSelected;
    future_ = isFuture;
    setAccessibleName(title_);
    setToolTip(ViewText::plainToolTip(title_));
    update();
}

QSize HistoryRow::sizeHint() const { return {200, rowHeight}; }

void HistoryRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    const QColor accent = PanelChrome::accent(*this);
    if (selected_) {
        PanelChrome::paintInBands(
            painter, rect(),
            [&] {
                painter.fillPath(shape, PanelChrome::withOpacity(accent, 0.22));
                painter.setPen(QPen(PanelChrome::withOpacity(accent, 0.70), 1));
                painter.drawPath(shape);
            },
            8);
    }
    const QColor secondary = PanelChrome::secondary(*this);
    const QColor iconInk = future_ ? PanelChrome::withOpacity(secondary, 0.45) : QColor(0, 122, 255);
    const QColor textInk = future_ ? PanelChrome::withOpacity(secondary, 0.55) : palette().color(QPalette::WindowText);

    // Six points in, a 20-point column for the symbol, eight points, then the title.
    const int side = 15;
    const QRect iconColumn(6, 0, 20, height());
    // Centres the symbol with integer division: x = 6 + (20 - 15) / 2 = 8 and, in a 26-pixel row,
    // y = (26 - 15) / 2 = 5.
    SymbolIcons::icon(symbolName_, iconInk)
        .paint(&painter, QRect(iconColumn.x() + (iconColumn.width() - side) / 2, (height() - side) / 2, side, side));
    // QRect::right() is the last column inside, here 25, hence the + 1: the title starts at 25 + 1
    // + 8 = 34, and a 200-pixel row leaves it 200 - 34 - 6 = 160 pixels.
    const QRect textRect(iconColumn.right() + 1 + 8, 0, width() - (iconColumn.right() + 1 + 8) - 6, height());
    painter.setPen(textInk);
    painter.setFont(font());
    const QString shown = fontMetrics().elidedText(title_, Qt::ElideRight, textRect.width());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}
