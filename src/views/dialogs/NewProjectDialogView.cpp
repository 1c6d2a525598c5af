/*
 * Asks for the size and resolution of a blank project and hands the answer to a callback. The
 * constructor lays out three number fields and two buttons. Create runs createProject, which
 * commits half-typed text, reads the fields and normalises them through result, while Cancel just
 * invokes its own callback. request builds the view for the modal runner and passes the runner's
 * finish and cancel functions in as those two callbacks.
 */
#include "views/dialogs/NewProjectDialogView.h"

#include "views/dialogs/ModalDialogRunner.h"
#include "views/widgets/DialogNumberField.h"
#include "views/widgets/SymbolIcons.h"
#include "views/widgets/ViewText.h"

#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Rounding comes before the lower bound: 2.5 becomes 3, while 0.4 becomes 0 and is then lifted to
// 1. Negative input ends at 1 too, and positive infinity passes through unchanged.
double wholeAtLeastOne(double value)
{
    if (std::isnan(value))
        return 1;
    return std::max(1.0, std::round(value));
}

}

NewProjectDialogView::NewProjectDialogView(double defaultWidth, double defaultHeight, double defaultResolutionDPI,
                                           std::function<void(NewProjectDialogResult)> create,
                                           std::function<void()> cancel, QWidget* parent)
    : QWidget(parent)
    , createCallback_(std::move(create))
    , cancelCallback_(std::move(cancel))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(14);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    auto* symbol = new QLabel(this);
    symbol->setPixmap(SymbolIcons::icon(QStringLiteral("doc.badge.plus"), QColor(0x0A, 0x84, 0xFF)).pixmap(22, 22));
    header->addWidget(symbol);
    header->addWidget(ViewText::plainLabel(QStringLiteral("New Project"), this, 17, QFont::DemiBold));
    header->addStretch(1);
    column->addLayout(header);

    auto* group = new QGroupBox(QStringLiteral("Canvas size"), this);
    auto* grid = new QGridLayout(group);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    grid->setContentsMargins(10, 8, 10, 8);
    // Builds one caption and field pair and returns the field, which the constructor keeps so that
    // createProject can read it later. The lambda captures group and grid by reference and is
    // called only within this constructor.
    const auto addRow = [&](int row, const QString& label, const QString& suffix, double value) {
        auto* caption = new QLabel(label, group);
        caption->setTextFormat(Qt::PlainText);
        caption->setFixedWidth(86);
        caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(caption, row, 0);
        auto* field = new DialogNumberField(DialogNumberField::Style{.fieldWidth = 120, .hasStepper = true, .suffix = suffix}, group);
        // The default is handed over as it came; this view rounds only in result, once Create is
        // pressed.
        field->setValue(value);
        grid->addWidget(field, row, 1);
        return field;
    };
    width_ = addRow(0, QStringLiteral("Width:"), QStringLiteral("pixels"), defaultWidth);
    height_ = addRow(1, QStringLiteral("Height:"), QStringLiteral("pixels"), defaultHeight);
    resolution_ = addRow(2, QStringLiteral("Resolution:"), QStringLiteral("pixels/inch"), defaultResolutionDPI);
    column->addWidget(group);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    column->addWidget(line);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    create_ = new QPushButton(QStringLiteral("Create"), this);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    for (QPushButton* button : {create_, cancel_}) {
        button->setFixedWidth(110);
        buttons->addWidget(button);
    }
    // In a QDialog an auto-default button takes over the Return key when it gets the focus.
    // Turning that off for Cancel leaves Return with Create.
    create_->setDefault(true);
    create_->setAutoDefault(true);
    cancel_->setAutoDefault(false);
    column->addLayout(buttons);

    connect(create_, &QPushButton::clicked, this, &NewProjectDialogView::createProject);
    connect(cancel_, &QPushButton::clicked, this, [this] {
        // Invoking an empty std::function throws std::bad_function_call, so a view built without a
        // callback ignores the click instead.
        if (cancelCallback_)
            cancelCallback_();
    });
}

NewProjectDialogResult NewProjectDialogView::result(double width, double height, double resolutionDPI)
{
    return NewProjectDialogResult{wholeAtLeastOne(width), wholeAtLeastOne(height), wholeAtLeastOne(resolutionDPI)};
}

void NewProjectDialogView::createProject()
{
    // Commits come before the first value() call, so that a number still being typed is part of
    // the result.
    for (DialogNumberField* field : {width_, height_, resolution_})
        field->commitPendingEdit();
    if (createCallback_)
        createCallback_(result(width_->value(), height_->value(), resolution_->value()));
}

std::optional<NewProjectDialogResult> NewProjectDialogView::request(double defaultWidth, double defaultHeight,
                                                                    double defaultResolutionDPI)
{
    return ModalDialogRunner::request<NewProjectDialogResult>(
        QStringLiteral("New Project"), QSize(420, 310),
        [&](std::function<void(NewProjectDialogResult)> finish, std::function<void()> cancel) -> QWidget* {
            // The lambda refers to request's own parameters, so the runner has to call it before
            // request returns. The view gets no parent here.
            return new NewProjectDialogView(defaultWidth, defaultHeight, defaultResolutionDPI, std::move(finish),
                                            std::move(cancel));
        });
}
