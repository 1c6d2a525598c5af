/*
 * Converts RGB to hue, saturation and brightness and back. Both directions turn NaN away before
 * clamping, because std::clamp would let it through. In between, hue is counted in sixths of a
 * turn, so its whole part picks which component leads.
 */
#include "support/ColorHSB.h"

#include <algorithm>
#include <cmath>

namespace {

double clamp01(double value) { return std::clamp(value, 0.0, 1.0); }

}

std::optional<ColorHSB> ColorHSB::of(const ColorValue& color)
{
    if (std::isnan(color.red) || std::isnan(color.green) || std::isnan(color.blue))
        return std::nullopt;
    const double r = clamp01(color.red);
    const double g = clamp01(color.green);
    const double b = clamp01(color.blue);
    const double largest = std::max({r, g, b});
    const double spread = largest - std::min({r, g, b});
    ColorHSB hsb;
    hsb.brightness = largest;
    // Greys and black leave here with hue and saturation 0; the divisions below would otherwise
    // divide by zero.
    if (largest <= 0 || spread <= 0)
        return hsb;
    hsb.saturation = spread / largest;
    // Sixths of a turn from red: yellow at 1, green at 2, cyan at 3, blue at 4, magenta at 5.
    double sixths = 0;
    if (largest == r)
        sixths = (g - b) / spread;
    else if (largest == g)
        sixths = 2 + (b - r) / spread;
    else
        sixths = 4 + (r - g) / spread;
    // Reds leaning to blue come out negative: (1, 0, 0.5) gives -0.5, which becomes 5.5, hue about
    // 0.917.
    if (sixths < 0)
        sixths += 6;
    hsb.hue = sixths / 6;
    return hsb;
}

ColorHSB ColorHSB::orZero(const ColorValue& color) { return of(color).value_or(ColorHSB{}); }

ColorValue ColorHSB::color(double hue, double saturation, double brightness, double alpha)
{
    if (std::isnan(hue) || std::isnan(saturation) || std::isnan(brightness) || std::isnan(alpha))
        return ColorValue::black();
    const double s = clamp01(saturation);
    const double v = clamp01(brightness);
    const double a = clamp01(alpha);
    // A full turn is red again.
    double sixths = clamp01(hue) * 6;
    // Left at 6, a hue of 1 would reach the default case and come out magenta.
    if (sixths >= 6)
        sixths = 0;
    const int sector = static_cast<int>(sixths);
    const double within = sixths - sector;
    const double low = v * (1 - s);
    const double falling = v * (1 - s * within);
    const double rising = v * (1 - s * (1 - within));
    // Hue 0.25 at full saturation and brightness is sector 1, within 0.5: (0.5, 1, 0).
    switch (sector) {
    case 0: return {v, rising, low, a};
    case 1: return {falling, v, low, a};
    case 2: return {low, v, rising, a};
    case 3: return {low, falling, v, a};
    case 4: return {rising, low, v, a};
    default: return {v, low, falling, a};
    }
}
