/*
 * Tests a colour wheel in which the angle gives the hue, clockwise from the right, and the
 * distance from the centre gives the saturation. The geometry is checked in both directions, from
 * point to colour through updateColor() and from colour to point through markerPosition().
 * Synthetic mouse events then cover the press, drag and release path and the colorEdited signal,
 * and a grabbed image is compared with the same angles.
 */
#include "views/panels/HueWheelView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>

#include <cmath>
#include <numbers>

namespace {

// The channels come out of trigonometry and hue conversion, so they are compared within 1e-9
// instead of exactly.
void expectColorNear(const ColorValue& actual, const ColorValue& expected, const std::string& label)
{
    EXPECT_NEAR(actual.red, expected.red, 1e-9) << label;
    EXPECT_NEAR(actual.green, expected.green, 1e-9) << label;
    EXPECT_NEAR(actual.blue, expected.blue, 1e-9) << label;
    EXPECT_NEAR(actual.alpha, expected.alpha, 1e-9) << label;
}

// Delivers the event synchronously, so its effects can be checked right after the call. A move
// names no button of its own, while buttons tells which are still held; a release therefore passes
// Qt::NoButton.
void sendMouse(QWidget& widget, QEvent::Type type, QPointF position, Qt::MouseButtons buttons)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, position, widget.mapToGlobal(position), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

// The wheel as the colour panel sizes it: radius 71 around (71, 71).
struct WheelFixture : ::testing::Test {
    HueWheelView wheel;
    const QPointF center{71, 71};
    const double radius = 71;

