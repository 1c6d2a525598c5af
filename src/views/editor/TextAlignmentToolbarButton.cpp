/*
 * Draws one alignment button and reports a click together with the button's alignment. The click
 * leaves the highlight alone; that changes only through showSelection, so an owner can pass the
 * same selection to several buttons and only the matching ones light up. Symbol, title and help
 * text come from static lookups that need no button.
 */
#include "views/editor/TextAlignmentToolbarButton.h"

#include "views/widgets/HoverTooltip.h"
#include "views/widgets/SymbolIcons.h"
#include "views/editor/ToolbarButtonLook.h"

#include <QPainter>

TextAlignmentToolbarButton::TextAlignmentToolbarButton(CanvasTextAlignment alignment, QWidget* parent)
    : QAbstractButton(parent)
    , alignment_(alignment)
{
    setFixedSize(side, side);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(title(alignment_));
    setAccessibleDescription(helpDescription(alignment_));
    HoverTooltip::install(this, title(alignment_), helpDescription(alignment_), HoverTooltipPlacement::below);
    // Emitted without looking at `isSelected_`, so a listener must accept the alignment it already
    // has.
    connect(this, &QAbstractButton::clicked, this, [this] { emit chosen(alignment_); });
}

QString TextAlignmentToolbarButton::symbolName(CanvasTextAlignment alignment)
{
    switch (alignment) {
    case CanvasTextAlignment::left:
        return QStringLiteral("text.alignleft");
    case CanvasTextAlignment::center:
        return QStringLiteral("text.aligncenter");
    case CanvasTextAlignment::right:
        return QStringLiteral("text.alignright");
    }
    // With no default label, compilers can warn when an enumerator lacks a case. A value outside
    // the listed ones ends here and gives an empty name.
    return {};
}

QString TextAlignmentToolbarButton::title(CanvasTextAlignment alignment)
{
    switch (alignment) {
    case CanvasTextAlignment::left:
        return QStringLiteral("Align Left");
    case CanvasTextAlignment::center:
        return QStringLiteral("Align Center");
    case CanvasTextAlignment::right:
        return QStringLiteral("Align Right");
    }
    return {};
}

QString TextAlignmentToolbarButton::helpDescription(CanvasTextAlignment alignment)
{
    switch (alignment) {
    case CanvasTextAlignment::left:
        return QStringLiteral("Aligns text from the left anchor.");
    case CanvasTextAlignment::center:
        return QStringLiteral("Aligns text from the center anchor.");
    case CanvasTextAlignment::right:
        return QStringLiteral("Aligns text from the right anchor.");
    }
    return {};
}

void TextAlignmentToolbarButton::showSelection(CanvasTextAlignment selection)
{
    // With center as the selection, a left button gets false and a center button gets true.
    const bool selected = selection == alignment_;
    if (isSelected_ == selected)
        return;
    isSelected_ = selected;
    update();
}

QSize TextAlignmentToolbarButton::sizeHint() const { return {side, side}; }

void TextAlignmentToolbarButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Must run before the symbol is drawn: it lays the fill underneath and leaves the painter
    // clipped to the rounded square.
    ToolbarButtonLook::paintBackground(painter, rect(), palette(), isSelected_, 0.2, isDown());
    const QIcon symbol = isSelected_ ? SymbolIcons::icon(symbolName(alignment_), ToolbarButtonLook::accent(palette()))
                                     : SymbolIcons::icon(symbolName(alignment_));
    // Centres the symbol: (24 - 14) / 2 leaves 5 pixels on each side.
    const QRect iconRect((width() - symbolSize) / 2, (height() - symbolSize) / 2, symbolSize, symbolSize);
    symbol.paint(&painter, iconRect, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
}
