#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QSlider;

// One labelled row of the colour panel's numeric column: a slider and a number field over a
// bound value. Both show the value rounded to a whole number, and every write is clamped to
// the row's range and rounded (halves away from zero) before it reaches the value.
class ColorSliderRow : public QWidget {
    Q_OBJECT

public:
    // A two-way value: the row reads it whenever it refreshes and writes every edit through it.
    struct Binding {
        std::function<double()> get;
        std::function<void(double)> set;
    };

    ColorSliderRow(const QString& label, Binding value, double lowerBound, double upperBound, const QColor& tint,
                   QWidget* parent = nullptr);

    // The bound value rounded to a whole number.
    double sanitizedValue() const;
    // Clamps `value` to the range, rounds it and writes it to the bound value, then shows
    // what the bound value reads afterwards. A value that is not a number is ignored.
    void setSanitizedValue(double value);

    // Shows the bound value again (the owner calls this when the value changed elsewhere).
    void refresh();

    QLabel* label() const { return label_; }
    QSlider* slider() const { return slider_; }
    QLineEdit* numberField() const { return field_; }

    static constexpr int labelWidth = 18;
    static constexpr int fieldWidth = 54;
    static constexpr int spacing = 6;

private:
    void commitTypedValue();

    Binding value_;
    double lowerBound_;
    double upperBound_;
    QLabel* label_ = nullptr;
    QSlider* slider_ = nullptr;
    QLineEdit* field_ = nullptr;
    bool showing_ = false;
};
