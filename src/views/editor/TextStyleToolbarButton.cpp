/*
 * Draws a letter as a toggle button whose state belongs to the owner. A click only requests a
 * state, and the look changes once setActive is called.
 */
#include "views/editor/TextStyleToolbarButton.h"

#include "views/widgets/HoverTooltip.h"
#include "views/editor/ToolbarButtonLook.h"

#include <QPainter>

#include <utility>

TextStyleToolbarButton::TextStyleToolbarButton(QString label, QFont letterFont, QString title,
                                               QString helpDescription, QWidget* parent)
    : QAbstractButton(parent)
    , label_(std::move(label))
    , letterFont_(std::move(letterFont))
    , title_(std::move(title))
    , helpDescription_(std::move(helpDescription))
{
    setFixedSize(side, side);
    setFocusPolicy(Qt::NoFocus);
    // The members are read from here on, since the constructor's parameters have been moved from.
    setAccessibleName(title_);
    setAccessibleDescription(helpDescription_);
    HoverTooltip::install(this, title_, helpDescription_, HoverTooltipPlacement::below);
    // While the button is off, a click emits true, and a second click emits true again unless
    // setActive(true) came in between.
    connect(this, &QAbstractButton::clicked, this, [this] { emit toggled(!isActive_); });
}

void TextStyleToolbarButton::setActive(bool active)
{
    if (isActive_ == active)
        return;
    isActive_ = active;
    update();
}

QSize TextStyleToolbarButton::sizeHint() const { return {side, side}; }

void TextStyleToolbarButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    ToolbarButtonLook::paintBackground(painter, rect(), palette(), isActive_, 0.2, isDown());
    QColor ink = isActive_ ? ToolbarButtonLook::accent(palette()) : palette().color(QPalette::WindowText);
    // Checked last so that disabled wins over the accent ink; the active background stays.
    if (!isEnabled())
        ink = palette().color(QPalette::Disabled, QPalette::WindowText);
    painter.setPen(ink);
    painter.setFont(letterFont_);
    painter.drawText(rect(), Qt::AlignCenter, label_);
}
