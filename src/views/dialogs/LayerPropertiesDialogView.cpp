/*
 * Edits a copy of one layer's values and hands them back through callbacks; the layer itself is
 * not written here. The opacity is kept in per cent while the dialog is open: the constructor
 * multiplies by 100 and confirm divides by 100. A slider move updates opacity_ first and then the
 * label, and confirm reads opacity_ instead of the slider. request connects the view to the modal
 * runner, whose finish and cancel callbacks become the view's apply and cancel.
 */
#include "views/dialogs/LayerPropertiesDialogView.h"

#include "views/dialogs/DialogChrome.h"
#include "views/dialogs/ModalDialogRunner.h"
#include "views/widgets/ViewText.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

QLabel* caption(const QString& text, QWidget* parent)
{
    QLabel* label = ViewText::plainLabel(text, parent, 11);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

}

QString LayerPropertiesDialogView::percentageText(double opacityPercent)
{
    // The store keeps opacities between 0 and 1; anything else still shows a bounded number.
    if (std::isnan(opacityPercent))
        return QStringLiteral("0%");
    // The fraction is cut, not rounded: 55.5 reads "55%" while the slider stands at 56. The clamp
    // keeps infinities and huge values inside the range of qint64, where the cast is defined; NaN
    // would pass through it, so it is handled first.
    const double whole = std::trunc(std::clamp(opacityPercent, -1.0e15, 1.0e15));
    return QString::number(static_cast<qint64>(whole)) + QLatin1Char('%');
}

LayerPropertiesDialogView::LayerPropertiesDialogView(const PaintLayer& layer,
                                                     std::function<void(LayerPropertiesDialogResult)> apply,
                                                     std::function<void()> cancel, QWidget* parent)
    : QWidget(parent)
    , applyCallback_(std::move(apply))
    , cancelCallback_(std::move(cancel))
    , opacity_(layer.opacity * 100)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(16);
    column->addLayout(
        DialogChrome::headerRow(this, QStringLiteral("wand.and.sparkles"), QStringLiteral("Layer Properties")));

    auto* nameColumn = new QVBoxLayout;
    nameColumn->setSpacing(6);
    nameColumn->addWidget(caption(QStringLiteral("Name"), this));
    name_ = new QLineEdit(layer.name, this);
    name_->setPlaceholderText(QStringLiteral("Layer name"));
    nameColumn->addWidget(name_);
    column->addLayout(nameColumn);

    auto* opacityColumn = new QVBoxLayout;
    opacityColumn->setSpacing(6);
    opacityColumn->addWidget(caption(QStringLiteral("Opacity"), this));
    auto* opacityRow = new QHBoxLayout;
    opacityRow->setSpacing(10);
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setRange(0, 100);
    slider_->setSingleStep(1);
    slider_->setPageStep(10);
    {
        // Placing the slider must not count as a move by the user, which would turn an opacity of
        // 55.5 into 56. Signals are blocked here, and the handler is connected only further down.
        const QSignalBlocker blocker(slider_);
        // Infinity and NaN have no usable rounded value, so they place the slider at 0; opacity_
        // keeps what it was given.
        slider_->setValue(std::isfinite(opacity_) ? int(std::lround(std::clamp(opacity_, 0.0, 100.0))) : 0);
    }
    percentage_ = ViewText::plainLabel(percentageText(opacity_), this, 13);
    // A fixed width keeps the slider's length steady as the text goes from "9%" to "100%".
    percentage_->setFixedWidth(44);
    percentage_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    opacityRow->addWidget(slider_, 1);
    opacityRow->addWidget(percentage_);
    opacityColumn->addLayout(opacityRow);
    column->addLayout(opacityColumn);

    visible_ = new QCheckBox(QStringLiteral("Visible"), this);
    visible_->setChecked(layer.isVisible);
    locked_ = new QCheckBox(QStringLiteral("Locked"), this);
    locked_->setChecked(layer.isLocked);
    column->addWidget(visible_);
    column->addWidget(locked_);
    column->addStretch(1);

    const DialogChrome::ButtonRow buttons = DialogChrome::buttonRow(this, QStringLiteral("OK"), 104);
    ok_ = buttons.confirm;
    cancel_ = buttons.cancel;
    column->addLayout(buttons.layout);

    // From the first move on, opacity_ holds whole steps, so moving away from 55.5 and back gives
    // 56.
    connect(slider_, &QSlider::valueChanged, this, [this](int value) {
        opacity_ = value;
        percentage_->setText(percentageText(opacity_));
    });
    connect(ok_, &QPushButton::clicked, this, &LayerPropertiesDialogView::confirm);
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (cancelCallback_)
            cancelCallback_();
    });
}

// Ends nothing by itself: the apply callback closes the dialog. A slider value of 56 is handed
// over as 0.56.
void LayerPropertiesDialogView::confirm()
{
    if (!applyCallback_)
        return;
    // Blanks and line breaks at either end go; an empty name is the store's to replace.
    applyCallback_(LayerPropertiesDialogResult{name_->text().trimmed(), opacity_ / 100, visible_->isChecked(),
                                               locked_->isChecked()});
}

std::optional<LayerPropertiesDialogResult> LayerPropertiesDialogView::request(const PaintLayer& layer)
{
    // The layer can be captured by reference because the view is built and the dialog ended before
    // this call returns. The size is a minimum that grows when the content needs more room.
    return ModalDialogRunner::request<LayerPropertiesDialogResult>(
        QStringLiteral("Layer Properties"), QSize(380, 295),
        [&](std::function<void(LayerPropertiesDialogResult)> finish, std::function<void()> cancel) -> QWidget* {
            // Created without a parent; the runner's layout then places it in the dialog, which
            // owns it.
            return new LayerPropertiesDialogView(layer, std::move(finish), std::move(cancel));
        });
}
