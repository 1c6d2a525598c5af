#pragma once

#include "support/ColorValue.h"

#include <QWidget>

class QToolButton;

// The primary and secondary colours as two overlapping squares, the primary one in front at
// the top left, with a small swap button to the right of the primary square.
class ColorStackView : public QWidget {
    Q_OBJECT

public:
    explicit ColorStackView(QWidget* parent = nullptr);

    void setColors(const ColorValue& primary, const ColorValue& secondary);
    const ColorValue& primaryColor() const { return primary_; }
    const ColorValue& secondaryColor() const { return secondary_; }

    QToolButton* swapButton() const { return swap_; }

    static constexpr int side = 70;
    static constexpr int squareSide = 40;
    static constexpr int secondaryOffset = 24;
    static constexpr QPoint swapButtonOrigin{42, 4};
    static constexpr int swapButtonSide = 20;

    static QRect primaryRect() { return {0, 0, squareSide, squareSide}; }
    static QRect secondaryRect() { return {secondaryOffset, secondaryOffset, squareSide, squareSide}; }

signals:
    // The swap button was clicked.
    void swapRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ColorValue primary_ = ColorValue::black();
    ColorValue secondary_ = ColorValue::white();
    QToolButton* swap_ = nullptr;
};
