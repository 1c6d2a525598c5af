/*
 * Drives the two selection-moving tools with simulated pointer and key input, then checks the
 * stored selection rectangle, the layer's pixels and the history titles. PaintTool::moveSelection
 * changes the outline and leaves the layer alone, while PaintTool::moveSelectedPixels lifts
 * pixels, shows them on the move and writes them to the layer on release. The tests build their
 * own SelectionCanvas, prepare layer and selection, show the view, choose the tool and only then
 * send the gesture. Setting up pixels or a selection adds no history entry, so whatever follows
 * "New" in the titles came from a recorded step.
 */
#include "CanvasSelectionTestSupport.h"

#include "models/pixels/PixelCache.h"
#include "raster/LayerRasterService.h"

#include <gtest/gtest.h>

namespace {

// QColor equality compares alpha too, so a match with this colour also proves that the pixel is
// fully opaque.
const QColor red(Qt::red);

// Alpha alone decides, because a fully transparent pixel shows nothing whatever its colour
// channels hold.
bool isClear(const QImage& image, int x, int y) { return image.pixelColor(x, y).alpha() == 0; }

}

TEST(CanvasSelectionTransformTest, TheOutlineToolMovesAndResizesTheRectangle)
{
    struct Case {
        const char* name;
        QRectF selection;
        QPointF from, to; // canvas pixels
        Qt::KeyboardModifiers modifiers;
        QRectF expected;
        QString title;
    };
    // Halves are rounded on the new position, not on the offset: 10 + 2.5 = 12.5 gives 13 and 10 -
    // 2.5 = 7.5 gives 8, where an offset rounded away from zero to -3 would give 7. A resize keeps
    // the opposite edge fixed and the size at 1 or more: the left handle pulled to 45 stops at 29,
    // one pixel before the right edge at 30. On the 1 x 1 selection a press at its centre grabs
    // the top-left handle, so a drag by -4 puts that corner at 6 and leaves the far one at 11.
    const Case cases[] = {
        {"move by 2.5 rounds away from zero", {10, 10, 20, 10}, {20, 15}, {22.5, 15}, {}, {13, 10, 20, 10},
         "Move Selection"},
        {"move by -2.5", {10, 10, 20, 10}, {20, 15}, {17.5, 15}, {}, {8, 10, 20, 10}, "Move Selection"},
        {"a move may leave the canvas", {10, 10, 20, 10}, {20, 15}, {60, 45}, {}, {50, 40, 20, 10},
         "Move Selection"},
        {"right handle", {10, 10, 20, 10}, {30, 15}, {40, 15}, {}, {10, 10, 30, 10}, "Resize Selection Outline"},
        {"left handle far past the right edge never flips", {10, 10, 20, 10}, {10, 15}, {45, 15}, {},
         {29, 10, 1, 10}, "Resize Selection Outline"},
        {"shift on a corner keeps the proportions", {10, 10, 20, 10}, {30, 20}, {40, 22}, Qt::ShiftModifier,
         {10, 10, 30, 15}, "Resize Selection Outline"},
        {"shift on an edge stays centred", {10, 10, 20, 10}, {30, 15}, {50, 15}, Qt::ShiftModifier,
         {10, 5, 40, 20}, "Resize Selection Outline"},
        {"on a tiny selection the top-left handle wins", {10, 10, 1, 1}, {10.5, 10.5}, {6.5, 6.5}, {},
         {6, 6, 5, 5}, "Resize Selection Outline"},
    };
    for (const Case& c : cases) {
        // A new canvas for each case keeps rectangles and history steps from carrying over into
        // the next one.
        SelectionCanvas f(50, 40, QSize(900, 700), 2);
        f.setSelection(PixelSelection{c.selection.x(), c.selection.y(), c.selection.width(), c.selection.height(),
                                      std::nullopt});
        f.show();
        f.store->setSelectedTool(PaintTool::moveSelection);
        // With Shift the larger scale wins. The corner drag alone would give 30 x 12, that is 1.5
        // times the width and 1.2 times the height, so 1.5 is used for both and the height becomes
        // 15. The edge drag doubles the width to 40, so the height doubles to 20 around the old
        // centre line y = 15, from 5 to 25.
        f.drag({f.point(c.from.x(), c.from.y()), f.point(c.to.x(), c.to.y())}, c.modifiers);
        // Must be an ASSERT, since the next line dereferences the optional.
        ASSERT_TRUE(f.project().pixelSelection) << c.name;
        EXPECT_EQ(rectOf(*f.project().pixelSelection), c.expected) << c.name;
        EXPECT_EQ(f.titles(), QStringList({"New", c.title})) << c.name;
        EXPECT_FALSE(f.view->isTransformingSelection());
    }
}

