/*
 * Draws a fixed-size icon button whose symbol and highlight can be replaced while it is shown.
 * Both setters store the value and schedule a repaint, and paintEvent looks the icon up by its
 * current name. Clicks use the inherited signal and leave the highlight as it is.
 */
#include "views/editor/ToolbarIconButton.h"

#include "views/widgets/HoverTooltip.h"
#include "views/widgets/SymbolIcons.h"
#include "views/editor/ToolbarButtonLook.h"

#include <QPainter>

#include <utility>

ToolbarIconButton::ToolbarIconButton(QString title, QString systemImage, QString helpDescription, QWidget* parent)
    : QAbstractButton(parent)
    , title_(std::move(title))
    , systemImage_(std::move(systemImage))
    , helpDescription_(std::move(helpDescription))
{
    setFixedSize(buttonWidth, buttonHeight);
    // The bar never takes the keyboard focus: Cut and Copy must reach the text field being edited.
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(title_);
    setAccessibleDescription(helpDescription_);
    HoverTooltip::install(this, title_, helpDescription_, HoverTooltipPlacement::below);
}

void ToolbarIconButton::setSystemImage(const QString& systemImage)
{
    // An unchanged name returns early, so repeated refreshes with the same state cause no repaint.
    if (systemImage_ == systemImage)
        return;
    systemImage_ = systemImage;
    update();
}

void ToolbarIconButton::setActive(bool active)
{
    if (isActive_ == active)
        return;
    isActive_ = active;
    update();
}

QSize ToolbarIconButton::sizeHint() const { return {buttonWidth, buttonHeight}; }

void ToolbarIconButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Comes first because it fills the area under the symbol and sets the clip.
    ToolbarButtonLook::paintBackground(painter, rect(), palette(), isActive_, 0.18, isDown());
    const QIcon symbol = SymbolIcons::icon(systemImage_);
    const QRect iconRect((width() - symbolSize) / 2, (height() - symbolSize) / 2, symbolSize, symbolSize);
    // The icon's Disabled mode shows that the button is off limits; the background does not depend
    // on enablement.
    symbol.paint(&painter, iconRect, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
}
