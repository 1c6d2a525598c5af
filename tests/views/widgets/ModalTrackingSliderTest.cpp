/*
 * Checks a slider whose knob moves over whole positions while its owner deals in stepped values. A
 * knob or key movement is snapped and reported through valueEdited, and the fixture answers by
 * writing the value back with setBoundValue, closing the loop. Editing reports come only from
 * mouse presses and releases, and while the mouse is down the knob ignores bound values.
 */
#include "views/widgets/ModalTrackingSlider.h"

#include <gtest/gtest.h>

#include <QTest>

#include <cmath>
#include <vector>

namespace {

TEST(ModalTrackingSliderTest, ValuesSnapToTheStepAndStayInsideTheRange)
{
    struct Case {
        double raw, step, minimum, maximum, expected;
    };
    // Steps count from zero, not from the minimum: -2.5 is 2.5 steps below zero and goes to -3,
    // whereas counted from -180 it would be 177.5 steps, rounded to 178, giving -2. In the last
    // row 19.9 is 79.6 steps, which rounds to 80 and gives 20.
    const Case cases[] = {
        {3.13, 0.25, 0, 20, 3.25}, // 12.52 steps
        {3.12, 0.25, 0, 20, 3.0},  // 12.48 steps
        {3.13, 0, 0, 20, 3.13},    // no step: unsnapped
        {3.13, -1, 0, 20, 3.13},
        {-2.5, 1, -180, 180, -3}, // halves away from zero
        {2.5, 1, -180, 180, 3},
        {-4, 1, 0, 255, 0},
        {300, 1, 0, 255, 255},
        {19.9, 0.25, 0, 20, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_DOUBLE_EQ(ModalTrackingSlider::snapped(c.raw, c.step, c.minimum, c.maximum), c.expected);
    }
}

class ModalTrackingSliderFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        slider.resize(300, 24);
        slider.setOnEditingChanged([this](bool editing) { editingReports.push_back(editing); });
        QObject::connect(&slider, &ModalTrackingSlider::valueEdited, [this](double value) {
            edits.push_back(value);
            slider.setBoundValue(value); // the owner writes its binding back, as the dialog does
        });
        slider.show();
    }

    // Turns a value into a knob position for this fixture's range of 0 to 20 only: 5 sits at a
    // quarter of the resolution.
    int positionOf(double value) const { return int(std::lround(value / 20 * ModalTrackingSlider::resolution)); }

    ModalTrackingSlider slider{0, 20, 0.25};
    std::vector<bool> editingReports;
    std::vector<double> edits;
};

TEST_F(ModalTrackingSliderFixture, AKnobMovementReportsTheSnappedValue)
{
    slider.setSliderPosition(positionOf(3.13));
    ASSERT_FALSE(edits.empty());
    EXPECT_DOUBLE_EQ(edits.back(), 3.25);
    slider.setSliderPosition(positionOf(3.12));
    EXPECT_DOUBLE_EQ(edits.back(), 3.0);
    EXPECT_TRUE(editingReports.empty()) << "no mouse, no editing reports";
}

TEST_F(ModalTrackingSliderFixture, APressAndReleaseReportEditingAroundTheDrag)
{
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(150, 12));
    EXPECT_TRUE(slider.isTrackingMouse());
    EXPECT_EQ(editingReports, std::vector<bool>{true});
    const int knob = slider.sliderPosition();
    // A value the owner sets during the drag leaves the knob where the mouse has it.
    slider.setBoundValue(1);
    EXPECT_EQ(slider.sliderPosition(), knob);
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(150, 12));
    EXPECT_FALSE(slider.isTrackingMouse());
    EXPECT_EQ(editingReports, (std::vector<bool>{true, false}));
    // Released: the bound value shows.
    EXPECT_EQ(slider.sliderPosition(), positionOf(1));
}

TEST_F(ModalTrackingSliderFixture, KeysMoveByOneStepWithoutEditingReports)
{
    slider.setBoundValue(5);
    slider.setFocus();
    QTest::keyClick(&slider, Qt::Key_Right);
    ASSERT_FALSE(edits.empty());
    EXPECT_DOUBLE_EQ(edits.back(), 5.25);
    EXPECT_TRUE(editingReports.empty());
}

TEST_F(ModalTrackingSliderFixture, AValueOutsideTheRangeShowsAtItsEndAndTheNextMoveClampsIt)
{
    slider.setBoundValue(30);
    EXPECT_EQ(slider.sliderPosition(), ModalTrackingSlider::resolution);
    EXPECT_DOUBLE_EQ(slider.boundValue(), 30) << "showing it does not change it";
    slider.setFocus();
    QTest::keyClick(&slider, Qt::Key_Left);
    // The move starts from the end where the knob shows, not from the stored 30: 20 less one step
    // of 0.25 is 19.75. Stepping from 30 would give 29.75, clamped to 20.
    EXPECT_DOUBLE_EQ(edits.back(), 19.75);
    slider.setBoundValue(-3);
    EXPECT_EQ(slider.sliderPosition(), 0);
    EXPECT_EQ(slider.tickPosition(), QSlider::NoTicks);
}

}
