/*
 * Checks the magic wand, nudging with the arrow keys and the scrolling that starts when a
 * selection drag nears the edge of the view. A wand click selects an area and leaves a seed in the
 * view, from which a changed match setting picks again without a new history step. Arrow keys act
 * on the selection only with the two move tools, and what they move and record depends on the
 * tool, the layer's lock and floating pixels. Scrolling runs on pending ticks, so those tests wait
 * for it to happen and then check that a release or tool change leaves no tick due.
 */
#include "CanvasSelectionTestSupport.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

// Red, a darker red touching it on the right, and a separate red block further right.
void paintWandBlocks(SelectionCanvas& f)
{
    // The first two blocks meet at x = 15 and together span columns 5 to 24. Columns 25 to 29 stay
    // empty, and that gap keeps the third block unconnected at whatever match the tests set.
    f.paintLayer({{QRect(5, 5, 10, 10), QColor(255, 0, 0)},
                  {QRect(15, 5, 10, 10), QColor(200, 0, 0)},
                  {QRect(30, 5, 10, 10), QColor(255, 0, 0)}});
}

void activate(SelectionCanvas& f)
{
    // Activation comes first because Qt gives a widget the keyboard focus only while its window is
    // active. The tests call this after show() and before they send keys.
    QApplication::setActiveWindow(f.view.get());
    f.view->setFocus();
}

}

TEST(CanvasSelectionWandTest, TheWandSelectsTheConnectedSimilarAreaAndFollowsTheMatchSetting)
{
    SelectionCanvas f(50, 40, QSize(900, 700), 4);
    paintWandBlocks(f);
    f.show();
    f.store->setMagicWandMatchPercentage(5);
    f.store->setSelectedTool(PaintTool::magicWand);
    // A drag that ends where it began is a click.
    f.drag({f.point(8, 8), f.point(8, 8)}, Qt::ControlModifier); // modifiers do not combine
    std::optional<PixelSelection> s = f.project().pixelSelection;
    ASSERT_TRUE(s);
    EXPECT_EQ(rectOf(*s), QRectF(5, 5, 10, 10)); // not the separate block of the same colour
    EXPECT_TRUE(f.project().isCanvasSelected);
    EXPECT_EQ(f.titles(), QStringList({"New", "Select"}));
    // Guards the dereference on the next line. The seed carries the layer it was picked on, which
    // lets the later pick ignore the layer selected by then.
    ASSERT_TRUE(f.view->magicWandSeed());
    EXPECT_EQ(f.view->magicWandSeed()->layerID, f.layerID);

    // A wider match re-picks at once on the picked layer, even with another layer selected,
    // and records nothing.
    f.store->addLayer();
    ASSERT_NE(f.project().selectedLayerID, f.layerID);
    // Taken after addLayer(), so the comparison below covers the match change alone.
    const QStringList titles = f.titles();
    f.store->setMagicWandMatchPercentage(20);
    s = f.project().pixelSelection;
    ASSERT_TRUE(s);
    // At 20 the darker red matches as well, so the area grows from 10 to 20 columns. The third
    // block has the exact colour but still stays out, as it does not touch.
    EXPECT_EQ(rectOf(*s), QRectF(5, 5, 20, 10));
    EXPECT_EQ(f.titles(), titles);

    // With another tool the setting changes nothing.
    f.store->setSelectedTool(PaintTool::paintbrush);
    // With the wand active, 5 would shrink the area back to 10 columns, so a width that stays at
    // 20 shows that the setting was ignored.
    f.store->setMagicWandMatchPercentage(5);
    EXPECT_EQ(rectOf(*f.project().pixelSelection), QRectF(5, 5, 20, 10));
}

TEST(CanvasSelectionWandTest, TheWandReadsLockedAndHiddenLayersButNotAMissingOne)
{
    SelectionCanvas f(50, 40, QSize(900, 700), 4);
    paintWandBlocks(f);
    f.edit([](PaintProject& p) {
        p.layers.front().isLocked = true;
        p.layers.front().isVisible = false;
    });
    f.show();
    f.store->setMagicWandMatchPercentage(5);
    f.store->setSelectedTool(PaintTool::magicWand);
    // Both ends lie in the third block, and a press that slips by a pixel still picks.
    f.drag({f.point(32, 8), f.point(33, 9)});
    ASSERT_TRUE(f.project().pixelSelection);
    EXPECT_EQ(rectOf(*f.project().pixelSelection), QRectF(30, 5, 10, 10));
    EXPECT_EQ(f.titles(), QStringList({"New", "Select"}));

    // A fresh id matches no layer. The click then clears the selection left by the first pick, but
    // adds no step.
    f.edit([](PaintProject& p) { p.selectedLayerID = QUuid::createUuid(); });
    f.drag({f.point(8, 8), f.point(8, 8)});
    EXPECT_FALSE(f.project().pixelSelection);
    EXPECT_FALSE(f.project().isCanvasSelected);
    EXPECT_EQ(f.titles(), QStringList({"New", "Select"}));
}

