/*
 * Exercises the colour panel against a ProjectStore that holds the primary and secondary colours.
 * Swatches, the hue wheel, the numeric rows and the swap button write to the store, and the rows,
 * wheel and colour stack are read back to see that they follow it. Hue, saturation and brightness
 * are worked out from the stored red, green and blue, so hue and saturation get lost on greys and
 * black. Further tests cover the animated change between the narrow and the wide panel, painting
 * during it, and the panel's place in the editor.
 */
#include "common/EventLoopWait.h"
#include "common/PainterWarnings.h"
#include "stores/ProjectStore.h"
#include "views/panels/ColorPaletteView.h"
#include "views/panels/ColorStackView.h"
#include "views/panels/ColorSwatchButton.h"
#include "views/editor/EditorContentView.h"
#include "views/editor/EditorWorkspace.h"
#include "views/editor/ToolsPalette.h"
#include "views/panels/HueWheelView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <vector>

namespace {

// For colours that pass through a hue, saturation and brightness conversion, where floating point
// may leave tiny errors. Colours that are written as they are get compared exactly instead.
void expectColorNear(const ColorValue& actual, const ColorValue& expected, const std::string& label = {})
{
    EXPECT_NEAR(actual.red, expected.red, 1e-9) << label;
    EXPECT_NEAR(actual.green, expected.green, 1e-9) << label;
    EXPECT_NEAR(actual.blue, expected.blue, 1e-9) << label;
    EXPECT_NEAR(actual.alpha, expected.alpha, 1e-9) << label;
}

// Waits for the panel's size animation to end at `width`.
bool waitForWidth(const ColorPaletteView& panel, int width)
{
    // Both parts are needed: the width alone could match while the animation is still running, and
    // an idle panel could be at the other width.
    return waitUntil([&] { return !panel.isAnimating() && panel.width() == width; });
}

// The panel takes a reference to the store, so the store is declared first and outlives it. read
// and write find a row by its label and dereference what row() returns, so the label must be one
// the panel has.
struct PanelFixture : ::testing::Test {
    ProjectStore store{false};
    ColorPaletteView panel{store};

