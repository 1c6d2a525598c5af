/*
 * Checks the painting tools' stored strings, display texts, palette order and behaviour flags,
 * along with the smaller shape and text option enums. Two lists of tools are involved:
 * allDeclaredPaintTools holds every tool, while enumAllCases holds those shown in the palette.
 * Tests that must cover all tools loop over the first. Tools are named by stored string in the
 * expected values, so the flag and palette tests depend on the strings that the parsing tests pin
 * down.
 */
#include "models/ToolVocabulary.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <set>

namespace {

// Turns a list into one line of stored strings, so a single comparison covers content and order,
// and a failure prints both lists readably.
QString joined(const std::vector<PaintTool>& tools)
{
    QStringList names;
    for (PaintTool t : tools)
        names << rawValue(t);
    return names.join(QLatin1Char(' '));
}

}

TEST(ToolVocabulary, StoredStringsParseExactlyAndCaseSensitively)
{
    struct Case {
        const char* text;
        std::optional<PaintTool> tool;
    };
    // Stored strings often differ from the enumerator names: paintbrush is stored as "brush", pan
    // as "hand" and rectangleSelect as "select". The enumerator name must not parse in those
    // cases. Note that "rectangle" is a different tool from "select". Blanks are not trimmed and
    // empty text gives no tool.
    const Case cases[] = {
        {"brush", PaintTool::paintbrush},
        {"paintbrush", std::nullopt},
        {"hand", PaintTool::pan},
        {"pan", std::nullopt},
        {"fill", PaintTool::paintBucket},
        {"line", PaintTool::lineCurve},
        {"lineCurve", std::nullopt},
        {"select", PaintTool::rectangleSelect},
        {"Select", std::nullopt},
        {"rectangleSelect", std::nullopt},
        {"rectangle", PaintTool::rectangle},
        {"ellipse", PaintTool::ellipse},
        {"colorPicker", PaintTool::colorPicker},
        {"shapes", PaintTool::shapes},
        {"", std::nullopt},
        {" brush", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(enumFromRawValue<PaintTool>(QString::fromLatin1(c.text)), c.tool) << c.text;
}

TEST(ToolVocabulary, EveryDeclaredToolRoundTripsThroughItsStoredString)
{
    const auto& all = allDeclaredPaintTools();
    // Two more than the palette shows, since the legacy rectangle and ellipse tools are counted
    // here.
    ASSERT_EQ(all.size(), 21u);
    EXPECT_EQ(all.front(), PaintTool::rectangleSelect);
    EXPECT_EQ(all.back(), PaintTool::ellipse);
    std::set<QString> seen;
    for (PaintTool t : all) {
        EXPECT_EQ(enumFromRawValue<PaintTool>(rawValue(t)), t) << rawValue(t).toStdString();
        // insert answers false in second when the string is already present, so two tools sharing
        // a stored string would be caught here.
        EXPECT_TRUE(seen.insert(rawValue(t)).second) << "duplicate " << rawValue(t).toStdString();
        EXPECT_FALSE(title(t).isEmpty());
        EXPECT_FALSE(symbolName(t).isEmpty());
        EXPECT_TRUE(helpDescription(t).endsWith(QLatin1Char('.')));
    }
}

TEST(ToolVocabulary, TextsOfSampleTools)
{
    struct Case {
        PaintTool tool;
        const char* title;
        const char* symbol;
        const char* help;
    };
    const Case cases[] = {
        {PaintTool::rectangleSelect, "Rectangle Select", "selection.pin.in.out",
         "Defines a rectangular or square selection region."},
        {PaintTool::pan, "Pan", "hand.draw", "Drag to scroll around the image."},
        {PaintTool::lineCurve, "Line/Curve", "line.diagonal", "Draws straight lines on the active layer."},
        {PaintTool::cloneStamp, "Clone Stamp", "rectangle.on.rectangle",
         "Paints by stamping sampled pixels; currently paints with the active color."},
        {PaintTool::ellipse, "Ellipse", "circle", "Legacy ellipse outline tool."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(title(c.tool), QString::fromUtf8(c.title));
        EXPECT_EQ(symbolName(c.tool), QString::fromUtf8(c.symbol));
        EXPECT_EQ(helpDescription(c.tool), QString::fromUtf8(c.help));
    }
}

TEST(ToolVocabulary, PaletteOrderIsRowByRowWithoutLegacyTools)
{
    // Nineteen of the 21 declared tools: rectangle and ellipse are left out, though their stored
    // strings still parse.
    EXPECT_EQ(joined(enumAllCases<PaintTool>()),
              QStringLiteral("select moveSelectedPixels lassoSelect moveSelection ellipseSelect zoom magicWand hand "
                             "fill gradient brush eraser pencil colorPicker cloneStamp recolor text line shapes"));
}

TEST(ToolVocabulary, BehaviourFlagsHoldExactlyForTheirTools)
{
    using Flag = bool (*)(PaintTool);
    struct Case {
        const char* name;
        Flag flag;
        const char* trueFor; // stored strings
    };
    // The lists are related: the tools that keep an aspect ratio and those that snap their angle
    // together make up the ones drawn from endpoints, with no overlap. Those that create a
    // selection region are all among the users of the selection gesture, which adds magicWand and
    // the two move tools.
    const Case cases[] = {
        {"drawsContinuousStroke", drawsContinuousStroke, "brush eraser pencil cloneStamp recolor"},
        {"drawsFromEndpoints", drawsFromEndpoints, "gradient line shapes rectangle ellipse"},
        {"constrainsEndpointAspectRatio", constrainsEndpointAspectRatio, "shapes rectangle ellipse"},
        {"snapsEndpointAngle", snapsEndpointAngle, "gradient line"},
        {"createsSelectionRegion", createsSelectionRegion, "select lassoSelect ellipseSelect"},
        {"usesSelectionGesture", usesSelectionGesture,
         "select lassoSelect ellipseSelect magicWand moveSelectedPixels moveSelection"},
        {"usesHardnessControl", usesHardnessControl, "eraser pencil line"},
    };
    for (const Case& c : cases) {
        const QStringList expected = QString::fromLatin1(c.trueFor).split(QLatin1Char(' '));
        // Asks about every declared tool, so a flag that holds for a tool outside its list fails
        // too. For usesHardnessControl, three tools must answer true and the other 18 false, brush
        // among them.
        for (PaintTool t : allDeclaredPaintTools())
            EXPECT_EQ(c.flag(t), expected.contains(rawValue(t))) << c.name << " of " << rawValue(t).toStdString();
    }
}

TEST(ToolVocabulary, ShapeOptions)
{
    // These strings live in their own enum: "rectangle" here gives a CanvasShape, while the same
    // text parsed as a PaintTool gives the legacy tool.
    EXPECT_EQ(enumAllCases<CanvasShape>().size(), 8u);
    EXPECT_EQ(enumFromRawValue<CanvasShape>(QStringLiteral("rectangle")), CanvasShape::rectangle);
    EXPECT_EQ(enumFromRawValue<CanvasShape>(QStringLiteral("rightTriangle")), CanvasShape::rightTriangle);
    EXPECT_EQ(enumFromRawValue<CanvasShape>(QStringLiteral("Triangle")), std::nullopt);

    EXPECT_TRUE(includesFill(ShapeDrawingMode::fill));
    EXPECT_FALSE(includesOutline(ShapeDrawingMode::fill));
    EXPECT_FALSE(includesFill(ShapeDrawingMode::outline));
    EXPECT_TRUE(includesOutline(ShapeDrawingMode::outline));
    // The combined mode answers yes to both questions, so fill and outline have to be tested
    // separately rather than as alternatives.
    EXPECT_TRUE(includesFill(ShapeDrawingMode::fillAndOutline));
    EXPECT_TRUE(includesOutline(ShapeDrawingMode::fillAndOutline));
    EXPECT_EQ(enumFromRawValue<ShapeDrawingMode>(QStringLiteral("fillAndOutline")), ShapeDrawingMode::fillAndOutline);

    EXPECT_EQ(enumFromRawValue<CanvasTextAlignment>(QStringLiteral("center")), CanvasTextAlignment::center);
    EXPECT_EQ(enumFromRawValue<CanvasTextAlignment>(QStringLiteral("centre")), std::nullopt);
}