TEST(CanvasSelectionTransformTest, TheOutlineToolNeedsADragOnTheSelection)
{
    SelectionCanvas f(50, 40, QSize(900, 700), 2);
    f.setSelection(PixelSelection{10, 10, 10, 10, std::nullopt});
    f.show();
    f.store->setSelectedTool(PaintTool::moveSelection);
    // Starts at (35, 30), outside the selection's 10 to 20 range, so the outline tool has nothing
    // to grab and records no step.
    f.drag({f.point(35, 30), f.point(45, 35)});
    EXPECT_EQ(rectOf(*f.project().pixelSelection), QRectF(10, 10, 10, 10));
    EXPECT_EQ(f.titles(), QStringList({"New"}));
    EXPECT_FALSE(f.project().layers.front().bitmapPNGData);

    // A click inside still counts as a move.
    f.drag({f.point(15, 15), f.point(15, 15)});
    EXPECT_EQ(f.titles(), QStringList({"New", "Move Selection"}));
    EXPECT_EQ(f.lastSymbol(), "cursorarrow");
}

TEST(CanvasSelectionTransformTest, ThePixelToolLiftsThePixelsShowsThemLiveAndWritesThemAtTheEnd)
{
    SelectionCanvas f(50, 40, QSize(900, 700), 4);
    f.paintLayer({{QRect(10, 10, 10, 10), red}});
    f.setSelection(PixelSelection{10, 10, 10, 10, std::nullopt});
    f.show();
    f.store->setSelectedTool(PaintTool::moveSelectedPixels);
    const std::optional<PngData> before = f.project().layers.front().bitmapPNGData;

    f.press(f.point(15, 15));
    f.move(f.point(20, 15));
    // Live: the layer is untouched, the view shows the pixels at their new place.
    EXPECT_EQ(f.project().layers.front().bitmapPNGData, before);
    // Sampled with the button still down. The square covered columns 10 to 19 and is now shown at
    // 15 to 24, so column 22 can be red only at the new place and column 12 only at the old one.
    // The added 0.5 aims at the middle of a canvas pixel, away from its edges.
    const QImage shot = f.view->renderViewport();
    EXPECT_EQ(shot.pixelColor(f.point(22.5, 15.5).toPoint()), red);
    EXPECT_NE(shot.pixelColor(f.point(12.5, 15.5).toPoint()), red);
    f.release(f.point(20, 15));

    const QImage layer = f.layerImage();
    // After the move by 5 the square fills columns 15 to 24: 12 has been vacated, 24 is the last
    // filled column and 25 the first one past it.
    EXPECT_TRUE(isClear(layer, 12, 15));
    EXPECT_EQ(layer.pixelColor(15, 15), red);
    EXPECT_EQ(layer.pixelColor(24, 19), red);
    EXPECT_TRUE(isClear(layer, 25, 15));
    EXPECT_EQ(rectOf(*f.project().pixelSelection), QRectF(15, 10, 10, 10));
    EXPECT_EQ(f.titles(), QStringList({"New", "Move Pixels"}));
    EXPECT_EQ(f.lastSymbol(), "arrow.up.and.down.and.arrow.left.and.right");

    // A drag outside the selection but on the canvas moves the same pixels.
    f.drag({f.point(40, 35), f.point(40, 30)});
    EXPECT_EQ(rectOf(*f.project().pixelSelection), QRectF(15, 5, 10, 10));
    EXPECT_EQ(f.layerImage().pixelColor(15, 5), red);
    // The second move takes rows 10 to 19 up to 5 to 14, so row 17 must have been emptied.
    EXPECT_TRUE(isClear(f.layerImage(), 15, 17));
}

