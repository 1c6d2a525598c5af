/*
 * Lets the user set a rotation angle and a zoom percentage, each through a slider or a number
 * field that share one value in result_. An edit in either control writes result_, and
 * showResult() then copies it back to all four controls, with showing_ set so that the sliders'
 * own change signals are ignored meanwhile. OK commits the fields and hands result_ to the apply
 * callback; Cancel calls its own callback and passes no values.
 */
#include "views/dialogs/RotateZoomDialogView.h"

#include "views/dialogs/DialogChrome.h"
#include "views/widgets/DialogNumberField.h"
#include "views/dialogs/ModalDialogRunner.h"
#include "views/widgets/ViewText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

RotateZoomDialogView::RotateZoomDialogView(std::function<void(RotateZoomDialogResult)> apply,
                                           std::function<void()> cancel, QWidget* parent)
    : QWidget(parent)
    , applyCallback_(std::move(apply))
    , cancelCallback_(std::move(cancel))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(18);
    column->addLayout(DialogChrome::headerRow(this, QStringLiteral("rotate.3d"), QStringLiteral("Rotate / Zoom")));
    column->addWidget(sliderRow(QStringLiteral("Angle"), -180, 180, QStringLiteral("deg"), angleSlider_, angleField_,
                                &RotateZoomDialogResult::angleDegrees));
    column->addWidget(sliderRow(QStringLiteral("Zoom"), 1, 400, QStringLiteral("%"), zoomSlider_, zoomField_,
                                &RotateZoomDialogResult::zoomPercentage));
    column->addStretch(1);
    const DialogChrome::ButtonRow buttons = DialogChrome::buttonRow(this, QStringLiteral("OK"), 104);
    ok_ = buttons.confirm;
    cancel_ = buttons.cancel;
    column->addLayout(buttons.layout);

    connect(ok_, &QPushButton::clicked, this, &RotateZoomDialogView::confirm);
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (cancelCallback_)
            cancelCallback_();
    });
    // Needs both rows built, since it sets all four controls.
    showResult();
}

// Builds one labelled row and wires it to one member of result_. The slider and field go back
// through the reference parameters, so the class members passed in are set here; the handlers copy
// the member pointer, which lets both rows share this code.
QWidget* RotateZoomDialogView::sliderRow(const QString& title, int minimum, int maximum, const QString& suffix,
                                         QSlider*& slider, DialogNumberField*& field,
                                         double RotateZoomDialogResult::*value)
{
    auto* rowWidget = new QWidget(this);
    auto* row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    QLabel* titleLabel = ViewText::plainLabel(title, rowWidget, 13);
    titleLabel->setFixedWidth(52);
    row->addWidget(titleLabel);
    slider = new QSlider(Qt::Horizontal, rowWidget);
    // The range is set before the signal is connected: going to 1..400 moves a new slider from 0
    // to 1, and a connected handler would then overwrite the starting 100 % and call showResult()
    // while zoomField_ is still null.
    slider->setRange(minimum, maximum);
    slider->setSingleStep(1);
    slider->setPageStep(10);
    row->addWidget(slider, 1);
    DialogNumberField::Style style;
    style.fieldWidth = 68;
    field = new DialogNumberField(style, rowWidget);
    row->addWidget(field);
    QLabel* suffixLabel = ViewText::plainLabel(suffix, rowWidget, 13);
    suffixLabel->setForegroundRole(QPalette::PlaceholderText);
    suffixLabel->setFixedWidth(32);
    row->addWidget(suffixLabel);

    // Both write the one value; the slider moves in whole steps, the field takes any number.
    connect(slider, &QSlider::valueChanged, this, [this, value](int position) {
        // Without this, typing 12.5 would set the knob to 13, and that signal would replace the
        // typed 12.5 by 13.
        if (showing_)
            return;
        result_.*value = position;
        showResult();
    });
    connect(field, &DialogNumberField::valueEdited, this, [this, value](double typed) {
        result_.*value = typed;
        showResult();
    });
    return rowWidget;
}

void RotateZoomDialogView::showResult()
{
    // A value past a slider's end shows the knob at that end without changing the value.
    showing_ = true;
    const auto position = [](double value, const QSlider* slider) {
        // std::clamp passes NaN through and std::lround has no defined result for it, so the knob
        // rests at the minimum.
        if (std::isnan(value))
            return slider->minimum();
        // Clamping first keeps the rounded number within int: a zoom of 500 gives 400, and 99.6
        // gives 100.
        return int(std::lround(std::clamp(value, double(slider->minimum()), double(slider->maximum()))));
    };
    angleSlider_->setValue(position(result_.angleDegrees, angleSlider_));
    zoomSlider_->setValue(position(result_.zoomPercentage, zoomSlider_));
    angleField_->setValue(result_.angleDegrees);
    zoomField_->setValue(result_.zoomPercentage);
    showing_ = false;
}

void RotateZoomDialogView::confirm()
{
    // Done before result_ is read, so that a number still being typed can count.
    angleField_->commitPendingEdit();
    zoomField_->commitPendingEdit();
    if (applyCallback_)
        applyCallback_(result_);
}

std::optional<RotateZoomDialogResult> RotateZoomDialogView::request()
{
    return ModalDialogRunner::request<RotateZoomDialogResult>(
        QStringLiteral("Rotate / Zoom"), QSize(420, 260),
        [](std::function<void(RotateZoomDialogResult)> finish, std::function<void()> cancel) -> QWidget* {
            return new RotateZoomDialogView(std::move(finish), std::move(cancel));
        });
}
