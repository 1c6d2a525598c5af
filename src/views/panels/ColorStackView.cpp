/*
 * Draws two overlapping colour squares with a round swap button and only reports a click on it.
 * The owner does the swap and passes the new colours back through setColors, which triggers the
 * repaint.
 */
#include "views/panels/ColorStackView.h"

#include "views/widgets/SymbolIcons.h"
#include "views/widgets/ViewText.h"

#include <QPainter>
#include <QToolButton>

ColorStackView::ColorStackView(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(side, side);
    swap_ = new QToolButton(this);
    swap_->setGeometry(QRect(swapButtonOrigin, QSize(swapButtonSide, swapButtonSide)));
    swap_->setIcon(SymbolIcons::icon(QStringLiteral("arrow.triangle.2.circlepath")));
    swap_->setIconSize(QSize(13, 13));
    swap_->setAutoRaise(true);
    // No button chrome: the button is its symbol on the round backing drawn below it.
    swap_->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 0; }"));
    swap_->setFocusPolicy(Qt::TabFocus);
    swap_->setCursor(Qt::PointingHandCursor);
    swap_->setToolTip(ViewText::plainToolTip(QStringLiteral("Swap primary and secondary colors")));
    swap_->setAccessibleName(QStringLiteral("Swap primary and secondary colors"));
    connect(swap_, &QToolButton::clicked, this, &ColorStackView::swapRequested);
}

void ColorStackView::setColors(const ColorValue& primary, const ColorValue& secondary)
{
    // Equal colours need no repaint, so the owner can call this on every store change.
    if (primary == primary_ && secondary == secondary_)
        return;
    primary_ = primary;
    secondary_ = secondary;
    update();
}

void ColorStackView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor outline = palette().color(QPalette::WindowText);
    outline.setAlphaF(0.45f);
    // The 1-pixel outline lies inside each square, so the squares keep their 40 pixels.
    const auto drawSquare = [&](const QRect& square, const ColorValue& colour) {
        painter.fillRect(square, colour.toQColor());
        painter.setPen(QPen(outline, 1));
        painter.setBrush(Qt::NoBrush);
        // The half-pixel inset centres the pen on the border pixels: a 40-pixel square is outlined
        // from 0.5 to 39.5.
        painter.drawRect(QRectF(square).adjusted(0.5, 0.5, -0.5, -0.5));
    };
    // The secondary square goes first so that the primary one covers it where they overlap.
    drawSquare(secondaryRect(), secondary_);
    drawSquare(primaryRect(), primary_);

    // Turned on only now, so the squares keep hard edges and the circle gets a smooth one. The
    // button is a child widget and paints over this backing.
    painter.setRenderHint(QPainter::Antialiasing);
    QColor backing = palette().color(QPalette::Window);
    backing.setAlphaF(0.7f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(backing);
    painter.drawEllipse(QRectF(QRect(swapButtonOrigin, QSize(swapButtonSide, swapButtonSide))));
}
