/*
 * Checks a slider row that edits a number it does not own: reads and writes go through two
 * callbacks, here backed by a plain double. Values enter by direct call, typed text or slider
 * action, and the tests compare what reaches the double with what the field and slider then show.
 * A change made to the double from outside appears after refresh().
 */
#include "views/panels/ColorSliderRow.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTest>

#include <cmath>
#include <vector>

namespace {

// A row over a plain double, recording every write that reaches it.
struct RowFixture : ::testing::Test {
    // Declared before row because members are constructed in order and the row's callbacks use
    // both of these.
    double stored = 10;
    std::vector<double> writes;
    ColorSliderRow row{QStringLiteral("R:"),
                       {[this] { return stored; },
                        [this](double value) {
                            stored = value;
                            writes.push_back(value);
                        }},
                       0, 255, Qt::red};

    void type(const QString& text)
    {
        row.numberField()->setFocus();
        // Selecting the old text makes the typed keys replace it instead of adding to it.
        row.numberField()->selectAll();
        QTest::keyClicks(row.numberField(), text);
        QTest::keyClick(row.numberField(), Qt::Key_Return);
    }
};

TEST_F(RowFixture, WritesAreClampedToTheRangeAndRoundedHalvesAwayFromZero)
{
    // Halves go up here, so 12.5 becomes 13 and 254.5 becomes 255, while 12.4 and 0.49 drop to 12
    // and 0. Out-of-range input lands on the nearer end, 999 on 255 and -3 on 0.
    const struct {
        double written;
        double stored;
    } cases[] = {{999, 255}, {-3, 0}, {12.5, 13}, {12.4, 12}, {254.5, 255}, {0.49, 0}, {255, 255}, {0, 0}};
    for (const auto& c : cases) {
        row.setSanitizedValue(c.written);
        EXPECT_EQ(stored, c.stored) << c.written;
        // The field and the slider show the stored whole number.
        EXPECT_EQ(row.numberField()->text(), QLocale().toString(c.stored, 'f', 0)) << c.written;
        EXPECT_EQ(row.slider()->value(), static_cast<int>(c.stored)) << c.written;
    }
}

TEST_F(RowFixture, ReadsTheValueRoundedAndShowsChangesMadeElsewhere)
{
    // Set behind the row's back, so the widgets can learn of it only through refresh().
    stored = 140.25;
    row.refresh();
    EXPECT_EQ(row.sanitizedValue(), 140);
    EXPECT_EQ(row.numberField()->text(), QStringLiteral("140"));
    EXPECT_EQ(row.slider()->value(), 140);
    stored = 127.5;
    row.refresh();
    EXPECT_EQ(row.sanitizedValue(), 128);
    // Refreshing writes nothing back.
    EXPECT_TRUE(writes.empty());
}

TEST_F(RowFixture, TypedNumbersAreWrittenSanitizedAndOtherTextIsRejected)
{
    row.show();
    type(QStringLiteral("200"));
    EXPECT_EQ(stored, 200);
    type(QStringLiteral("1000"));
    EXPECT_EQ(stored, 255);
    EXPECT_EQ(row.numberField()->text(), QStringLiteral("255"));
    type(QStringLiteral("-7"));
    EXPECT_EQ(stored, 0);
    type(QStringLiteral("99.5"));
    EXPECT_EQ(stored, 100);
    // Comparing the count as well as the value catches a rejected text that rewrites the same 100.
    const size_t acceptedWrites = writes.size();

    // The last three look numeric to some parsers, and 1e999 is beyond the range of a double, yet
    // none may be stored.
    for (const QString& bad : {QStringLiteral("abc"), QStringLiteral(""), QStringLiteral("12px"), QStringLiteral("nan"),
                               QStringLiteral("inf"), QStringLiteral("1e999")}) {
        type(bad);
        EXPECT_EQ(stored, 100) << bad.toStdString();
        EXPECT_EQ(row.numberField()->text(), QStringLiteral("100")) << bad.toStdString();
    }
    EXPECT_EQ(writes.size(), acceptedWrites);
}

TEST_F(RowFixture, TheSliderWritesWholeStepsWithinTheRange)
{
    row.show();
    row.slider()->setValue(37);
    EXPECT_EQ(stored, 37);
    row.slider()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(stored, 38);
    row.slider()->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(stored, 255);
    EXPECT_EQ(row.slider()->minimum(), 0);
    EXPECT_EQ(row.slider()->maximum(), 255);
}

TEST(ColorSliderRowTest, AHueRowRunsFrom0To360InStepsOf1AndLaysOutLabelSliderAndField)
{
    double degrees = 0;
    // The callbacks hold degrees by reference, so it is declared first and outlives the row.
    ColorSliderRow row(QStringLiteral("H:"), {[&] { return degrees; }, [&](double value) { degrees = value; }}, 0, 360,
                       Qt::magenta);
    row.resize(238, row.sizeHint().height());
    row.show();
    EXPECT_EQ(row.slider()->maximum(), 360);
    EXPECT_EQ(row.slider()->singleStep(), 1);
    row.slider()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(degrees, 1);
    EXPECT_EQ(row.label()->text(), QStringLiteral("H:"));
    EXPECT_EQ(row.label()->width(), 18);
    EXPECT_EQ(row.numberField()->width(), 54);
    // Label, slider and field from left to right, the slider taking the rest of the width.
    EXPECT_EQ(row.slider()->x(), 18 + 6);
    EXPECT_EQ(row.numberField()->x() + 54, 238);
    // That leaves 154 pixels: the slider runs from 24 to 178, and after a gap of 6 the field
    // starts at 184.
    EXPECT_EQ(row.slider()->width(), 238 - 18 - 54 - 2 * 6);
}

}