TEST(CanvasSelectionWandTest, ARegionDragClearsTheSeedAndAToolChangeKeepsIt)
{
    SelectionCanvas f(50, 40, QSize(900, 700), 4);
    paintWandBlocks(f);
    f.show();
    f.store->setSelectedTool(PaintTool::magicWand);
    f.drag({f.point(8, 8), f.point(8, 8)});
    ASSERT_TRUE(f.view->magicWandSeed());
    f.store->setSelectedTool(PaintTool::rectangleSelect);
    // Switching away and back without drawing must keep the seed; the rectangle drag below is what
    // clears it.
    f.store->setSelectedTool(PaintTool::magicWand);
    EXPECT_TRUE(f.view->magicWandSeed());
    f.store->setSelectedTool(PaintTool::rectangleSelect);
    f.drag({f.point(1, 1), f.point(4, 4)});
    EXPECT_FALSE(f.view->magicWandSeed());
}

TEST(CanvasSelectionNudgeTest, ArrowKeysMoveTheSelectionWithTheMoveTools)
{
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QPointF expected; // top-left corner after the press; (10, 10) means untouched
        bool recorded;
    };
    // A plain arrow moves by 1 and Control makes it 20, so Down takes the top from 10 to 30. Shift
    // and Alt leave the key without effect and without a step.
    const Case cases[] = {
        {Qt::Key_Right, {}, {11, 10}, true},
        {Qt::Key_Left, {}, {9, 10}, true},
        {Qt::Key_Up, {}, {10, 9}, true},
        {Qt::Key_Down, Qt::ControlModifier, {10, 30}, true},
        {Qt::Key_Left, Qt::ShiftModifier, {10, 10}, false},
        {Qt::Key_Left, Qt::AltModifier, {10, 10}, false},
    };
    for (const Case& c : cases) {
        SelectionCanvas f(50, 40, QSize(900, 700), 4);
        f.setSelection(PixelSelection{10, 10, 5, 5, std::nullopt});
        f.show();
        activate(f);
        f.store->setSelectedTool(PaintTool::moveSelection);
        QTest::keyClick(f.target(), c.key, c.modifiers);
        EXPECT_EQ(rectOf(*f.project().pixelSelection).topLeft(), c.expected) << c.key << " " << c.modifiers;
        // The history holds "New" plus one entry for a recorded nudge.
        EXPECT_EQ(f.titles().size(), c.recorded ? 2 : 1);
        if (c.recorded) {
            EXPECT_EQ(f.titles().back(), "Move Selection");
        }
    }
}

TEST(CanvasSelectionNudgeTest, ArrowKeysPassOnWithOtherTools)
{
    SelectionCanvas f(50, 40, QSize(900, 700), 4);
    f.setSelection(PixelSelection{10, 10, 5, 5, std::nullopt});
    f.show();
    activate(f);
    f.store->setSelectedTool(PaintTool::rectangleSelect);
    QTest::keyClick(f.target(), Qt::Key_Right);
    EXPECT_EQ(rectOf(*f.project().pixelSelection), QRectF(10, 10, 5, 5));
    EXPECT_EQ(f.titles(), QStringList({"New"}));
}

