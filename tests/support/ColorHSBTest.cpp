#include "support/ColorHSB.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct HSBCase {
    const char* name;
    ColorValue rgb;
    ColorHSB hsb;
};

// Hexcone values worked out by hand: hue in sixths of a turn from red.
const HSBCase hsbCases[] = {
    {"red", {1, 0, 0, 1}, {0, 1, 1}},
    {"yellow", {1, 1, 0, 1}, {1.0 / 6, 1, 1}},
    {"green", {0, 1, 0, 1}, {2.0 / 6, 1, 1}},
    {"cyan", {0, 1, 1, 1}, {3.0 / 6, 1, 1}},
    {"blue", {0, 0, 1, 1}, {4.0 / 6, 1, 1}},
    {"magenta", {1, 0, 1, 1}, {5.0 / 6, 1, 1}},
    {"chartreuse", {0.5, 1, 0, 1}, {0.25, 1, 1}},
    {"violet", {0.5, 0, 1, 1}, {0.75, 1, 1}},
    {"dull red", {0.5, 0.25, 0.25, 1}, {0, 0.5, 0.5}},
    // max blue 0.8, min 0.2: 4 + (0.2 - 0.4) / 0.6 sixths = 220 degrees.
    {"steel blue", {0.2, 0.4, 0.8, 1}, {220.0 / 360, 0.75, 0.8}},
    {"pink", {1, 0.5, 0.5, 0.25}, {0, 0.5, 1}},
};

TEST(ColorHSBTest, ConvertsRGBToHexconeHueSaturationAndBrightness)
{
    for (const HSBCase& c : hsbCases) {
        const std::optional<ColorHSB> hsb = ColorHSB::of(c.rgb);
        ASSERT_TRUE(hsb) << c.name;
        EXPECT_NEAR(hsb->hue, c.hsb.hue, 1e-12) << c.name;
        EXPECT_NEAR(hsb->saturation, c.hsb.saturation, 1e-12) << c.name;
        EXPECT_NEAR(hsb->brightness, c.hsb.brightness, 1e-12) << c.name;
    }
}

TEST(ColorHSBTest, ConvertsHueSaturationAndBrightnessBackToTheSameRGBKeepingTheAlpha)
{
    for (const HSBCase& c : hsbCases) {
        const ColorValue rgb = ColorHSB::color(c.hsb.hue, c.hsb.saturation, c.hsb.brightness, c.rgb.alpha);
        EXPECT_NEAR(rgb.red, c.rgb.red, 1e-12) << c.name;
        EXPECT_NEAR(rgb.green, c.rgb.green, 1e-12) << c.name;
        EXPECT_NEAR(rgb.blue, c.rgb.blue, 1e-12) << c.name;
        EXPECT_EQ(rgb.alpha, c.rgb.alpha) << c.name;
    }
}

TEST(ColorHSBTest, GreysAndBlackHaveNoHueOrSaturation)
{
    EXPECT_EQ(ColorHSB::of({0.55, 0.55, 0.55, 1}), (ColorHSB{0, 0, 0.55}));
    EXPECT_EQ(ColorHSB::of({0, 0, 0, 1}), (ColorHSB{0, 0, 0}));
    EXPECT_EQ(ColorHSB::of({1, 1, 1, 0}), (ColorHSB{0, 0, 1}));
    // Without saturation the hue does not matter: a grey of the brightness.
    EXPECT_EQ(ColorHSB::color(0.4, 0, 0.3, 1), (ColorValue{0.3, 0.3, 0.3, 1}));
    EXPECT_EQ(ColorHSB::color(0.4, 1, 0, 0.5), (ColorValue{0, 0, 0, 0.5}));
}

TEST(ColorHSBTest, OutOfRangeInputIsClampedAndNonNumbersHaveNoHSB)
{
    // Components past the bounds count as the bounds, as they are drawn.
    EXPECT_EQ(ColorHSB::of({1.5, -1, 0, 1}), (ColorHSB{0, 1, 1}));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(ColorHSB::of({nan, 0, 0, 1}));
    EXPECT_EQ(ColorHSB::orZero({0.3, nan, 0.9, 1}), (ColorHSB{0, 0, 0}));

    // A full turn is red again; values past the bounds are clamped.
    EXPECT_EQ(ColorHSB::color(1, 1, 1, 1), (ColorValue{1, 0, 0, 1}));
    EXPECT_EQ(ColorHSB::color(2, 3, 4, 5), (ColorValue{1, 0, 0, 1}));
    EXPECT_EQ(ColorHSB::color(-1, -1, -1, -1), (ColorValue{0, 0, 0, 0}));
    // A colour that cannot be made is opaque black.
    EXPECT_EQ(ColorHSB::color(nan, 1, 1, 0.5), ColorValue::black());
    EXPECT_EQ(ColorHSB::color(0.5, 1, 1, nan), ColorValue::black());
}

}
