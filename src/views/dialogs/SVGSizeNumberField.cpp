/*
 * Edits one number, shown rounded to a whole, by typing or by stepping. Typed text is read when
 * editing finishes or before a step, and a changed number is kept and sent through valueEdited;
 * setValue() only shows a number and sends nothing, so an owner can call it from its handler.
 */
#include "views/dialogs/SVGSizeNumberField.h"

#include "views/widgets/StepperButtons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {

QString wholeNumberText(double value)
{
    const QLocale locale;
    // Keeps the cast within qint64, which ends near 9.22e18; 1234.5 becomes 1235 in the locale's
    // digits.
    if (std::isfinite(value) && std::fabs(value) < 9.0e18)
        return locale.toString(static_cast<qint64>(std::round(value)));
    return locale.toString(value, 'f', 0);
}

std::optional<double> parseNumber(const QString& text)
{
    bool ok = false;
    const double localeValue = QLocale().toDouble(text.trimmed(), &ok);
    if (ok)
        return localeValue;
    // Tried second, so in a German locale "1.234" is 1234, while "12.5", badly grouped there, is
    // read as 12.5.
    const double plainValue = QLocale::c().toDouble(text.trimmed(), &ok);
    if (ok)
        return plainValue;
    return std::nullopt;
}

}

SVGSizeNumberField::SVGSizeNumberField(const QString& suffix, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);

    edit_ = new QLineEdit(this);
    edit_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edit_->setFixedWidth(120);
    row->addWidget(edit_);

    row->addWidget(makeStepperButtons(this, up_, down_));

    suffix_ = new QLabel(suffix, this);
    suffix_->setTextFormat(Qt::PlainText);
    suffix_->setForegroundRole(QPalette::PlaceholderText);
    row->addWidget(suffix_);
    row->addStretch(1);

    connect(edit_, &QLineEdit::editingFinished, this, &SVGSizeNumberField::commitPendingEdit);
    connect(up_, &QToolButton::clicked, this, [this] { step(1); });
    connect(down_, &QToolButton::clicked, this, [this] { step(-1); });
    showValue();
}

void SVGSizeNumberField::setValue(double value)
{
    value_ = value;
    showValue();
}

void SVGSizeNumberField::commitPendingEdit()
{
    // Typing sets this flag and setText() clears it. The text is rounded, so without the check,
    // leaving an untouched field that holds 99.6 would turn it into 100.
    if (!edit_->isModified())
        return;
    edit_->setModified(false);
    const std::optional<double> typed = parseNumber(edit_->text());
    // Text that is not a number is rejected: the field shows its value again.
    if (!typed || *typed == value_) {
        showValue();
        return;
    }
    value_ = *typed;
    emit valueEdited(value_);
}

void SVGSizeNumberField::step(double delta)
{
    // A step starts from the number just typed, so typing a new 50 and stepping reports 50 first
    // and then the stepped value.
    commitPendingEdit();
    const double stepped = steppedValue(value_, delta, stepperMinimum, stepperMaximum);
    if (stepped == value_)
        return;
    value_ = stepped;
    showValue();
    emit valueEdited(value_);
}

void SVGSizeNumberField::showValue()
{
    edit_->setText(wholeNumberText(value_));
    edit_->setModified(false);
}
