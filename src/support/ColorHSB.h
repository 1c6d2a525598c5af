#pragma once

#include "support/ColorValue.h"

#include <optional>

// Hue, saturation and brightness in the standard hexcone model, each from 0 to 1: hue is a
// fraction of a full turn (0 for greys), saturation is 0 for greys and black, brightness is
// the largest of red, green and blue. There is no colour management: the stored components
// are the device components.
struct ColorHSB {
    double hue = 0;
    double saturation = 0;
    double brightness = 0;

    friend bool operator==(const ColorHSB&, const ColorHSB&) = default;

    // None when a component is not a number, as such a colour has no place in the model.
    // Components outside 0...1 count as their nearest bound, as they are drawn.
    static std::optional<ColorHSB> of(const ColorValue& color);
    // The colour's hue, saturation and brightness, or all 0 when it has none.
    static ColorHSB orZero(const ColorValue& color);

    // The RGB colour of `hue`, `saturation` and `brightness` (each clamped to 0...1, a full turn
    // being the same hue as none) with `alpha` (clamped to 0...1). A component that is not a
    // number gives opaque black.
    static ColorValue color(double hue, double saturation, double brightness, double alpha);
    ColorValue color(double alpha) const { return color(hue, saturation, brightness, alpha); }
};
