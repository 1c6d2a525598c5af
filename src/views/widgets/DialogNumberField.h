#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;

// A decimal number field of the editing dialogs: a text field in the current locale's
// digits (with a fixed span of fraction digits), an optional stepper from 1 to 100,000 and
// an optional unit suffix. It sets no minimum or maximum on typed values: the owner decides.
// It shows what the owner sets and reports every edit; text that is not a number is refused.
class DialogNumberField : public QWidget {
    Q_OBJECT

public:
    struct Style {
        int minimumFractionDigits = 0;
        int maximumFractionDigits = 0;
        int fieldWidth = 116;
        bool hasStepper = false;
        QString suffix;
        int suffixWidth = 0; // 0: as wide as its text
    };

    explicit DialogNumberField(const Style& style, QWidget* parent = nullptr);

    void setValue(double value);
    double value() const { return value_; }

    // Reports a typed value that was not reported yet (confirming buttons read through this).
    void commitPendingEdit();

    QLineEdit* lineEdit() const { return edit_; }
    QToolButton* stepUpButton() const { return up_; }
    QToolButton* stepDownButton() const { return down_; }

    // `value` in the current locale with the given span of fraction digits.
    static QString format(double value, int minimumFractionDigits, int maximumFractionDigits);

    static constexpr double stepperMinimum = 1;
    static constexpr double stepperMaximum = 100000;

signals:
    void valueEdited(double value);

protected:
    void changeEvent(QEvent* event) override;

private:
    void step(double delta);
    void showValue();

    Style style_;
    double value_ = 0;
    QLineEdit* edit_ = nullptr;
    QToolButton* up_ = nullptr;
    QToolButton* down_ = nullptr;
    QLabel* suffix_ = nullptr;
};
