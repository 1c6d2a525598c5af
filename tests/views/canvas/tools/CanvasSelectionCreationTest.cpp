#include "CanvasSelectionTestSupport.h"

#include <QGuiApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Rectangle drags at zoom 10, so that a viewport point is a tenth of a canvas pixel.
struct RectCase {
    const char* name;
    QPointF from, to;
    Qt::KeyboardModifiers modifiers;
    std::optional<QRectF> expected;
};

}

TEST(CanvasSelectionCreationTest, RectangleDragsSelectWholePixelsOnTheCanvas)
{
    const RectCase cases[] = {
        {"fractional corners widen outwards", {2.3, 4.7}, {10.2, 8.1}, {}, QRectF(2, 4, 9, 5)},
        {"dragging up and left", {10.2, 8.1}, {2.3, 4.7}, {}, QRectF(2, 4, 9, 5)},
        {"past the edge stops at the edge", {30, 20}, {70, 55}, {}, QRectF(30, 20, 20, 20)},
        {"begun in the padding left of the canvas", {-5, 2}, {6.5, 3.5}, {}, QRectF(0, 2, 7, 2)},
        {"wholly left of the canvas", {-5, 2}, {-1, 9}, {}, std::nullopt},
        {"shift near an edge", {10, 10}, {-20, 50}, Qt::ShiftModifier, QRectF(0, 10, 10, 10)},
        {"shift on a vertical drag squares to the right", {10, 10}, {10, 16}, Qt::ShiftModifier, QRectF(10, 10, 6, 6)},
    };
    for (const RectCase& c : cases) {
        SelectionCanvas f(50, 40, QSize(900, 700), 10);
        f.show();
        f.store->setSelectedTool(PaintTool::rectangleSelect);
        f.drag({f.point(c.from.x(), c.from.y()), f.point(c.to.x(), c.to.y())}, c.modifiers);
        const PaintProject& p = f.project();
        if (c.expected) {
            ASSERT_TRUE(p.pixelSelection) << c.name;
            EXPECT_EQ(rectOf(*p.pixelSelection), *c.expected) << c.name;
            EXPECT_FALSE(p.pixelSelection->maskPNGData) << c.name;
            EXPECT_TRUE(p.isCanvasSelected) << c.name;
            EXPECT_EQ(f.titles(), QStringList({"New", "Select"})) << c.name;
            EXPECT_EQ(f.lastSymbol(), "selection.pin.in.out");
        } else {
            EXPECT_FALSE(p.pixelSelection) << c.name;
            EXPECT_FALSE(p.isCanvasSelected) << c.name;
            EXPECT_EQ(f.titles(), QStringList({"New"})) << c.name;
        }
        EXPECT_FALSE(f.view->isCreatingSelection());
    }
}

TEST(CanvasSelectionCreationTest, TheSelectionFollowsThePointerDuringTheDrag)
{
    SelectionCanvas f(50, 40, QSize(900, 700), 4);
    f.show();
    f.store->setSelectedTool(PaintTool::rectangleSelect);
    f.press(f.point(5, 5));
    f.move(f.point(15, 12));
    ASSERT_TRUE(f.project().pixelSelection);
    EXPECT_EQ(rectOf(*f.project().pixelSelection), QRectF(5, 5, 10, 7));
    f.move(f.point(25, 30));
    EXPECT_EQ(rectOf(*f.project().pixelSelection), QRectF(5, 5, 20, 25));
    EXPECT_EQ(f.titles(), QStringList({"New"})); // recorded only at the end
    f.release(f.point(25, 30));
    EXPECT_EQ(f.titles(), QStringList({"New", "Select"}));
}