TEST(CanvasSelectionNudgeTest, ThePixelToolNudgesPixelsUnlessTheyFloatOrTheLayerIsLocked)
{
    {
        // On an unlocked layer the pixels go along and each press is its own step, so two presses
        // give two "Move Pixels" entries. The square moves from columns 10 to 14 to columns 12 to
        // 16, which fills 16 and empties 11.
        SelectionCanvas f(50, 40, QSize(900, 700), 4);
        f.paintLayer({{QRect(10, 10, 5, 5), Qt::red}});
        f.setSelection(PixelSelection{10, 10, 5, 5, std::nullopt});
        f.show();
        activate(f);
        f.store->setSelectedTool(PaintTool::moveSelectedPixels);
        QTest::keyClick(f.target(), Qt::Key_Right);
        QTest::keyClick(f.target(), Qt::Key_Right);
        EXPECT_EQ(rectOf(*f.project().pixelSelection), QRectF(12, 10, 5, 5));
        EXPECT_EQ(f.layerImage().pixelColor(16, 12), QColor(Qt::red));
        EXPECT_EQ(f.layerImage().pixelColor(11, 12).alpha(), 0);
        EXPECT_EQ(f.titles(), QStringList({"New", "Move Pixels", "Move Pixels"}));
    }
    {
        // With the layer locked the key still moves the outline, but unlike a nudge with the
        // outline tool this adds no step.
        SelectionCanvas f(50, 40, QSize(900, 700), 4);
        f.paintLayer({{QRect(10, 10, 5, 5), Qt::red}});
        f.setSelection(PixelSelection{10, 10, 5, 5, std::nullopt});
        f.edit([](PaintProject& p) { p.layers.front().isLocked = true; });
        const std::optional<PngData> before = f.project().layers.front().bitmapPNGData;
        f.show();
        activate(f);
        f.store->setSelectedTool(PaintTool::moveSelectedPixels);
        QTest::keyClick(f.target(), Qt::Key_Down);
        EXPECT_EQ(rectOf(*f.project().pixelSelection), QRectF(10, 11, 5, 5)); // only the outline
        EXPECT_EQ(f.project().layers.front().bitmapPNGData, before);
        EXPECT_EQ(f.titles(), QStringList({"New"}));
    }
    {
        // Floating pixels follow the rectangle: Control+Left takes it from 20 to 0. They stay
        // floating, the layer gets no bitmap and no step is recorded.
        SelectionCanvas f(50, 40, QSize(900, 700), 4);
        QImage blue(4, 4, QImage::Format_ARGB32_Premultiplied);
        blue.fill(Qt::blue);
        f.edit([&](PaintProject& p) {
            p.isCanvasSelected = true;
            p.pixelSelection = PixelSelection{20, 20, 4, 4, std::nullopt};
            p.floatingSelection = FloatingPixelSelection{*PngCodec::encode(blue), 4, 4, f.layerID};
        });
        f.show();
        activate(f);
        f.store->setSelectedTool(PaintTool::moveSelectedPixels);
        QTest::keyClick(f.target(), Qt::Key_Left, Qt::ControlModifier);
        EXPECT_EQ(rectOf(*f.project().pixelSelection), QRectF(0, 20, 4, 4));
        EXPECT_TRUE(f.project().floatingSelection);
        EXPECT_FALSE(f.project().layers.front().bitmapPNGData);
        EXPECT_EQ(f.titles(), QStringList({"New"}));
    }
}

