/*
 * Pins the strings and the case order of the enums behind the dialogs: raw values, titles and
 * symbol names. The tables are compared by position with enumAllCases, so reordering an enum fails
 * here just as renaming a case does. Lookups from raw values are checked for hits and for misses,
 * which must give nullopt.
 */
#include "models/DialogValues.h"

#include <QStringList>

#include <gtest/gtest.h>

TEST(DialogValues, AlignActionsGridFirstThenSingleAxis)
{
    // Columns are raw value, title and symbol name; the row index is the case's position, so row 4
    // is "center".
    const char* expected[][3] = {
        {"topLeft", "Top Left", "arrow.up.left"},
        {"topCenter", "Top Center", "arrow.up"},
        {"topRight", "Top Right", "arrow.up.right"},
        {"middleLeft", "Middle Left", "arrow.left"},
        {"center", "Center", "smallcircle.filled.circle"},
        {"middleRight", "Middle Right", "arrow.right"},
        {"bottomLeft", "Bottom Left", "arrow.down.left"},
        {"bottomCenter", "Bottom Center", "arrow.down"},
        {"bottomRight", "Bottom Right", "arrow.down.right"},
        {"horizontalLeft", "Align Left", "arrow.left.to.line"},
        {"horizontalCenter", "Center Horizontally", "arrow.left.and.right"},
        {"horizontalRight", "Align Right", "arrow.right.to.line"},
        {"verticalTop", "Align Top", "arrow.up.to.line"},
        {"verticalMiddle", "Center Vertically", "arrow.up.and.down"},
        {"verticalBottom", "Align Bottom", "arrow.down.to.line"},
    };
    const auto& all = enumAllCases<AlignObjectAction>();
    // Must be an ASSERT: with a sixteenth case the loop would otherwise read expected[15], past
    // the table's end.
    ASSERT_EQ(all.size(), 15u);
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(rawValue(all[i]), QLatin1String(expected[i][0]));
        EXPECT_EQ(title(all[i]), QLatin1String(expected[i][1]));
        EXPECT_EQ(symbolName(all[i]), QLatin1String(expected[i][2]));
    }
}

TEST(DialogValues, ColorRemovalPresetTitles)
{
    const char* expected[] = {"Primary Color", "Secondary Color", "White", "Black", "Red", "Blue",
                              "Green", "Yellow", "Cyan", "Magenta", "Orange", "Purple"};
    const auto& all = enumAllCases<ColorRemovalPreset>();
    ASSERT_EQ(all.size(), std::size(expected));
    for (size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(title(all[i]), QLatin1String(expected[i]));
    // The lookup takes the raw value "magenta", not the title "Magenta".
    EXPECT_EQ(enumFromRawValue<ColorRemovalPreset>(QStringLiteral("magenta")), ColorRemovalPreset::magenta);

    // The two differ only in the first field, 1 against 1.25, so the comparison has to take that
    // field into account.
    const ColorRemovalSettings a{1, 0, ColorRemovalPreset::white};
    const ColorRemovalSettings b{1.25, 0, ColorRemovalPreset::white};
    EXPECT_NE(a, b);
}

TEST(DialogValues, RawValuesAreCaseNamesAndTypesStayApart)
{
    // Both enums have a "center"; the template argument alone decides which one the string
    // becomes.
    EXPECT_EQ(enumFromRawValue<CanvasAnchor>(QStringLiteral("center")), CanvasAnchor::center);
    EXPECT_EQ(enumFromRawValue<AlignObjectAction>(QStringLiteral("center")), AlignObjectAction::center);
    EXPECT_EQ(enumFromRawValue<CanvasAnchor>(QStringLiteral("Center")), std::nullopt);
    // "middleLeft" is a raw value of AlignObjectAction, while CanvasAnchor calls its case "left",
    // so the lookup must fail.
    EXPECT_EQ(enumFromRawValue<CanvasAnchor>(QStringLiteral("middleLeft")), std::nullopt);

    // Joining the names checks spelling, number and order in one comparison.
    QStringList anchors;
    for (CanvasAnchor a : enumAllCases<CanvasAnchor>())
        anchors << rawValue(a);
    EXPECT_EQ(anchors.join(QLatin1Char(' ')),
              QStringLiteral("topLeft top topRight left center right bottomLeft bottom bottomRight"));

    EXPECT_EQ(rawValue(ResolutionUnit::pixelsPerCentimeter), QStringLiteral("pixelsPerCentimeter"));
    EXPECT_EQ(enumFromRawValue<ResolutionUnit>(QStringLiteral("pixelsPerInch")), ResolutionUnit::pixelsPerInch);
    EXPECT_EQ(rawValue(PrintUnit::centimeters), QStringLiteral("centimeters"));
    EXPECT_EQ(enumFromRawValue<PrintUnit>(QStringLiteral("inches")), PrintUnit::inches);
}
