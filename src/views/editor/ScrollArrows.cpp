/*
 * Turns clicks on two flat arrow buttons into one signal that carries a direction. Nothing is
 * moved here: the owner does the scrolling and then reports through setMovable which ways are
 * still open.
 */
#include "views/editor/ScrollArrows.h"

#include "views/widgets/SymbolIcons.h"

#include <QHBoxLayout>
#include <QToolButton>

ScrollArrows::ScrollArrows(int buttonHeight, QWidget* parent)
    : QWidget(parent)
{
    auto* arrows = new QHBoxLayout(this);
    arrows->setContentsMargins(0, 0, 0, 0);
    arrows->setSpacing(0);
    const auto arrow = [this, arrows, buttonHeight](const char* symbol, const QString& name, int direction) {
        auto* button = new QToolButton(this);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setIcon(SymbolIcons::icon(QString::fromLatin1(symbol)));
        button->setIconSize(QSize(14, 14));
        button->setFixedSize(buttonWidth, buttonHeight);
        button->setToolTip(name);
        button->setAccessibleName(name);
        // While the button is held, clicked is emitted repeatedly, so each repeat requests another
        // step.
        button->setAutoRepeat(true);
        connect(button, &QToolButton::clicked, this, [this, direction] { emit scrollRequested(direction); });
        arrows->addWidget(button, 0, Qt::AlignVCenter);
        return button;
    };
    back_ = arrow("chevron.left", QStringLiteral("Scroll Back"), -1);
    forward_ = arrow("chevron.right", QStringLiteral("Scroll Forward"), 1);
}

void ScrollArrows::setMovable(bool back, bool forward)
{
    // Both states are set in one call, so at the row's start, for example, (false, true) leaves
    // only the forward arrow usable.
    back_->setEnabled(back);
    forward_->setEnabled(forward);
}