// While a button is held the drag has the selection: an arrow key then does nothing, as a press
// of the other button does nothing. The drag is one step and ends where the pointer put it.
TEST(CanvasSelectionNudgeTest, AnArrowKeyDuringAMoveDragIsIgnored)
{
    const struct {
        PaintTool tool;
        const char* title;
        bool movesPixels;
    } cases[] = {
        {PaintTool::moveSelection, "Move Selection", false},
        {PaintTool::moveSelectedPixels, "Move Pixels", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        SelectionCanvas f(50, 40, QSize(900, 700), 4);
        f.paintLayer({{QRect(10, 10, 5, 5), Qt::red}});
        f.setSelection(PixelSelection{10, 10, 5, 5, std::nullopt});
        f.show();
        activate(f);
        f.store->setSelectedTool(c.tool);
        f.press(f.point(12, 12));
        f.move(f.point(17, 12));
        // If this key got through it would add 20 to y and put the square on rows 30 to 34; the
        // last check of the loop samples row 32 for that reason.
        QTest::keyClick(f.target(), Qt::Key_Down, Qt::ControlModifier);
        ASSERT_TRUE(f.view->currentSelection());
        // The pointer has gone from 12 to 17, so x is 10 + 5 = 15 and y is still 10.
        EXPECT_EQ(rectOf(*f.view->currentSelection()), QRectF(15, 10, 5, 5)) << "the key moved the selection";
        f.move(f.point(22, 12));
        f.release(f.point(22, 12));

        EXPECT_EQ(f.titles(), QStringList({"New", c.title}));
        ASSERT_TRUE(f.project().pixelSelection);
        EXPECT_EQ(rectOf(*f.project().pixelSelection), QRectF(20, 10, 5, 5));
        EXPECT_FALSE(f.view->isTransformingSelection());
        const QImage layer = f.layerImage();
        // The tools give mirrored results: column 22 lies only in the new place (20 to 24) and
        // column 12 only in the old one (10 to 14). The outline tool must leave the red where it
        // was.
        EXPECT_EQ(layer.pixelColor(22, 12), c.movesPixels ? QColor(Qt::red) : QColor(Qt::transparent));
        EXPECT_EQ(layer.pixelColor(12, 12), c.movesPixels ? QColor(Qt::transparent) : QColor(Qt::red));
        EXPECT_EQ(layer.pixelColor(22, 32).alpha(), 0) << "no pixels where the key would have put them";
    }
}

TEST(CanvasSelectionAutoPanTest, TheStepGrowsWithTheDepthInTheEdgeBand)
{
    const QRectF visible(100, 50, 800, 600);
    const double e = 56;
    struct Case {
        QPointF pointer;
        QSizeF expected;
    };
    // The expected step is 4 + 20 * depth / 56, where depth is how far the pointer is past the
    // band's inner boundary, and it is capped at 40. At (120, 60) the pointer is 20 from the left
    // edge and 10 from the top, so the depths are 36 and 46. At y = 700 it is 50 below the bottom
    // edge at 650, so the depth is 106 and the uncapped step would be about 41.9. Left and up are
    // negative, and each axis is worked out separately.
    const Case cases[] = {
        {{156, 300}, {0, 0}},                    // exactly on the band's inner boundary
        {{155, 300}, {-(4 + 20.0 / 56), 0}},     // one point nearer the edge
        {{100, 300}, {-24, 0}},                  // at the visible edge
        {{0, 300}, {-40, 0}},                    // far beyond it: the ceiling
        {{900, 300}, {24, 0}},                   // the right edge
        {{120, 60}, {-(4 + 20 * 36.0 / 56), -(4 + 20 * 46.0 / 56)}}, // the top-left corner
        {{500, 700}, {0, 40}},
    };
    for (const Case& c : cases) {
        const QSizeF d = SelectionTool::selectionAutoPanDelta(c.pointer, visible, e);
        EXPECT_NEAR(d.width(), c.expected.width(), 1e-9) << c.pointer.x() << "," << c.pointer.y();
        EXPECT_NEAR(d.height(), c.expected.height(), 1e-9) << c.pointer.x() << "," << c.pointer.y();
    }
}

TEST(CanvasSelectionAutoPanTest, DraggingASelectionIntoTheEdgeBandScrollsAndExtendsIt)
{
    SelectionCanvas f(400, 300, QSize(800, 600), 4);
    f.show();
    f.store->setSelectedTool(PaintTool::rectangleSelect);
    const QPointF start = f.view->scrollOrigin();
    f.press(f.point(10, 10));
    // Given directly in view coordinates, not through point(), because the band belongs to the
    // view and not to the canvas.
    const QPointF edge(790, 300); // 10 points inside the right edge, in the band
    f.move(edge);
    const double firstRight = rectOf(*f.project().pixelSelection).right();
    // Ticks come every frame; a busy machine may deliver them late.
    ASSERT_TRUE(waitUntil([&] { return f.view->scrollOrigin().x() >= start.x() + 160; }));
    const QPointF scrolled = f.view->scrollOrigin();
    EXPECT_GT(scrolled.x(), start.x() + 100);
    // At y = 300 the pointer is halfway down the view, far from the top and bottom bands.
    EXPECT_EQ(scrolled.y(), start.y());
    const double right = rectOf(*f.project().pixelSelection).right();
    EXPECT_GT(right, firstRight + 25); // the canvas point under the pointer moved on with the view
    // Turns the resting pointer position into canvas pixels with the current scroll position. The
    // selection takes in the whole pixel under the pointer, hence the ceil: a pointer at 123.2
    // would give a right edge of 124.
    const QPointF c = (edge - f.view->canvasOriginInViewport()) / f.view->effectiveZoom();
    EXPECT_EQ(right, std::ceil(c.x()));

    // A tool change stops the ticks: none is due, so the view never scrolls by itself again.
    ASSERT_TRUE(f.view->hasPendingSelectionAutoPan());
    f.store->setSelectedTool(PaintTool::paintbrush);
    EXPECT_FALSE(f.view->hasPendingSelectionAutoPan());
    // Lets queued events run, so a tick that survived the tool change would get its chance to
    // schedule another one.
    QCoreApplication::processEvents();
    EXPECT_FALSE(f.view->hasPendingSelectionAutoPan());
    f.release(edge);
    EXPECT_EQ(f.titles(), QStringList({"New", "Select"}));
}

TEST(CanvasSelectionAutoPanTest, ReleasingTheDragStopsTheScrolling)
{
    SelectionCanvas f(400, 300, QSize(800, 600), 4);
    f.show();
    f.store->setSelectedTool(PaintTool::rectangleSelect);
    f.press(f.point(10, 10));
    const QPointF before = f.view->scrollOrigin();
    // Five points above the bottom edge and midway across, so this drag scrolls downwards.
    f.move(QPointF(400, 595));
    ASSERT_TRUE(waitUntil([&] { return f.view->scrollOrigin() != before; }));
    ASSERT_TRUE(f.view->hasPendingSelectionAutoPan());
    f.release(QPointF(400, 595));
    EXPECT_FALSE(f.view->hasPendingSelectionAutoPan()) << "no tick is due after the release";
    EXPECT_FALSE(f.view->isCreatingSelection());
}
