#pragma once

#include <QSlider>

#include <functional>

// A horizontal slider over a range of doubles that snaps each value the user makes to a
// step, tells its owner when the mouse goes down on it and when it is released, and never
// moves its knob away from under the mouse while a drag is under way: a value the owner
// sets during the drag is shown only once the mouse is released.
class ModalTrackingSlider : public QSlider {
    Q_OBJECT

public:
    ModalTrackingSlider(double minimum, double maximum, double step, QWidget* parent = nullptr);

    void setDoubleRange(double minimum, double maximum);
    void setStep(double step);
    // true when the mouse went down on the slider, false when it was released. Keyboard
    // changes report no editing.
    void setOnEditingChanged(std::function<void(bool)> callback) { onEditingChanged_ = std::move(callback); }

    // The owner's value. Outside the range the knob sits at the range's end.
    void setBoundValue(double value);
    double boundValue() const { return boundValue_; }
    bool isTrackingMouse() const { return isTrackingMouse_; }
    double minimumValue() const { return minimum_; }
    double maximumValue() const { return maximum_; }

    // What one movement of the knob to `raw` makes: snapped to a whole multiple of `step`
    // (halves away from zero; a step of 0 or less leaves it), then kept inside the range.
    static double snapped(double raw, double step, double minimum, double maximum);

    // The knob's position as a value of the range, before snapping.
    double rawValue() const;

    // Positions of the underlying integer slider across the range: fine enough for a
    // hundredth of a 0–20 range.
    static constexpr int resolution = 10000;

signals:
    // A value the user made by mouse or keyboard, snapped and inside the range.
    void valueEdited(double value);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void knobMoved();
    void showBoundValue();
    int positionFor(double value) const;

    double minimum_ = 0;
    double maximum_ = 1;
    double step_ = 0;
    double boundValue_ = 0;
    bool isTrackingMouse_ = false;
    bool settingPosition_ = false;
    std::function<void(bool)> onEditingChanged_;
};