TEST(CanvasSelectionCreationTest, EllipseAndLassoMakeMasksOfTheirRegion)
{
    {
        SelectionCanvas f(50, 40, QSize(900, 700), 4);
        f.show();
        f.store->setSelectedTool(PaintTool::ellipseSelect);
        f.drag({f.point(10, 10), f.point(30, 20)});
        const std::optional<PixelSelection>& s = f.project().pixelSelection;
        ASSERT_TRUE(s && s->maskPNGData);
        EXPECT_EQ(rectOf(*s), QRectF(10, 10, 20, 10));
        const QImage mask = *PngCodec::decode(*s->maskPNGData);
        EXPECT_EQ(mask.size(), QSize(20, 10));
        EXPECT_GT(qAlpha(mask.pixel(10, 5)), 200); // centre
        EXPECT_EQ(qAlpha(mask.pixel(0, 0)), 0);    // corner outside the ellipse
    }
    {
        SelectionCanvas f(50, 40, QSize(900, 700), 4);
        f.show();
        f.store->setSelectedTool(PaintTool::lassoSelect);
        // A triangle; the repeated position is stored once.
        f.drag({f.point(10, 10), f.point(30, 10), f.point(30, 10), f.point(10, 30)});
        const std::optional<PixelSelection>& s = f.project().pixelSelection;
        ASSERT_TRUE(s && s->maskPNGData);
        EXPECT_EQ(rectOf(*s), QRectF(10, 10, 20, 20));
        const QImage mask = *PngCodec::decode(*s->maskPNGData);
        EXPECT_GT(qAlpha(mask.pixel(3, 3)), 200);
        EXPECT_EQ(qAlpha(mask.pixel(17, 17)), 0); // beyond the diagonal
        EXPECT_EQ(f.titles(), QStringList({"New", "Select"}));
    }
    {
        // Fewer than three distinct points: the whole bounding rectangle, without a mask.
        SelectionCanvas f(50, 40, QSize(900, 700), 4);
        f.show();
        f.store->setSelectedTool(PaintTool::lassoSelect);
        f.drag({f.point(10, 10), f.point(20.5, 15.5)});
        ASSERT_TRUE(f.project().pixelSelection);
        EXPECT_EQ(rectOf(*f.project().pixelSelection), QRectF(10, 10, 11, 6));
        EXPECT_FALSE(f.project().pixelSelection->maskPNGData);
    }
}

TEST(CanvasSelectionCreationTest, AClickPutsBackTheSelectionItStartedFrom)
{
    struct Case {
        Qt::KeyboardModifiers modifiers;
        bool keepsSelection;
    };
    for (const Case c : {Case{{}, false}, Case{Qt::ControlModifier, true}, Case{Qt::AltModifier, true}}) {
        SelectionCanvas f(50, 40, QSize(900, 700), 10);
        f.show();
        f.store->setSelectedTool(PaintTool::rectangleSelect);
        const PixelSelection before{5, 5, 10, 10, std::nullopt};
        f.setSelection(before);
        // Under 3 points on screen is a click, though its rectangle already covers a pixel.
        f.drag({f.point(20, 20), f.point(20.1, 20.15)}, c.modifiers);
        if (c.keepsSelection) {
            ASSERT_TRUE(f.project().pixelSelection);
            EXPECT_EQ(*f.project().pixelSelection, before);
        } else {
            EXPECT_FALSE(f.project().pixelSelection);
            EXPECT_FALSE(f.project().isCanvasSelected);
        }
        EXPECT_EQ(f.titles(), QStringList({"New"}));
    }
}

TEST(CanvasSelectionCreationTest, ModifiersAddToOrSubtractFromTheSelection)
{
    SelectionCanvas f(50, 40, QSize(900, 700), 4);
    f.show();
    f.store->setSelectedTool(PaintTool::rectangleSelect);
    f.setSelection(PixelSelection{0, 0, 10, 10, std::nullopt});
    f.drag({f.point(20, 0), f.point(30, 10)}, Qt::ControlModifier);
    std::optional<PixelSelection> s = f.project().pixelSelection;
    ASSERT_TRUE(s && s->maskPNGData);
    EXPECT_EQ(rectOf(*s), QRectF(0, 0, 30, 10));
    QImage mask = *PngCodec::decode(*s->maskPNGData);
    EXPECT_GT(qAlpha(mask.pixel(5, 5)), 200);
    EXPECT_EQ(qAlpha(mask.pixel(15, 5)), 0);
    EXPECT_GT(qAlpha(mask.pixel(25, 5)), 200);

    // Alt wins over Ctrl and subtracts.
    f.drag({f.point(0, 0), f.point(10, 10)}, Qt::AltModifier | Qt::ControlModifier);
    s = f.project().pixelSelection;
    ASSERT_TRUE(s);
    EXPECT_EQ(rectOf(*s), QRectF(20, 0, 10, 10));

    // Subtracting all of it leaves no selection but is still a step.
    f.drag({f.point(15, 0), f.point(35, 12)}, Qt::AltModifier);
    EXPECT_FALSE(f.project().pixelSelection);
    EXPECT_FALSE(f.project().isCanvasSelected);
    EXPECT_EQ(f.titles(), QStringList({"New", "Select", "Select", "Select"}));

    // Alt without a selection selects nothing, and records once its rectangle reached a pixel.
    // A step equal to the last one, date included, would not be recorded.
    ASSERT_TRUE(waitUntil([&] { return QDateTime::currentDateTimeUtc() > f.project().lastModified; }));
    f.drag({f.point(1, 1), f.point(9, 9)}, Qt::AltModifier);
    EXPECT_FALSE(f.project().pixelSelection);
    EXPECT_EQ(f.titles().size(), 5);
}

