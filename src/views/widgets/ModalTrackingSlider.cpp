/*
 * Maps a range of doubles onto the integer positions of a QSlider and keeps the owner's value
 * apart from where the knob stands. A movement by the user goes through valueChanged to knobMoved,
 * which emits the snapped value. A value from the owner moves the knob at once or, during a mouse
 * drag, waits for the release.
 */
#include "views/widgets/ModalTrackingSlider.h"

#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>

#include <cmath>

ModalTrackingSlider::ModalTrackingSlider(double minimum, double maximum, double step, QWidget* parent)
    : QSlider(Qt::Horizontal, parent)
{
    setRange(0, resolution);
    setTickPosition(QSlider::NoTicks);
    setTracking(true);
    setDoubleRange(minimum, maximum);
    setStep(step);
    connect(this, &QSlider::valueChanged, this, [this] {
        if (!settingPosition_)
            knobMoved();
    });
}

void ModalTrackingSlider::setDoubleRange(double minimum, double maximum)
{
    minimum_ = minimum;
    maximum_ = maximum;
    if (!isTrackingMouse_)
        showBoundValue();
}

void ModalTrackingSlider::setStep(double step)
{
    step_ = step;
    // Arrow keys move by one step (at least one position), page keys by ten.
    const double span = maximum_ - minimum_;
    // Over a range of 0–20 a step of 0.01 makes 5 of the 10000 positions, and 50 for a page.
    int positions = 1;
    if (step > 0 && span > 0)
        positions = std::max(1, int(std::lround(step / span * resolution)));
    setSingleStep(positions);
    setPageStep(std::min(resolution, positions * 10));
}

void ModalTrackingSlider::setBoundValue(double value)
{
    boundValue_ = value;
    if (!isTrackingMouse_)
        showBoundValue();
}

double ModalTrackingSlider::snapped(double raw, double step, double minimum, double maximum)
{
    double value = raw;
    if (step > 0)
        value = step * std::round(raw / step);
    // Clamping follows rounding, so the result at an end need not be a multiple of the step: 19.6
    // with step 3 over 0–20 rounds to 21 and becomes 20. The negated comparison also turns NaN
    // into the maximum.
    if (value < minimum)
        value = minimum;
    if (!(value < maximum))
        value = maximum;
    return value;
}

double ModalTrackingSlider::rawValue() const
{
    return minimum_ + (maximum_ - minimum_) * double(sliderPosition()) / resolution;
}

int ModalTrackingSlider::positionFor(double value) const
{
    const double span = maximum_ - minimum_;
    if (!(span > 0) || std::isnan(value))
        return 0;
    const double fraction = (value - minimum_) / span;
    // The ends are settled before the conversion to int, so a value far outside the range cannot
    // overflow it.
    if (fraction <= 0)
        return 0;
    if (fraction >= 1)
        return resolution;
    return int(std::lround(fraction * resolution));
}

void ModalTrackingSlider::showBoundValue()
{
    // Without this flag the valueChanged handler would report the owner's own value as a user's
    // edit.
    settingPosition_ = true;
    setValue(positionFor(boundValue_));
    settingPosition_ = false;
}

void ModalTrackingSlider::knobMoved()
{
    emit valueEdited(snapped(rawValue(), step_, minimum_, maximum_));
}

void ModalTrackingSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QSlider::mousePressEvent(event);
        return;
    }
    // Set before the knob moves, so an owner that calls setBoundValue from valueEdited cannot pull
    // it from under the mouse.
    isTrackingMouse_ = true;
    if (onEditingChanged_)
        onEditingChanged_(true);
    // A press beside the knob moves it there first, so the press goes on as a drag of it.
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    if (!handle.contains(event->position().toPoint())) {
        const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
        const int handleLength = handle.width();
        const int span = std::max(1, groove.width() - handleLength);
        // Centres the knob on the pointer: with a groove 210 wide from 0 and a knob of 10, x = 105
        // gives offset 100 of 200, position 5000.
        const int offset = int(event->position().x()) - groove.x() - handleLength / 2;
        setSliderPosition(QStyle::sliderValueFromPosition(minimum(), maximum(), offset, span, false));
    }
    QSlider::mousePressEvent(event);
}

void ModalTrackingSlider::mouseReleaseEvent(QMouseEvent* event)
{
    QSlider::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !isTrackingMouse_)
        return;
    isTrackingMouse_ = false;
    if (onEditingChanged_)
        onEditingChanged_(false);
    // Values the owner set while the knob followed the mouse show now.
    showBoundValue();
}
