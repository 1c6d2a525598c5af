#include "views/widgets/DialogNumberField.h"

#include "views/widgets/StepperButtons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// A number in the user's locale, else in plain digits. "inf" and "nan" read as numbers to the
// parser but are no size or angle anyone types: they are refused like any other text.
std::optional<double> parseNumber(const QString& text)
{
    bool ok = false;
    double value = QLocale().toDouble(text.trimmed(), &ok);
    if (!ok)
        value = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

}

DialogNumberField::DialogNumberField(const Style& style, QWidget* parent)
    : QWidget(parent)
    , style_(style)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);

    edit_ = new QLineEdit(this);
    edit_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edit_->setFixedWidth(style_.fieldWidth);
    row->addWidget(edit_);

    if (style_.hasStepper) {
        row->addWidget(makeStepperButtons(this, up_, down_));
        connect(up_, &QToolButton::clicked, this, [this] { step(1); });
        connect(down_, &QToolButton::clicked, this, [this] { step(-1); });
    }

    if (!style_.suffix.isEmpty() || style_.suffixWidth > 0) {
        suffix_ = new QLabel(style_.suffix, this);
        suffix_->setTextFormat(Qt::PlainText);
        suffix_->setForegroundRole(QPalette::PlaceholderText);
        if (style_.suffixWidth > 0)
            suffix_->setFixedWidth(style_.suffixWidth);
        row->addWidget(suffix_);
    }
    row->addStretch(1);

    connect(edit_, &QLineEdit::editingFinished, this, &DialogNumberField::commitPendingEdit);
    showValue();
}

QString DialogNumberField::format(double value, int minimumFractionDigits, int maximumFractionDigits)
{
    const QLocale locale;
    if (!std::isfinite(value))
        return locale.toString(value);
    QString text = locale.toString(value, 'f', maximumFractionDigits);
    // Trailing zeros beyond the minimum go, and the separator with them when nothing is left.
    const QString separator = locale.decimalPoint();
    const qsizetype point = text.lastIndexOf(separator);
    if (point < 0 || maximumFractionDigits <= minimumFractionDigits)
        return text;
    qsizetype keep = text.size();
    const qsizetype minimumEnd = point + separator.size() + minimumFractionDigits;
    while (keep > minimumEnd && text.at(keep - 1) == QLatin1Char('0'))
        --keep;
    if (keep == point + separator.size())
        keep = point;
    text.truncate(keep);
    // "-0" after dropping the digits of a tiny negative value reads as plain zero.
    if (text == QStringLiteral("-0"))
        return locale.toString(0);
    return text;
}

void DialogNumberField::setValue(double value)
{
    value_ = value;
    showValue();
}

void DialogNumberField::commitPendingEdit()
{
    if (!edit_->isModified())
        return;
    edit_->setModified(false);
    const std::optional<double> typed = parseNumber(edit_->text());
    if (!typed) {
        showValue();
        return;
    }
    value_ = *typed;
    showValue();
    emit valueEdited(value_);
}

void DialogNumberField::step(double delta)
{
    commitPendingEdit();
    const double stepped = steppedValue(value_, delta, stepperMinimum, stepperMaximum);
    if (stepped == value_)
        return;
    value_ = stepped;
    showValue();
    emit valueEdited(value_);
}

void DialogNumberField::showValue()
{
    edit_->setText(format(value_, style_.minimumFractionDigits, style_.maximumFractionDigits));
    edit_->setModified(false);
}

void DialogNumberField::changeEvent(QEvent* event)
{
    // The digits follow a change of the user's locale.
    if (event->type() == QEvent::LocaleChange && !edit_->isModified())
        showValue();
    QWidget::changeEvent(event);
}
