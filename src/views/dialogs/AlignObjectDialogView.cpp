/*
 * Lets the user try alignments before settling on one. Every tile comes from makeButton() and
 * leads to choose(), which records the action, marks its tile and calls the preview callback;
 * Apply later hands the recorded action to the apply callback. The widget aligns nothing itself
 * and puts nothing back on Cancel, so the effects of previews belong to the caller. request()
 * wraps the widget in a modal window and turns the callbacks into a return value.
 */
#include "views/dialogs/AlignObjectDialogView.h"

#include "views/dialogs/DialogChrome.h"
#include "views/dialogs/ModalDialogRunner.h"
#include "views/widgets/SymbolTileButton.h"
#include "views/widgets/ViewText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace {

QLabel* heading(const QString& text, QWidget* parent)
{
    return ViewText::plainLabel(text, parent, 15, QFont::DemiBold);
}

}

// Takes ownership of the three callbacks. An empty one is allowed: each is tested before it is
// called, since calling an empty std::function throws.
AlignObjectDialogView::AlignObjectDialogView(std::function<void(AlignObjectAction)> preview,
                                             std::function<void(AlignObjectAction)> apply,
                                             std::function<void()> cancel, QWidget* parent)
    : QWidget(parent)
    , previewCallback_(std::move(preview))
    , applyCallback_(std::move(apply))
    , cancelCallback_(std::move(cancel))
{
    using A = AlignObjectAction;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(14);
    column->addLayout(DialogChrome::headerRow(this, QStringLiteral("square.grid.3x3"), QStringLiteral("Align Object")));

    auto* sides = new QHBoxLayout;
    sides->setSpacing(26);
    auto* horizontal = new QVBoxLayout;
    horizontal->setSpacing(8);
    horizontal->addWidget(heading(QStringLiteral("Horizontal"), this));
    auto* horizontalButtons = new QHBoxLayout;
    horizontalButtons->setSpacing(6);
    for (A action : {A::horizontalLeft, A::horizontalCenter, A::horizontalRight})
        horizontalButtons->addWidget(makeButton(action));
    horizontalButtons->addStretch(1);
    horizontal->addLayout(horizontalButtons);
    // The vertical tiles make their column taller; this stretch keeps the horizontal heading and
    // tiles at the top beside them.
    horizontal->addStretch(1);
    sides->addLayout(horizontal);
    sides->addStretch(1);

    auto* vertical = new QVBoxLayout;
    vertical->setSpacing(8);
    vertical->addWidget(heading(QStringLiteral("Vertical"), this));
    auto* verticalButtons = new QVBoxLayout;
    verticalButtons->setSpacing(6);
    for (A action : {A::verticalTop, A::verticalMiddle, A::verticalBottom})
        verticalButtons->addWidget(makeButton(action), 0, Qt::AlignHCenter);
    vertical->addLayout(verticalButtons);
    sides->addLayout(vertical);
    column->addLayout(sides);

    auto* both = new QVBoxLayout;
    both->setSpacing(8);
    both->addWidget(heading(QStringLiteral("Both"), this));
    // Laid out as on screen: rows run top to bottom and columns left to right, so each tile's
    // place in the grid matches its alignment.
    const A gridActions[3][3] = {
        {A::topLeft, A::topCenter, A::topRight},
        {A::middleLeft, A::center, A::middleRight},
        {A::bottomLeft, A::bottomCenter, A::bottomRight},
    };
    auto* gridRows = new QVBoxLayout;
    gridRows->setSpacing(6);
    for (const auto& rowActions : gridActions) {
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        // Equal stretches on both sides keep the row of three centred at any dialog width.
        row->addStretch(1);
        for (A action : rowActions)
            row->addWidget(makeButton(action));
        row->addStretch(1);
        gridRows->addLayout(row);
    }
    both->addLayout(gridRows);
    column->addLayout(both);
    column->addStretch(1);
    column->addWidget(DialogChrome::divider(this));

    const DialogChrome::ButtonRow buttons = DialogChrome::buttonRow(this, QStringLiteral("Apply"), 104);
    apply_ = buttons.confirm;
    cancel_ = buttons.cancel;
    column->addLayout(buttons.layout);
    // Nothing to apply until an alignment was tried; Return then does nothing either.
    apply_->setEnabled(false);

    connect(apply_, &QPushButton::clicked, this, [this] {
        // Apply passes on the last action chosen and does not close anything itself; that is left
        // to the callback.
        if (selectedAction_ && applyCallback_)
            applyCallback_(*selectedAction_);
    });
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (cancelCallback_)
            cancelCallback_();
    });
}

// Creates a tile and registers it under its action. Each action should get one tile: a second
// would replace the first in the map, and the first would no longer have its mark updated.
SymbolTileButton* AlignObjectDialogView::makeButton(AlignObjectAction action)
{
    auto* button = new SymbolTileButton(symbolName(action), title(action), this);
    // actionButton() looks tiles up with at(), which throws for an action that was never
    // registered here.
    buttons_[action] = button;
    connect(button, &SymbolTileButton::clicked, this, [this, action] { choose(action); });
    return button;
}

void AlignObjectDialogView::choose(AlignObjectAction action)
{
    selectedAction_ = action;
    // Goes through all tiles so that the earlier choice loses its mark as the new one gains it.
    for (const auto& [each, button] : buttons_)
        button->setCurrent(each == action);
    // From here on Apply stays enabled, because a choice can be replaced but not withdrawn.
    apply_->setEnabled(true);
    // Clicking the chosen button again previews it again.
    if (previewCallback_)
        previewCallback_(action);
}

std::optional<AlignObjectAction> AlignObjectDialogView::request(std::function<void(AlignObjectAction)> preview)
{
    // The finish callback serves as the dialog's apply callback, so its argument becomes the
    // result; cancelling yields an empty optional. The preview callback is copied into the dialog,
    // while the other two are moved.
    return ModalDialogRunner::request<AlignObjectAction>(
        QStringLiteral("Align Object"), QSize(390, 440),
        [&](std::function<void(AlignObjectAction)> finish, std::function<void()> cancel) -> QWidget* {
            return new AlignObjectDialogView(preview, std::move(finish), std::move(cancel));
        });
}