    double read(const char* label) { return panel.row(QString::fromLatin1(label))->sanitizedValue(); }
    void write(const char* label, double value) { panel.row(QString::fromLatin1(label))->setSanitizedValue(value); }
};

TEST_F(PanelFixture, SwatchThreeSetsExactlyItsGreyAndTheRowsReadIt)
{
    store.setSecondaryColor({0.1, 0.2, 0.3, 0.4});
    ASSERT_EQ(panel.swatches().size(), 18u);
    QTest::mouseClick(panel.swatches()[2], Qt::LeftButton);
    EXPECT_EQ(store.primaryColor(), (ColorValue{0.55, 0.55, 0.55, 1}));
    EXPECT_EQ(store.secondaryColor(), (ColorValue{0.1, 0.2, 0.3, 0.4}));
    // 0.55 x 255 = 140.25.
    EXPECT_EQ(read("R:"), 140);
    EXPECT_EQ(read("G:"), 140);
    EXPECT_EQ(read("B:"), 140);
    EXPECT_EQ(read("H:"), 0);
    EXPECT_EQ(read("S:"), 0);
    // Brightness is the largest component on a scale of 100: 0.55 gives 55. A grey has no spread
    // between its components, so hue and saturation read 0.
    EXPECT_EQ(read("V:"), 55);
    EXPECT_EQ(read("A:"), 255);

    // Every swatch sets its own colour, and only the primary colour.
    for (ColorSwatchButton* swatch : panel.swatches()) {
        QTest::mouseClick(swatch, Qt::LeftButton);
        EXPECT_EQ(store.primaryColor(), swatch->color());
        EXPECT_EQ(store.secondaryColor(), (ColorValue{0.1, 0.2, 0.3, 0.4}));
    }
    EXPECT_EQ(panel.swatches()[9]->color(), (ColorValue{0.45, 0.16, 0.88, 1}));
    EXPECT_EQ(panel.swatches()[17]->color(), (ColorValue{1, 0.68, 0.92, 1}));
}

TEST_F(PanelFixture, SwappingWritesThePrimaryColourFirstAndTwiceGivesBothBack)
{
    const ColorValue red{1, 0, 0, 1}, translucentBlue{0, 0, 1, 0.5};
    store.setPrimaryColor(red);
    store.setSecondaryColor(translucentBlue);
    std::vector<std::string> order;
    // Connected after both colours are set, so the list holds only the writes of the swap.
    QObject::connect(&store, &ProjectStore::primaryColorChanged, [&] { order.push_back("primary"); });
    QObject::connect(&store, &ProjectStore::secondaryColorChanged, [&] { order.push_back("secondary"); });

    panel.colorStack()->swapButton()->click();
    EXPECT_EQ(store.primaryColor(), translucentBlue);
    EXPECT_EQ(store.secondaryColor(), red);
    EXPECT_EQ(order, (std::vector<std::string>{"primary", "secondary"}));
    EXPECT_EQ(panel.colorStack()->primaryColor(), translucentBlue);
    EXPECT_EQ(panel.colorStack()->secondaryColor(), red);

    // Calls the exchange directly instead of through the button; the second swap has to restore
    // both colours, the half transparent alpha included.
    panel.swapColors();
    EXPECT_EQ(store.primaryColor(), red);
    EXPECT_EQ(store.secondaryColor(), translucentBlue);
}

TEST_F(PanelFixture, TheStacksDefaultsAreTheStoresBlackAndWhite)
{
    EXPECT_EQ(panel.colorStack()->primaryColor(), ColorValue::black());
    EXPECT_EQ(panel.colorStack()->secondaryColor(), ColorValue::white());
    EXPECT_EQ(panel.hueWheel()->color(), ColorValue::black());
}

TEST_F(PanelFixture, FollowsColoursThatTheStoreGetsElsewhere)
{
    // As the colour picker tool or a restored setting would.
    store.setPrimaryColor({0.5, 1, 0, 0.25});
    store.setSecondaryColor({0, 0, 0, 0});
    EXPECT_EQ(panel.colorStack()->primaryColor(), (ColorValue{0.5, 1, 0, 0.25}));
    EXPECT_EQ(panel.colorStack()->secondaryColor(), (ColorValue{0, 0, 0, 0}));
    EXPECT_EQ(panel.hueWheel()->color(), (ColorValue{0.5, 1, 0, 0.25}));
    EXPECT_EQ(read("R:"), 128); // 127.5 rounds away from zero
    // Green is the largest component and red lies halfway: 60 x (2 + (0 - 0.5) / 1) = 90 degrees.
    EXPECT_EQ(read("H:"), 90);
    EXPECT_EQ(read("S:"), 100);
    EXPECT_EQ(read("A:"), 64); // 63.75
    EXPECT_EQ(panel.row(QStringLiteral("H:"))->numberField()->text(), QStringLiteral("90"));
}

TEST_F(PanelFixture, TheWheelWritesThePrimaryColourOnly)
{
    store.setPrimaryColor({0.2, 0.2, 0.2, 0.6});
    HueWheelView* wheel = panel.hueWheel();
    const QPointF center = wheel->wheelCenter();
    // Straight left on the rim: cyan, alpha kept.
    wheel->updateColor(center - QPointF(wheel->wheelRadius(), 0), center, wheel->wheelRadius());
    // The grey had a brightness of 0.2, yet the cyan comes out at full brightness: of the old
    // colour only the alpha is kept.
    expectColorNear(store.primaryColor(), {0, 1, 1, 0.6});
    EXPECT_EQ(store.secondaryColor(), ColorValue::white());
}

TEST_F(PanelFixture, ComponentRowsReplaceOneComponentAsAFractionOf255)
{
    store.setPrimaryColor({0.2, 0.4, 0.6, 0.8});
    write("A:", 128);
    // The row counts from 0 to 255 and the store from 0 to 1, so 128 becomes 128 / 255, about
    // 0.502. The other components must stay exactly as they were.
    EXPECT_EQ(store.primaryColor(), (ColorValue{0.2, 0.4, 0.6, 128.0 / 255}));
    write("R:", 255);
    EXPECT_EQ(store.primaryColor(), (ColorValue{1, 0.4, 0.6, 128.0 / 255}));
    write("G:", 300); // clamped by the row
    EXPECT_EQ(store.primaryColor().green, 1);
    write("B:", -5);
    EXPECT_EQ(store.primaryColor().blue, 0);

    // The binding itself clamps values that come past the row.
    panel.componentBinding(&ColorValue::red, 255).set(-40);
    EXPECT_EQ(store.primaryColor().red, 0);
    panel.componentBinding(&ColorValue::red, 255).set(1000);
    EXPECT_EQ(store.primaryColor().red, 1);
    // 0.55 x 255 = 140.25 reads as 140; 0.5 x 255 = 127.5 as 128.
    store.setPrimaryColor({0.55, 0.5, 0, 1});
    EXPECT_EQ(panel.componentBinding(&ColorValue::red, 255).get(), 140);
    EXPECT_EQ(panel.componentBinding(&ColorValue::green, 255).get(), 128);
}

TEST_F(PanelFixture, HueSaturationAndBrightnessRowsKeepTheAlphaAndTheOtherTwo)
{
    store.setPrimaryColor({1, 0, 0, 0.5});
    write("H:", 120);
    expectColorNear(store.primaryColor(), {0, 1, 0, 0.5}, "green");
    write("S:", 50);
    // At full brightness, half saturation lifts the other two components to 1 x (1 - 0.5) = 0.5.
    expectColorNear(store.primaryColor(), {0.5, 1, 0.5, 0.5}, "half saturated green");
    write("V:", 50);
    // Half the brightness scales all three components: 0.5, 1, 0.5 becomes 0.25, 0.5, 0.25.
    expectColorNear(store.primaryColor(), {0.25, 0.5, 0.25, 0.5}, "darker");
    EXPECT_EQ(read("H:"), 120);
    EXPECT_EQ(read("S:"), 50);
    EXPECT_EQ(read("V:"), 50);
    // 360 degrees is a full turn: red again.
    write("H:", 360);
    expectColorNear(store.primaryColor(), {0.5, 0.25, 0.25, 0.5}, "red hue");
}

TEST_F(PanelFixture, GreysAndBlackStayGreyUnderHueAndSaturationWrites)
{
    store.setPrimaryColor({0.55, 0.55, 0.55, 1});
    write("H:", 200);
    expectColorNear(store.primaryColor(), {0.55, 0.55, 0.55, 1}, "grey after H");
    // With a saturation of 0 the hue makes no difference to the colour, and the 200 is not
    // remembered for the row: it reads 0 again.
    EXPECT_EQ(read("H:"), 0);

    store.setPrimaryColor({0, 0, 0, 0.7});
    write("S:", 80);
    expectColorNear(store.primaryColor(), {0, 0, 0, 0.7}, "black after S");
    write("H:", 45);
    expectColorNear(store.primaryColor(), {0, 0, 0, 0.7}, "black after H");
}

TEST_F(PanelFixture, BrightnessZeroLosesHueAndSaturationSoFullBrightnessGivesWhite)
{
    store.setPrimaryColor({0.2, 0.4, 0.9, 1});
    write("V:", 0);
    expectColorNear(store.primaryColor(), {0, 0, 0, 1}, "black");
    // Black reads as saturation 0, so raising the brightness gives three equal components, and not
    // the blue from before.
    write("V:", 100);
    expectColorNear(store.primaryColor(), {1, 1, 1, 1}, "white");
}

TEST_F(PanelFixture, TypedEntriesReachThePrimaryColourAndBadTextIsRejected)
{
    panel.setExpanded(true);
    panel.show();
    store.setPrimaryColor({0, 0, 0, 1});
    QLineEdit* red = panel.row(QStringLiteral("R:"))->numberField();
    // Selecting the old text first makes the keys replace it, and Return commits the entry.
    const auto type = [&](QLineEdit* field, const QString& text) {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    };
    type(red, QStringLiteral("51"));
    EXPECT_EQ(store.primaryColor(), (ColorValue{51.0 / 255, 0, 0, 1}));
    type(red, QStringLiteral("red"));
    EXPECT_EQ(store.primaryColor(), (ColorValue{51.0 / 255, 0, 0, 1}));
    // The rejected text is taken back too, so the field shows the last valid value, 51.
    EXPECT_EQ(red->text(), QStringLiteral("51"));
    type(panel.row(QStringLiteral("V:"))->numberField(), QStringLiteral("100"));
    // The red of 51 / 255 has full saturation, so brightness 100 raises it to 1 and leaves green
    // and blue at 0.
    expectColorNear(store.primaryColor(), {1, 0, 0, 1}, "full brightness");
}

TEST_F(PanelFixture, MoreAndLessToggleTheNumericColumnAndTheWidth)
{
    EXPECT_FALSE(panel.isExpanded());
    EXPECT_EQ(panel.moreButton()->text(), QStringLiteral("More >>"));
    EXPECT_EQ(panel.sizeHint().width(), 218);
    panel.show();
    EXPECT_EQ(panel.width(), 218);
    EXPECT_FALSE(panel.advancedPanel()->isVisible());

    QTest::mouseClick(panel.moreButton(), Qt::LeftButton);
    EXPECT_TRUE(panel.isExpanded());
    EXPECT_EQ(panel.moreButton()->text(), QStringLiteral("<< Less"));
    ASSERT_TRUE(waitForWidth(panel, 476));
    EXPECT_TRUE(panel.advancedPanel()->isVisible());
    EXPECT_EQ(panel.rows().size(), 7u);
    // Every row lies inside the panel.
    for (ColorSliderRow* row : panel.rows()) {
        // A row's own geometry is relative to its parent widget, so its corner is mapped to the
        // panel before the two are compared.
        const QRect inPanel(row->mapTo(&panel, QPoint(0, 0)), row->size());
        EXPECT_TRUE(panel.rect().contains(inPanel)) << row->label()->text().toStdString();
    }

    QTest::mouseClick(panel.moreButton(), Qt::LeftButton);
    EXPECT_EQ(panel.moreButton()->text(), QStringLiteral("More >>"));
    // The column stays while it fades out and goes once the panel is back to its narrow width.
    EXPECT_TRUE(panel.advancedPanel()->isVisible());
    ASSERT_TRUE(waitForWidth(panel, 218));
    EXPECT_FALSE(panel.advancedPanel()->isVisible());

    // Turned back half way, the panel ends in the state of the last click.
    panel.moreButton()->click();
    // Waits until the panel has begun to grow, so that the next click turns the animation around
    // midway.
    ASSERT_TRUE(waitUntil([&] { return panel.width() > 218; }));
    panel.moreButton()->click();
    ASSERT_TRUE(waitForWidth(panel, 218));
    EXPECT_FALSE(panel.isExpanded());
    EXPECT_FALSE(panel.advancedPanel()->isVisible());
    // A new panel that was never expanded gives the size to match, height included.
    const ColorPaletteView fresh(store);
    EXPECT_EQ(panel.size(), fresh.sizeHint());
}

// The numeric column fades while the panel, which draws its own shadow, grows or shrinks over
// it: every frame of that, painted as it lies in a window, paints without a painter warning.
TEST(ColorPaletteViewTest, GrowingAndShrinkingPaintsWithoutAPainterWarning)
{
    ProjectStore store(false);
    QWidget window;
    window.resize(700, 600);
    auto* panel = new ColorPaletteView(store, &window);
    panel->move(20, 20);
    window.show();
    // Until the window is exposed a repaint may draw nothing, and the test would pass without
    // having tried anything.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Only warnings recorded after this point count, not those of earlier tests.
    const size_t mark = PainterWarnings::count();

    for (const int width : {ColorPaletteView::expandedWidth, ColorPaletteView::collapsedWidth,
                            ColorPaletteView::expandedWidth, ColorPaletteView::collapsedWidth}) {
        QTest::mouseClick(panel->moreButton(), Qt::LeftButton);
        ASSERT_TRUE(panel->isAnimating());
        // A frame of the fade, painted at once rather than when the event loop gets to it.
        window.repaint();
        ASSERT_TRUE(waitForWidth(*panel, width));
        window.repaint();
    }
    EXPECT_FALSE(panel->isExpanded());
    const std::vector<QString> warnings = PainterWarnings::since(mark);
    // front() is evaluated only when the expectation fails, that is when the list has an element.
    EXPECT_TRUE(warnings.empty()) << warnings.front().toStdString();
}

TEST_F(PanelFixture, TheStackDrawsPrimaryInFrontAndTheSwapButtonOverNeitherSquare)
{
    ColorStackView stack;
    stack.setColors({1, 0, 0, 1}, {0, 0, 1, 1});
    // grab() renders the widget without showing it. The points below probe the primary square
    // alone, the overlap, and the secondary square alone at two places.
    const QImage image = stack.grab().toImage();
    EXPECT_EQ(image.pixelColor(10, 10), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(30, 30), QColor(255, 0, 0)); // the overlap shows the primary colour
    EXPECT_EQ(image.pixelColor(55, 55), QColor(0, 0, 255));
    EXPECT_EQ(image.pixelColor(45, 30), QColor(0, 0, 255));
    const QRect button = stack.swapButton()->geometry();
    EXPECT_EQ(button, QRect(42, 4, 20, 20));
    EXPECT_FALSE(button.intersects(ColorStackView::primaryRect()));
    EXPECT_FALSE(button.intersects(ColorStackView::secondaryRect()));
    EXPECT_TRUE(stack.swapButton()->toolTip().contains(QStringLiteral("Swap primary and secondary colors")));
}

TEST(ColorPaletteViewTest, ThePanelSitsInTheBottomLeftCornerOfTheEditorAndGrowsToTheRight)
{
    ProjectStore store(false);
    EditorContentView view(store, {});
    view.resize(1100, 800);
    view.show();
    QApplication::processEvents();
    ColorPaletteView* panel = view.colorPanel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(view.workspace()->widget(EditorWorkspace::Place::colorPanel), panel);
    // The bottom-left corner, or just beside the tool palette where the window is too short for
    // both in one column; never over the palette.
    const QRect palette = view.toolsPalette()->geometry();
    // bottom() is the last row of the palette, so adding 1 and the gap gives the first row where
    // the panel could sit below it. A panel that starts higher doesn't fit in that column and must
    // stand one gap to the right of the palette.
    const auto expectLeadingPlace = [&](const QRect& frame) {
        if (frame.top() < palette.bottom() + 1 + EditorWorkspace::panelGap)
            EXPECT_EQ(frame.left(), palette.right() + 1 + EditorWorkspace::panelGap);
        else
            EXPECT_EQ(frame.left(), 14);
        EXPECT_FALSE(frame.intersects(palette));
    };
    const QRect inWorkspace(panel->mapTo(view.workspace(), QPoint(0, 0)), panel->size());
    expectLeadingPlace(inWorkspace);
    EXPECT_EQ(inWorkspace.bottom() + 1, view.workspace()->height() - 18);

    panel->moreButton()->click();
    ASSERT_TRUE(waitForWidth(*panel, 476));
    QApplication::processEvents();
    // The same rules for the left and bottom edges hold at 476 pixels wide, so the extra width
    // goes to the right.
    const QRect expanded(panel->mapTo(view.workspace(), QPoint(0, 0)), panel->size());
    expectLeadingPlace(expanded);
    EXPECT_EQ(expanded.bottom() + 1, view.workspace()->height() - 18);

    // A click in the editor's panel reaches the store.
    QTest::mouseClick(panel->swatches()[3], Qt::LeftButton);
    EXPECT_EQ(store.primaryColor(), (ColorValue{0.9, 0.05, 0.12, 1}));
}

}
