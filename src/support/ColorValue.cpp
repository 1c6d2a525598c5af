/*
 * Converts colours to and from QColor and hashes all four components, in keeping with the equality
 * that compares them all.
 */
#include "support/ColorValue.h"

#include <QHashFunctions>

#include <algorithm>
#include <cmath>

namespace {
// NaN becomes 0 first, as std::clamp would return it unchanged.
double clamp01(double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); }
}

QColor ColorValue::toQColor() const
{
    return QColor::fromRgbF(float(clamp01(red)), float(clamp01(green)), float(clamp01(blue)), float(clamp01(alpha)));
}

ColorValue ColorValue::fromQColor(const QColor& color)
{
    const QColor rgb = color.toRgb();
    return {rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF()};
}

size_t qHash(const ColorValue& v, size_t seed) noexcept
{
    return qHashMulti(seed, v.red, v.green, v.blue, v.alpha);
}
