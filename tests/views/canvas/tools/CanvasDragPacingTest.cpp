#include "views/canvas/tools/CanvasSelectionTestSupport.h"

#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

// A canvas that takes the moves of a selection's drag at the screen's pace, as the editor's does,
// with a layer painted in two colours. Its frames pass where the test passes them, however slow
// the machine, unless it is given the screen's own.
struct PacedCanvas : SelectionCanvas {
    explicit PacedCanvas(bool screenFrames = false) : SelectionCanvas(300, 200)
    {
        view->setPacesDragsToScreen(true);
        view->setDrivesDragFramesForTests(!screenFrames);
        paintLayer({{QRect(0, 0, 150, 200), Qt::darkCyan}, {QRect(150, 0, 150, 200), Qt::darkYellow}});
        show();
    }
    QPointF selectionAt() const { return QPointF(project().pixelSelection->x, project().pixelSelection->y); }
};

}

// Moves that come faster than the screen shows wait for its next frame, the latest standing for
// those before it; nothing is lost: the selection and its pixels end where the pointer was last,
// whether the drag goes on after a frame or is released at once.
TEST(CanvasDragPacingTest, MovesOfASelectionComingFasterThanTheScreenTakeTheLatestAtTheNextFrame)
{
    for (const PaintTool tool : {PaintTool::moveSelectedPixels, PaintTool::moveSelection}) {
        for (const bool waits : {true, false}) {
            SCOPED_TRACE(testing::Message() << int(tool) << (waits ? " released after a frame" : " released at once"));
            PacedCanvas f;
            f.setSelection(PixelSelection{100, 50, 100, 80, std::nullopt});
            f.store->setSelectedTool(tool);
            const QImage before = f.layerImage();

            f.press(f.point(150, 90));
            for (int x = 151; x <= 160; ++x)
                f.move(f.point(x, 90));
            EXPECT_EQ(f.selectionAt(), QPointF(100, 50)) << "the moves wait for the next frame";
            if (waits) {
                f.view->passDragFrameForTests();
                EXPECT_EQ(f.selectionAt(), QPointF(110, 50)) << "the latest move, at the next frame";
            }
            f.release(f.point(160, 90));
            EXPECT_EQ(f.selectionAt(), QPointF(110, 50));

            const QImage after = f.layerImage();
            if (tool == PaintTool::moveSelection) {
                EXPECT_EQ(after, before) << "only the outline moves";
            } else {
                // The lifted pixels landed 10 pixels to the right.
                EXPECT_EQ(after.pixelColor(105, 60), QColor(Qt::transparent));
                EXPECT_EQ(after.pixelColor(165, 60), QColor(Qt::darkYellow));
                EXPECT_EQ(after.pixelColor(155, 60), QColor(Qt::darkCyan));
                EXPECT_EQ(after.pixelColor(205, 60), QColor(Qt::darkYellow));
            }
        }
    }
}

// The screen's own frame takes the move held for it, with no further move or release to carry it.
TEST(CanvasDragPacingTest, TheScreensNextFrameTakesTheMoveHeldForIt)
{
    for (const PaintTool tool : {PaintTool::moveSelectedPixels, PaintTool::moveSelection}) {
        SCOPED_TRACE(int(tool));
        PacedCanvas f(true);
        f.setSelection(PixelSelection{100, 50, 100, 80, std::nullopt});
        f.store->setSelectedTool(tool);
        f.press(f.point(150, 90));
        for (int x = 151; x <= 160; ++x)
            f.move(f.point(x, 90));
        // However many frames passed during the moves, the latest is taken at the one after it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return f.selectionAt() == QPointF(110, 50); }, 60000));
        f.release(f.point(160, 90));
        EXPECT_EQ(f.selectionAt(), QPointF(110, 50));
    }
}

// A stroke is made of every point the pointer passed: its moves are all taken at once.
TEST(CanvasDragPacingTest, AStrokeTakesEveryMove)
{
    PacedCanvas f;
    f.store->setSelectedTool(PaintTool::paintbrush);
    f.store->setBrushSize(5);
    const QImage before = f.layerImage();
    // Down, then across: a stroke that skipped the corner would run straight from start to end.
    f.press(f.point(40, 20));
    for (int y = 30; y <= 180; y += 10)
        f.move(f.point(40, y));
    for (int x = 50; x <= 260; x += 10)
        f.move(f.point(x, 180));
    f.release(f.point(260, 180));
    const QImage after = f.layerImage();
    EXPECT_NE(after.pixel(40, 178), before.pixel(40, 178)) << "the corner of the stroke";
    EXPECT_EQ(after.pixel(150, 100), before.pixel(150, 100)) << "the straight line from start to end";
}