TEST(CanvasSelectionTransformTest, ThePixelToolResizesFromAHandleKeepingTheMask)
{
    SelectionCanvas f(50, 40, QSize(900, 700), 4);
    f.paintLayer({{QRect(10, 10, 10, 10), red}});
    const PngData mask = *LayerRasterService::ellipseSelectionMask(f.store->pixels(), 10, 10);
    f.setSelection(PixelSelection{10, 10, 10, 10, mask});
    f.show();
    f.store->setSelectedTool(PaintTool::moveSelectedPixels);
    // Grabs the right handle, at the middle of the edge x = 20, and doubles the width from 10 to
    // 20.
    f.drag({f.point(20, 15), f.point(30, 15)});
    const PixelSelection s = *f.project().pixelSelection;
    EXPECT_EQ(rectOf(s), QRectF(10, 10, 20, 10));
    EXPECT_EQ(s.maskPNGData, mask); // the mask keeps its own size
    const QImage layer = f.layerImage();
    EXPECT_EQ(layer.pixelColor(20, 15), red); // the centre row, stretched to twice the width
    EXPECT_EQ(layer.pixelColor(26, 15), red);
    EXPECT_EQ(layer.pixelColor(10, 10), red); // outside the ellipse: not lifted, still there
    EXPECT_TRUE(isClear(layer, 29, 10));      // the stretched ellipse's corner is empty
    EXPECT_EQ(f.titles(), QStringList({"New", "Resize Selection"}));
    EXPECT_EQ(f.lastSymbol(), "arrow.up.left.and.arrow.down.right");
}

TEST(CanvasSelectionTransformTest, ThePixelToolWithoutASelectionMovesTheWholeLayerFromTheCanvasOnly)
{
    SelectionCanvas f(50, 40, QSize(900, 700), 4);
    f.paintLayer({{QRect(10, 10, 10, 10), red}});
    f.show();
    f.store->setSelectedTool(PaintTool::moveSelectedPixels);

    // Begun in the padding: nothing.
    f.drag({f.point(-10, 5), f.point(0, 5)});
    EXPECT_FALSE(f.project().isCanvasSelected);
    EXPECT_EQ(f.titles(), QStringList({"New"}));

    f.drag({f.point(5, 5), f.point(8, 5)});
    EXPECT_TRUE(f.project().isCanvasSelected);
    // With nothing selected, the drag first selects the whole 50 x 40 canvas and then moves it by
    // 3, so the stored rectangle hangs over the right edge.
    EXPECT_EQ(rectOf(*f.project().pixelSelection), QRectF(3, 0, 50, 40));
    EXPECT_EQ(f.layerImage().pixelColor(13, 10), red);
    // This check proves the move: column 13 was red before it as well, but column 11 is empty only
    // once the square has gone from 10 to 13.
    EXPECT_TRUE(isClear(f.layerImage(), 11, 10));
    EXPECT_EQ(f.titles(), QStringList({"New", "Move Pixels"}));
}

TEST(CanvasSelectionTransformTest, FloatingPixelsMoveAndStayFloating)
{
    for (const PaintTool tool : {PaintTool::moveSelectedPixels, PaintTool::moveSelection}) {
        SelectionCanvas f(50, 40, QSize(900, 700), 4);
        QImage blue(4, 4, QImage::Format_ARGB32_Premultiplied);
        blue.fill(Qt::blue);
        const FloatingPixelSelection floating{*PngCodec::encode(blue), 4, 4, f.layerID};
        f.edit([&](PaintProject& p) {
            p.isCanvasSelected = true;
            p.pixelSelection = PixelSelection{20, 20, 4, 4, std::nullopt};
            p.floatingSelection = floating;
        });
        f.show();
        f.store->setSelectedTool(tool);
        f.drag({f.point(22, 22), f.point(12, 17)});
        const PaintProject& p = f.project();
        ASSERT_TRUE(p.floatingSelection);
        EXPECT_EQ(*p.floatingSelection, floating);
        // The layer still has no bitmap, so the move did not drop the floating pixels into it.
        EXPECT_FALSE(p.layers.front().bitmapPNGData);
        EXPECT_EQ(rectOf(*p.pixelSelection), QRectF(10, 15, 4, 4));
        EXPECT_EQ(f.titles(), QStringList({"New", tool == PaintTool::moveSelection ? "Move Selection"
                                                                                  : "Move Floating Pixels"}));
        // Shown at the moved rectangle.
        EXPECT_EQ(f.view->renderViewport().pixelColor(f.point(11.5, 16.5).toPoint()), QColor(Qt::blue));
    }
}

