/*
 * Keeps a slider and a text field in step with one bound value that lives elsewhere. Slider moves
 * and committed text both go through setSanitizedValue, which bounds and rounds the number, writes
 * it through the binding and then calls refresh. refresh reads the binding again, so the controls
 * show what was really stored. The showing_ flag stops that display step from being taken for an
 * edit.
 */
#include "views/panels/ColorSliderRow.h"

#include "views/widgets/ViewText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSlider>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// A typed number in the user's locale, or in plain digits; anything else is no number.
std::optional<double> parseNumber(const QString& text)
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    double value = QLocale().toDouble(trimmed, &ok);
    if (!ok)
        value = QLocale::c().toDouble(trimmed, &ok);
    // Parsing can succeed on text such as "inf" or "nan", so success alone does not prove a usable
    // number.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

}

ColorSliderRow::ColorSliderRow(const QString& label, Binding value, double lowerBound, double upperBound,
                               const QColor& tint, QWidget* parent)
    : QWidget(parent)
    , value_(std::move(value))
    , lowerBound_(lowerBound)
    , upperBound_(upperBound)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);

    label_ = ViewText::plainLabel(label, this, 11);
    label_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label_->setFixedWidth(labelWidth);
    row->addWidget(label_);

    slider_ = new QSlider(Qt::Horizontal, this);
    // Rounds the ends inwards so that no slider position leaves the range: 0.5 to 9.5 would give 1
    // to 9.
    slider_->setRange(static_cast<int>(std::ceil(lowerBound_)), static_cast<int>(std::floor(upperBound_)));
    slider_->setSingleStep(1);
    slider_->setPageStep(1);
    QPalette tinted = slider_->palette();
    tinted.setColor(QPalette::Highlight, tint);
    slider_->setPalette(tinted);
    row->addWidget(slider_, 1);

    field_ = new QLineEdit(this);
    field_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    field_->setFixedWidth(fieldWidth);
    row->addWidget(field_);

    connect(slider_, &QSlider::valueChanged, this, [this](int position) {
        if (!showing_)
            setSanitizedValue(position);
    });
    connect(field_, &QLineEdit::editingFinished, this, &ColorSliderRow::commitTypedValue);
    refresh();
}

double ColorSliderRow::sanitizedValue() const
{
    // std::round rounds halves away from zero.
    return std::round(value_.get());
}

void ColorSliderRow::setSanitizedValue(double value)
{
    if (std::isnan(value))
        return;
    double bounded = value;
    if (bounded <= lowerBound_)
        bounded = lowerBound_;
    if (bounded > upperBound_)
        bounded = upperBound_;
    // In a 0 to 255 row, 300 is written as 255 and 12.5 as 13.
    value_.set(std::round(bounded));
    refresh();
}

void ColorSliderRow::refresh()
{
    // Adding 0 turns a rounded -0 into 0, which would otherwise show as "-0".
    const double shown = sanitizedValue() + 0.0;
    // Raised around setValue, whose valueChanged signal would otherwise write the rounded position
    // back to the bound value.
    showing_ = true;
    if (std::isfinite(shown))
        slider_->setValue(static_cast<int>(std::clamp(shown, lowerBound_, upperBound_)));
    // A field being typed into keeps the typed text until it is committed.
    if (!field_->hasFocus() || !field_->isModified()) {
        field_->setText(std::isfinite(shown) ? QLocale().toString(shown, 'f', 0) : QString());
        field_->setModified(false);
    }
    showing_ = false;
}

void ColorSliderRow::commitTypedValue()
{
    // Leaving an untouched field also ends editing; writing then would replace the exact value
    // with its rounded display.
    if (!field_->isModified())
        return;
    // Cleared before refresh runs, since refresh leaves a focused, modified field alone and the
    // typed text would stay.
    field_->setModified(false);
    // Text that is no number is not written: the field shows the value again.
    if (const std::optional<double> typed = parseNumber(field_->text()))
        setSanitizedValue(*typed);
    else
        refresh();
}
