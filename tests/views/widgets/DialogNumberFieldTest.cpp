/*
 * Covers both directions of the dialogs' number field: writing a value in the default locale's
 * style, and taking typed text or stepper clicks back as a value. Typed numbers pass through
 * without limits, while the stepper keeps to its range.
 */
#include "views/dialogs/DialogTestSupport.h"

#include <QToolButton>

#include <cmath>
#include <limits>

namespace {

class DialogNumberFieldTest : public DialogTest {};

TEST_F(DialogNumberFieldTest, ShowsTheLocalesDigitsWithinItsSpanOfFractionDigits)
{
    struct Case {
        double value;
        int minimumDigits, maximumDigits;
        QString expected;
    };
    // Two of these go beyond plain rounding: -0.001 rounds to zero and must drop its minus sign,
    // and 12.5 without fraction digits goes up to 13, not to the even 12.
    const Case cases[] = {
        {800, 0, 2, QStringLiteral("800")},         {11.1111, 0, 2, QStringLiteral("11.11")},
        {76.2, 0, 2, QStringLiteral("76.2")},       {28.346, 0, 2, QStringLiteral("28.35")},
        {1, 2, 2, QStringLiteral("1.00")},          {12345.5, 0, 2, QStringLiteral("12,345.5")},
        {-0.001, 0, 2, QStringLiteral("0")},        {12.5, 0, 0, QStringLiteral("13")},
        {0.004, 2, 2, QStringLiteral("0.00")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(DialogNumberField::format(c.value, c.minimumDigits, c.maximumDigits), c.expected);
    }
    EXPECT_FALSE(DialogNumberField::format(std::numeric_limits<double>::infinity(), 0, 2).isEmpty());

    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(DialogNumberField::format(1234.5, 0, 2), QStringLiteral("1.234,5"));
}

TEST_F(DialogNumberFieldTest, TypedNumbersAreReportedUnboundedAndTextIsRefused)
{
    DialogNumberField field({0, 2, 116, true, QStringLiteral("pixels"), 0});
    field.setValue(10);
    std::vector<double> edits;
    QObject::connect(&field, &DialogNumberField::valueEdited, [&](double value) { edits.push_back(value); });
    type(&field, QStringLiteral("250000.75"));
    type(&field, QStringLiteral("-3"));
    type(&field, QStringLiteral("wide"));
    type(&field, QStringLiteral("inf"));
    type(&field, QStringLiteral("nan"));
    // Text that is no finite number adds no edit, and the field goes back to the last accepted
    // one, -3.
    EXPECT_EQ(edits, (std::vector<double>{250000.75, -3}));
    EXPECT_EQ(field.value(), -3);
    EXPECT_EQ(field.lineEdit()->text(), QStringLiteral("-3"));

    // The stepper moves by one inside 1 … 100,000 only.
    field.stepUpButton()->click();
    // One up from -3 would be -2, which is below the range, so the result is 1.
    EXPECT_EQ(field.value(), 1);
    field.setValue(100000);
    field.stepUpButton()->click();
    EXPECT_EQ(field.value(), 100000);
    field.stepDownButton()->click();
    EXPECT_EQ(field.value(), 99999);
}

}