TEST(CanvasSelectionTransformTest, AHiddenOrLockedLayerMovesNoPixels)
{
    for (const bool locked : {true, false}) {
        SelectionCanvas f(50, 40, QSize(900, 700), 4);
        f.paintLayer({{QRect(10, 10, 10, 10), red}});
        f.edit([&](PaintProject& p) {
            p.layers.front().isLocked = locked;
            // Visibility takes the same flag on purpose: the first round is locked but visible,
            // the second unlocked but hidden, so each condition has to stop the move by itself.
            p.layers.front().isVisible = locked;
        });
        const std::optional<PngData> before = f.project().layers.front().bitmapPNGData;
        f.show();
        f.store->setSelectedTool(PaintTool::moveSelectedPixels);
        f.drag({f.point(15, 15), f.point(25, 15)});
        EXPECT_EQ(f.project().layers.front().bitmapPNGData, before);
        EXPECT_EQ(f.titles(), QStringList({"New"}));
        // The drag began without a selection: the whole canvas stays selected.
        EXPECT_TRUE(f.project().isCanvasSelected);
        EXPECT_EQ(rectOf(*f.project().pixelSelection), QRectF(0, 0, 50, 40));
    }
}

TEST(CanvasSelectionTransformTest, AClickWithThePixelToolPutsThePixelsBackAsOneStep)
{
    SelectionCanvas f(50, 40, QSize(900, 700), 4);
    f.paintLayer({{QRect(10, 10, 10, 10), red}});
    f.setSelection(PixelSelection{10, 10, 10, 10, std::nullopt});
    f.show();
    f.store->setSelectedTool(PaintTool::moveSelectedPixels);
    f.drag({f.point(15, 15), f.point(15, 15)});
    // Opposite corners of the square are sampled to show that all of it came back after the lift.
    // The click is recorded although nothing changed place.
    EXPECT_EQ(f.layerImage().pixelColor(10, 10), red);
    EXPECT_EQ(f.layerImage().pixelColor(19, 19), red);
    EXPECT_EQ(rectOf(*f.project().pixelSelection), QRectF(10, 10, 10, 10));
    EXPECT_EQ(f.titles(), QStringList({"New", "Move Pixels"}));
}

TEST(CanvasSelectionTransformTest, ShiftPressedDuringAResizeLocksTheProportionsAtOnce)
{
    SelectionCanvas f(50, 40, QSize(900, 700), 2);
    f.setSelection(PixelSelection{10, 10, 20, 10, std::nullopt});
    f.show();
    f.store->setSelectedTool(PaintTool::moveSelection);
    f.press(f.point(30, 20));
    f.move(f.point(40, 22));
    EXPECT_EQ(rectOf(*f.project().pixelSelection), QRectF(10, 10, 30, 12));
    // No pointer event follows the key, so the resize has to be worked out again from the last
    // pointer position: the width scale of 1.5 turns the height of 12 into 15.
    QTest::keyPress(f.target(), Qt::Key_Shift);
    EXPECT_EQ(rectOf(*f.project().pixelSelection), QRectF(10, 10, 30, 15));
    // As a keyboard reports it: Shift still among the release's modifiers, none left behind.
    QTest::keyRelease(f.target(), Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_EQ(rectOf(*f.project().pixelSelection), QRectF(10, 10, 30, 12));
    f.release(f.point(40, 22));
    EXPECT_EQ(f.titles(), QStringList({"New", "Resize Selection Outline"}));
}

TEST(CanvasSelectionTransformTest, UndoInMidMoveKeepsTheLayerConsistent)
{
    SelectionCanvas f(50, 40, QSize(900, 700), 4);
    f.paintLayer({{QRect(10, 10, 10, 10), red}});
    f.setSelection(PixelSelection{10, 10, 10, 10, std::nullopt});
    // Gives undo an entry that already holds the painted square and the selection. The history is
    // then "New" at index 0 and "Paint" at index 1.
    f.store->recordHistory(f.projectID, "Paint", "paintbrush");
    f.show();
    f.store->setSelectedTool(PaintTool::moveSelectedPixels);
    f.press(f.point(15, 15));
    f.move(f.point(25, 15));
    f.store->undo(f.projectID); // the move so far becomes its own step, which is undone
    f.move(f.point(35, 15));
    f.release(f.point(35, 15));
    EXPECT_EQ(f.titles(), QStringList({"New", "Paint", "Move Pixels"}));
    // The undone move stays in the list as the third entry while index 1, "Paint", is current. The
    // later move and release add no step, which shows that the undo ended the gesture.
    EXPECT_EQ(f.store->history(f.projectID).selectedIndex, 1);
    EXPECT_EQ(f.layerImage().pixelColor(10, 10), red);
    EXPECT_TRUE(isClear(f.layerImage(), 25, 15));
    EXPECT_FALSE(f.view->isTransformingSelection());
}