    // Twice the radius on each side, so that the circle fills the widget and its centre falls on
    // (71, 71).
    WheelFixture() { wheel.resize(142, 142); }
};

struct PointCase {
    const char* name;
    double dx, dy; // offset from the centre in radii, y downward
    ColorValue expected;
};

TEST_F(WheelFixture, APointSetsHueFromItsAngleClockwiseAndSaturationFromItsDistance)
{
    // At 60 degrees the offset is about (0.5, 0.87), a full radius from the centre, so the
    // saturation is 1. The hue is 60/360, which is yellow.
    const double c60 = std::cos(std::numbers::pi / 3), s60 = std::sin(std::numbers::pi / 3);
    const PointCase cases[] = {
        {"right rim: hue 0", 1, 0, {1, 0, 0, 0.3}},
        {"below: hue 0.25", 0, 1, {0.5, 1, 0, 0.3}},
        {"left rim: hue 0.5", -1, 0, {0, 1, 1, 0.3}},
        {"above: hue 0.75", 0, -1, {0.5, 0, 1, 0.3}},
        {"60 degrees clockwise: yellow", c60, s60, {1, 1, 0, 0.3}},
        {"half way right: half saturation", 0.5, 0, {1, 0.5, 0.5, 0.3}},
        {"centre: white", 0, 0, {1, 1, 1, 0.3}},
        {"far outside: saturation stays 1", 3, 0, {1, 0, 0, 0.3}},
        {"far below outside", 0, 5, {0.5, 1, 0, 0.3}},
    };
    for (const PointCase& c : cases) {
        // Each case starts from the same dark colour. Its alpha of 0.3 has to survive, while its
        // brightness of 0.2 has to give way to 1.
        wheel.setColor({0.2, 0.1, 0.05, 0.3});
        // The half-way case hits (106.5, 71): hue 0 at saturation 0.5 and full brightness gives
        // {1, 0.5, 0.5}.
        wheel.updateColor(center + QPointF(c.dx * radius, c.dy * radius), center, radius);
        expectColorNear(wheel.color(), c.expected, c.name);
    }
}

TEST_F(WheelFixture, TheMarkerSitsAtTheColoursHueAndSaturationAndAtTheCentreForGreys)
{
    const struct {
        const char* name;
        ColorValue color;
        QPointF expected;
    } cases[] = {
        {"red on the right rim", {1, 0, 0, 1}, center + QPointF(radius, 0)},
        {"cyan on the left rim", {0, 1, 1, 1}, center - QPointF(radius, 0)},
        {"chartreuse below", {0.5, 1, 0, 1}, center + QPointF(0, radius)},
        {"dark red (brightness 0.5) still on the rim", {0.5, 0, 0, 1}, center + QPointF(radius, 0)},
        {"pink half way", {1, 0.5, 0.5, 1}, center + QPointF(radius / 2, 0)},
        {"grey at the centre", {0.55, 0.55, 0.55, 1}, center},
        {"black at the centre", {0, 0, 0, 1}, center},
        {"no number at the centre", {std::nan(""), 1, 0, 1}, center},
    };
    // Brightness does not move the marker: {0.5, 0, 0} has saturation (0.5 - 0) / 0.5 = 1 and so
    // sits on the rim like pure red. Greys and black have no hue to give an angle, and a NaN
    // channel must not leak into the position.
    for (const auto& c : cases) {
        wheel.setColor(c.color);
        const QPointF marker = wheel.markerPosition(center, radius);
        EXPECT_NEAR(marker.x(), c.expected.x(), 1e-9) << c.name;
        EXPECT_NEAR(marker.y(), c.expected.y(), 1e-9) << c.name;
    }
}

TEST_F(WheelFixture, ADarkColourClickedAtItsMarkerBecomesAsBrightAsPossible)
{
    wheel.setColor({0.5, 0.25, 0.25, 1}); // hue 0, saturation 0.5, brightness 0.5
    // The marker is at (106.5, 71), so clicking there keeps hue and saturation, and only the
    // brightness rises, from 0.5 to 1.
    wheel.updateColor(wheel.markerPosition(center, radius), center, radius);
    expectColorNear(wheel.color(), {1, 0.5, 0.5, 1}, "same hue and saturation at full brightness");
}

TEST_F(WheelFixture, AClickAtTheCentreGivesWhiteWithTheOldAlphaAndReportsIt)
{
    wheel.show();
    // The mouse positions below are worked out from the fixture's centre and radius, so the test
    // stops here if the widget places its circle elsewhere.
    ASSERT_EQ(wheel.wheelCenter(), center);
    ASSERT_EQ(wheel.wheelRadius(), radius);
    wheel.setColor({0, 0, 1, 0.4});
    QSignalSpy edited(&wheel, &HueWheelView::colorEdited);
    sendMouse(wheel, QEvent::MouseButtonPress, center, Qt::LeftButton);
    sendMouse(wheel, QEvent::MouseButtonRelease, center, Qt::NoButton);
    // The press reports the colour; the release must not report it a second time.
    ASSERT_EQ(edited.count(), 1);
    expectColorNear(edited.at(0).at(0).value<ColorValue>(), {1, 1, 1, 0.4}, "reported");
    expectColorNear(wheel.color(), {1, 1, 1, 0.4}, "shown");
}

TEST_F(WheelFixture, ADragThatLeavesTheCircleKeepsSaturationOneAndFollowsTheAngle)
{
    wheel.show();
    wheel.setColor({0, 0, 0, 1});
    QSignalSpy edited(&wheel, &HueWheelView::colorEdited);
    sendMouse(wheel, QEvent::MouseButtonPress, center + QPointF(10, 0), Qt::LeftButton);
    // The point is 200 pixels from the centre, far beyond the radius of 71, so only its angle
    // still counts.
    sendMouse(wheel, QEvent::MouseMove, center + QPointF(0, 200), Qt::LeftButton);
    expectColorNear(wheel.color(), {0.5, 1, 0, 1}, "below, outside");
    const QPointF marker = wheel.markerPosition(center, radius);
    EXPECT_NEAR(marker.x(), center.x(), 1e-9);
    EXPECT_NEAR(marker.y(), center.y() + radius, 1e-9);
    sendMouse(wheel, QEvent::MouseMove, center + QPointF(-300, 0), Qt::LeftButton);
    expectColorNear(wheel.color(), {0, 1, 1, 1}, "left, outside");
    sendMouse(wheel, QEvent::MouseButtonRelease, center + QPointF(-300, 0), Qt::NoButton);
    // One report for the press and one for each of the two moves; the release adds none.
    EXPECT_EQ(edited.count(), 3);

    // Once released, moving changes nothing.
    sendMouse(wheel, QEvent::MouseMove, center + QPointF(50, 0), Qt::NoButton);
    EXPECT_EQ(edited.count(), 3);
}

TEST_F(WheelFixture, APressOutsideTheCircleDoesNotStartADrag)
{
    wheel.show();
    wheel.setColor({0.1, 0.2, 0.3, 1});
    // The corner pixel (3, 3) is about 96 pixels from the centre, beyond the radius of 71. Had the
    // press begun a drag, the move to the centre would have turned the colour white.
    QSignalSpy edited(&wheel, &HueWheelView::colorEdited);
    // The corner of the square area lies outside the circle.
    sendMouse(wheel, QEvent::MouseButtonPress, QPointF(3, 3), Qt::LeftButton);
    sendMouse(wheel, QEvent::MouseMove, center, Qt::LeftButton);
    sendMouse(wheel, QEvent::MouseButtonRelease, center, Qt::NoButton);
    EXPECT_EQ(edited.count(), 0);
    EXPECT_EQ(wheel.color(), (ColorValue{0.1, 0.2, 0.3, 1}));
}

TEST_F(WheelFixture, TheWheelIsDrawnWithItsHuesClockwiseFromTheRight)
{
    wheel.setColor({0.5, 0.5, 0.5, 1});
    const QImage image = wheel.grab().toImage();
    // Near the rim the white centre has faded: the pixel shows the angle's hue.
    const auto at = [&](double degrees) {
        // With y pointing down, growing angles run clockwise on screen: 90 degrees samples the
        // pixel at (71, 137), below the centre.
        const double angle = degrees * std::numbers::pi / 180;
        return image.pixelColor(QPointF(center + QPointF(std::cos(angle), std::sin(angle)) * (radius - 5)).toPoint());
    };
    EXPECT_NEAR(at(0).hueF(), 0, 0.03);
    EXPECT_NEAR(at(90).hueF(), 0.25, 0.03);   // below: chartreuse
    EXPECT_NEAR(at(180).hueF(), 0.5, 0.03);   // left: cyan
    EXPECT_NEAR(at(270).hueF(), 0.75, 0.03);  // above: violet
    // The centre is white, with the marker of a grey colour on it.
    const QColor middle = image.pixelColor(QPoint(71, 60));
    // Sampled 11 pixels above the centre to stay clear of the marker. By the distance rule the
    // saturation there is about 0.15, which at full brightness gives a lightness near 0.92.
    EXPECT_GT(middle.lightnessF(), 0.9);
}

}
