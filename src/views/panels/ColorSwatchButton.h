#pragma once

#include "support/ColorValue.h"

#include <QAbstractButton>

// One swatch of the colour panel: a plain 18-pixel square of its colour with a thin outline.
class ColorSwatchButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit ColorSwatchButton(const ColorValue& color, QWidget* parent = nullptr);

    const ColorValue& color() const { return color_; }

    static constexpr int side = 18;

    QSize sizeHint() const override { return {side, side}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ColorValue color_;
};
