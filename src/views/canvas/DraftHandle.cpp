/*
 * Turns a left-button press on a small painted mark into drag callbacks. A press records its
 * global position, moves beyond the threshold report travel through onChanged, and both release
 * and hiding finish in endPress.
 */
#include "views/canvas/DraftHandle.h"

#include "views/widgets/HoverTooltip.h"

#include <QHideEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

DraftHandle::DraftHandle(Look look, QSizeF markSize, double hitMargin, double minimumDistance, QWidget* parent)
    : QWidget(parent)
    , look_(look)
    , markSize_(markSize)
    , hitMargin_(hitMargin)
    , minimumDistance_(minimumDistance)
{
    setAttribute(Qt::WA_NoSystemBackground);
    // Rounded up so the hit area is never smaller than asked; paintEvent centres the mark in the
    // rounded size.
    resize(int(std::ceil(markSize.width() + 2 * hitMargin)), int(std::ceil(markSize.height() + 2 * hitMargin)));
}

void DraftHandle::centreOn(QPointF point)
{
    move(int(std::lround(point.x() - width() / 2.0)), int(std::lround(point.y() - height() / 2.0)));
}

void DraftHandle::setTooltip(const QString& title, const QString& description)
{
    title_ = title;
    description_ = description;
    setAccessibleName(title);
    setAccessibleDescription(description);
    // The first call installs the tooltip; later ones only replace its texts.
    if (HoverTooltip* tooltip = HoverTooltip::of(this))
        tooltip->setTexts(title, description);
    else
        HoverTooltip::install(this, title, description, HoverTooltipPlacement::below);
}

void DraftHandle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF mark(QPointF((width() - markSize_.width()) / 2, (height() - markSize_.height()) / 2), markSize_);
    const QColor accent = palette().color(QPalette::Highlight);
    if (look_ == Look::square) {
        painter.setPen(QPen(accent, 1));
        painter.setBrush(Qt::white);
        // Insetting by half the pen width keeps the one-unit border inside the mark.
        painter.drawRect(mark.adjusted(0.5, 0.5, -0.5, -0.5));
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(accent);
        painter.drawRoundedRect(mark, 2, 2);
    }
}

void DraftHandle::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        // Ignored, so other buttons pass on to the parent widget.
        event->ignore();
        return;
    }
    pressed_ = true;
    dragging_ = false;
    pressGlobal_ = event->globalPosition();
    event->accept();
}

void DraftHandle::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressed_)
        return;
    const QPointF translation = event->globalPosition() - pressGlobal_;
    // The threshold counts only until the drag starts: with a minimum of 3, a move of (2, 2) is
    // 2.83 and waits, (3, 1) is 3.16 and starts. Moving back towards the press is still reported.
    if (!dragging_ && std::hypot(translation.x(), translation.y()) < minimumDistance_)
        return;
    dragging_ = true;
    if (onChanged)
        onChanged(translation, event->modifiers());
}

void DraftHandle::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && pressed_)
        endPress();
}

void DraftHandle::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A spontaneous hide comes from the window system, such as minimising, and leaves the press
    // held.
    if (!event->spontaneous() && pressed_)
        endPress();
}

void DraftHandle::endPress()
{
    // Both flags are cleared before their callbacks run, so a callback that hides the handle does
    // not end the press again through hideEvent.
    pressed_ = false;
    if (dragging_) {
        dragging_ = false;
        if (onEnded)
            onEnded();
    }
    if (onReleased)
        onReleased();
}
