#pragma once

#include <QColor>

// An RGBA colour, each component from 0 to 1 (alpha 1 is opaque). Not clamped here.
struct ColorValue {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    friend bool operator==(const ColorValue&, const ColorValue&) = default;

    static ColorValue black() { return {0, 0, 0, 1}; }
    static ColorValue white() { return {1, 1, 1, 1}; }

    // The drawing colour: components clamped to 0...1.
    QColor toQColor() const;
    static ColorValue fromQColor(const QColor& color);
};

size_t qHash(const ColorValue& v, size_t seed = 0) noexcept;
