/*
 * Draws a fixed-size icon button from two states: hovering_, kept by the enter and leave events,
 * and the widget's own enabled flag. A change of either asks for a repaint, and paintEvent picks
 * the wash and the ink from them. The title and description serve both the tooltip and the
 * accessible texts.
 */
#include "views/panels/LayerActionButton.h"

#include "views/panels/PanelChrome.h"
#include "views/widgets/SymbolIcons.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

LayerActionButton::LayerActionButton(QString title, QString description, QString symbolName,
                                     HoverTooltipPlacement tooltipPlacement, QWidget* parent)
    : QAbstractButton(parent)
    , title_(std::move(title))
    , description_(std::move(description))
    , symbolName_(std::move(symbolName))
{
    setFixedSize(buttonWidth, buttonHeight);
    setFocusPolicy(Qt::NoFocus);
    // The members are used from here on because the parameters have been moved from.
    setAccessibleName(title_);
    setAccessibleDescription(description_);
    HoverTooltip::install(this, title_, description_, tooltipPlacement);
}

QSize LayerActionButton::sizeHint() const { return {buttonWidth, buttonHeight}; }

void LayerActionButton::enterEvent(QEnterEvent* event)
{
    hovering_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void LayerActionButton::leaveEvent(QEvent* event)
{
    hovering_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void LayerActionButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange)
        update();
    QAbstractButton::changeEvent(event);
}

void LayerActionButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 5, 5);
    const bool enabled = isEnabled();
    // hovering_ can stay true while the button is disabled under the pointer, so both are tested;
    // enabling it again brings the wash back without a new enter event.
    if (hovering_ && enabled)
        painter.fillPath(shape, PanelChrome::withOpacity(PanelChrome::accent(*this), 0.12));
    const QColor ink = enabled ? PanelChrome::accent(*this) : PanelChrome::withOpacity(PanelChrome::secondary(*this), 0.45);
    const int side = 15;
    SymbolIcons::icon(symbolName_, ink).paint(&painter, QRect((width() - side) / 2, (height() - side) / 2, side, side));
}
