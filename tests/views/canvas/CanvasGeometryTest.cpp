#include "views/canvas/CanvasGeometry.h"

#include <gtest/gtest.h>

TEST(CanvasGeometryTest, SmallCanvasIsCentredInALargeViewport)
{
    CanvasGeometry g;
    g.canvasWidth = 100;
    g.canvasHeight = 100;
    g.viewportSize = QSizeF(1600, 1000);
    EXPECT_DOUBLE_EQ(g.interactiveViewWidth(1), 136);
    EXPECT_DOUBLE_EQ(g.interactiveViewHeight(1), 136);
    EXPECT_DOUBLE_EQ(g.horizontalCanvasPadding(1), 732);
    EXPECT_DOUBLE_EQ(g.verticalCanvasPadding(1), 520);
    EXPECT_EQ(g.documentSize(1), QSizeF(1600, 1176));
    EXPECT_EQ(g.canvasDocumentOrigin(1), QPointF(750, 538));
}

TEST(CanvasGeometryTest, SelectionPastTheCanvasWidensOnlyTowardsRightAndBottom)
{
    CanvasGeometry g;
    g.canvasWidth = 100;
    g.canvasHeight = 100;
    g.currentSelection = QRectF(-30, -20, 180, 50); // right edge 50 past the canvas
    EXPECT_DOUBLE_EQ(g.interactiveViewWidth(2), 2 * 150 + 36);
    EXPECT_DOUBLE_EQ(g.interactiveViewHeight(2), 2 * 100 + 36);
}

TEST(CanvasGeometryTest, CurrentSelectionOfFloatingPixelsSitsAtTheCorner)
{
    PaintProject p;
    p.canvasWidth = 50;
    p.canvasHeight = 40;
    EXPECT_FALSE(CanvasGeometry::currentSelectionOf(p));
    p.isCanvasSelected = true;
    EXPECT_EQ(CanvasGeometry::currentSelectionOf(p), QRectF(0, 0, 50, 40));
    p.floatingSelection = FloatingPixelSelection{PngData(), 12, 7, QUuid::createUuid()};
    EXPECT_EQ(CanvasGeometry::currentSelectionOf(p), QRectF(0, 0, 12, 7));
    p.pixelSelection = PixelSelection{3, 4, 5, 6, std::nullopt};
    EXPECT_EQ(CanvasGeometry::currentSelectionOf(p), QRectF(3, 4, 5, 6));
}

TEST(CanvasGeometryTest, ClampedPointsStopAtTheEdgeAndUnclampedOnesDoNot)
{
    CanvasGeometry g;
    g.canvasWidth = 100;
    g.canvasHeight = 80;
    EXPECT_EQ(g.clampedCanvasPoint(QPointF(5, 500), 2), QPointF(0, 80));
    EXPECT_EQ(g.unclampedCanvasPoint(QPointF(8, 58), 2), QPointF(-5, 20));
}

struct GridCase {
    double canvas;
    QSizeF view;
    double zoom;
    bool setting;
    bool expected;
};

TEST(CanvasGeometryTest, PixelGridAppearsWhenAtMost240PixelsShow)
{
    const GridCase cases[] = {
        {200, {1200, 800}, 0.5, true, true},   // a small canvas shows it at any zoom
        {2000, {1200, 800}, 5, true, true},    // 1200 / 5 = 240 across
        {2000, {1200, 800}, 4.9, true, false}, // 245 across
        {2000, {1200, 800}, 5, false, false},  // the setting is off
        {2000, {1200, 800}, 0, true, false},
    };
    for (const GridCase& c : cases) {
        CanvasGeometry g;
        g.canvasWidth = c.canvas;
        g.canvasHeight = c.canvas;
        g.viewportSize = c.view;
        EXPECT_EQ(g.shouldDrawPixelGrid(c.setting, c.zoom), c.expected) << c.canvas << " at " << c.zoom;
    }
}