TEST(CanvasSelectionCreationTest, ADragBelowOnePixelRestoresTheBaseAndRecordsNothing)
{
    SelectionCanvas f(50, 40, QSize(900, 700), 40);
    f.show();
    f.store->setSelectedTool(PaintTool::rectangleSelect);
    // 10 points at zoom 40 along a pixel edge: no whole-pixel rectangle, but not a click either.
    f.drag({f.point(10.1, 10), f.point(10.35, 10)});
    EXPECT_FALSE(f.project().pixelSelection);
    EXPECT_EQ(f.titles(), QStringList({"New"}));
}

TEST(CanvasSelectionCreationTest, CreatingMergesFloatingPixelsFirst)
{
    SelectionCanvas f(50, 40, QSize(900, 700), 4);
    QImage red(4, 4, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    f.edit([&](PaintProject& p) {
        p.isCanvasSelected = true;
        p.pixelSelection = PixelSelection{20, 20, 4, 4, std::nullopt};
        p.floatingSelection = FloatingPixelSelection{*PngCodec::encode(red), 4, 4, f.layerID};
    });
    f.show();
    f.store->setSelectedTool(PaintTool::rectangleSelect);
    // Ctrl would add to the selection, but the merge has ended it: only the new rectangle remains.
    f.drag({f.point(1, 1), f.point(5, 5)}, Qt::ControlModifier);
    const PaintProject& p = f.project();
    EXPECT_FALSE(p.floatingSelection);
    ASSERT_TRUE(p.pixelSelection);
    EXPECT_EQ(rectOf(*p.pixelSelection), QRectF(1, 1, 4, 4));
    EXPECT_EQ(f.layerImage().pixelColor(21, 21), QColor(Qt::red));
    EXPECT_EQ(f.titles(), QStringList({"New", "Select"}));
}

namespace {

// A rectangle drag with Shift pressed and released while the pointer stands still: each
// change applies at once, without waiting for the pointer to move.
void dragPressingAndReleasingShift()
{
    SelectionCanvas f(50, 40, QSize(900, 700), 4);
    f.show();
    f.store->setSelectedTool(PaintTool::rectangleSelect);
    f.press(f.point(5, 5));
    f.move(f.point(25, 15));
    EXPECT_EQ(rectOf(*f.project().pixelSelection), QRectF(5, 5, 20, 10));
    QTest::keyPress(f.target(), Qt::Key_Shift);
    EXPECT_EQ(rectOf(*f.project().pixelSelection), QRectF(5, 5, 20, 20));
    // Released as a keyboard reports it, Shift still among the event's modifiers: that leaves
    // no Shift behind in the application's state for later tests.
    QTest::keyRelease(f.target(), Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_EQ(rectOf(*f.project().pixelSelection), QRectF(5, 5, 20, 10));
    f.release(f.point(25, 15));
    EXPECT_EQ(f.titles(), QStringList({"New", "Select"}));
}

}

TEST(CanvasSelectionCreationTest, ShiftPressedAndReleasedDuringADragAppliesAtOnce)
{
    dragPressingAndReleasingShift();
}

// The application's own idea of the held modifiers can be out of date (it follows the last
// input event anywhere). The canvas follows the Shift key events and the modifiers its own
// pointer events carry, so a Shift state left over from earlier input changes nothing.
TEST(CanvasSelectionCreationTest, ShiftDuringADragIsSeenWhateverTheApplicationLastHeardOfShift)
{
    QWidget elsewhere;
    elsewhere.show();
    QTest::mouseClick(&elsewhere, Qt::LeftButton, Qt::ShiftModifier);
    ASSERT_TRUE(QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier)) << "the stale state is set up";

    dragPressingAndReleasingShift();

    QTest::mouseClick(&elsewhere, Qt::LeftButton);
    EXPECT_FALSE(QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier)) << "and cleared again";
}

TEST(CanvasSelectionCreationTest, AStoreCommandInMidDragEndsTheDragAsItStands)
{
    SelectionCanvas f(50, 40, QSize(900, 700), 4);
    f.show();
    f.store->setSelectedTool(PaintTool::rectangleSelect);
    f.press(f.point(5, 5));
    f.move(f.point(15, 15));
    f.store->addLayer(); // announces its change: the selection so far becomes a step first
    f.move(f.point(30, 30));
    f.release(f.point(30, 30));
    EXPECT_EQ(f.titles(), QStringList({"New", "Select", "New Layer"}));
    ASSERT_TRUE(f.project().pixelSelection);
    EXPECT_EQ(rectOf(*f.project().pixelSelection), QRectF(5, 5, 10, 10));
}
