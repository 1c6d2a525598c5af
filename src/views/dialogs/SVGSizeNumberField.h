#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;

// A whole-number field of the vector import size dialog: a text field in the current
// locale's digits, a stepper from 1 to 100,000 and a unit suffix. It holds no value of its
// own beyond what it shows: every edit is reported, and the owner sets the value to show.
class SVGSizeNumberField : public QWidget {
    Q_OBJECT

public:
    SVGSizeNumberField(const QString& suffix, QWidget* parent = nullptr);

    void setValue(double value);
    double value() const { return value_; }

    // Reports a typed value that was not reported yet (Import reads the fields through this).
    void commitPendingEdit();

    QLineEdit* lineEdit() const { return edit_; }
    QToolButton* stepUpButton() const { return up_; }
    QToolButton* stepDownButton() const { return down_; }

    static constexpr double stepperMinimum = 1;
    static constexpr double stepperMaximum = 100000;

signals:
    // The user typed or stepped to a new value.
    void valueEdited(double value);

private:
    void step(double delta);
    void showValue();

    double value_ = 1;
    QLineEdit* edit_ = nullptr;
    QToolButton* up_ = nullptr;
    QToolButton* down_ = nullptr;
    QLabel* suffix_ = nullptr;
};
