#include "raster/LayerRasterService.h"

#include "raster/RasterTestSupport.h"

#include <gtest/gtest.h>

using namespace RasterTest;
namespace LRS = LayerRasterService;

namespace {

// Shapes dragged from (10, 10) to (90, 70) on a 100 × 100 canvas: S = (10, 10, 80, 60),
// outline red 4 pixels wide, fill blue.
PaintStroke shapeStroke(std::optional<CanvasShape> shape, std::optional<ShapeDrawingMode> mode,
                        std::vector<CanvasPoint> points = {{10, 10}, {90, 70}})
{
    PaintStroke s;
    s.id = QUuid::createUuid();
    s.tool = PaintTool::shapes;
    s.color = {1, 0, 0, 1};
    s.secondaryColor = ColorValue{0, 0, 1, 1};
    s.lineWidth = 4;
    s.points = std::move(points);
    s.shape = shape;
    s.shapeDrawingMode = mode;
    return s;
}

QImage drawnOnBlank(const PaintStroke& s, int size = 100)
{
    QImage image = LRS::transparentImage(size, size);
    LRS::drawStroke(s, image, size, size);
    return image;
}

struct ShapeCase {
    const char* name;
    CanvasShape shape;
    QPoint outside; // inside S's bounds (or just beyond) but more than half the line width off the shape
};

// Each outside pixel tells the shape from a plain rectangle, and from its own mirror image.
const ShapeCase shapeCases[] = {
    {"rectangle", CanvasShape::rectangle, {5, 40}},
    {"roundedRectangle", CanvasShape::roundedRectangle, {11, 11}},  // cut off by the corner radius 12
    {"ellipse", CanvasShape::ellipse, {15, 15}},
    {"diamond", CanvasShape::diamond, {20, 15}},
    {"trapezoid", CanvasShape::trapezoid, {14, 14}},         // top edge shorter than the bottom
    {"parallelogram", CanvasShape::parallelogram, {86, 66}},     // bottom edge shifted left (a trapezoid covers it)
    {"triangle", CanvasShape::triangle, {15, 15}},          // apex up: the top corners stay empty
    {"rightTriangle", CanvasShape::rightTriangle, {80, 15}},     // right angle at the bottom left
};

}

TEST(RasterShapes, EveryShapeInEveryModeAtItsDecisivePixels)
{
    const QPoint inside(50, 50);
    const QPoint justBelowBottomEdge(50, 71); // 1.5 outside the bottom edge: only the outline reaches it
    const QPoint justInsideBottomEdge(50, 69); // under the outline, over the fill
    for (const ShapeCase& c : shapeCases) {
        SCOPED_TRACE(c.name);
        const QImage fill = drawnOnBlank(shapeStroke(c.shape, ShapeDrawingMode::fill));
        const QImage outline = drawnOnBlank(shapeStroke(c.shape, ShapeDrawingMode::outline));
        const QImage both = drawnOnBlank(shapeStroke(c.shape, ShapeDrawingMode::fillAndOutline));

        EXPECT_PIXEL_NEAR(fill, inside.x(), inside.y(), blue, 0);
        EXPECT_PIXEL_NEAR(fill, justBelowBottomEdge.x(), justBelowBottomEdge.y(), transparent, 0);
        EXPECT_PIXEL_NEAR(fill, c.outside.x(), c.outside.y(), transparent, 0);

        EXPECT_PIXEL_NEAR(outline, inside.x(), inside.y(), transparent, 0);
        // Curved and pointed bottoms leave this pixel a little short of full coverage.
        EXPECT_PIXEL_NEAR(outline, justBelowBottomEdge.x(), justBelowBottomEdge.y(), red, 45);
        EXPECT_PIXEL_NEAR(outline, c.outside.x(), c.outside.y(), transparent, 0);

        EXPECT_PIXEL_NEAR(both, inside.x(), inside.y(), blue, 0);
        EXPECT_PIXEL_NEAR(both, justBelowBottomEdge.x(), justBelowBottomEdge.y(), red, 45);
        EXPECT_PIXEL_NEAR(both, justInsideBottomEdge.x(), justInsideBottomEdge.y(), red, 0); // outline over fill
        EXPECT_PIXEL_NEAR(both, c.outside.x(), c.outside.y(), transparent, 0);
    }
}

TEST(RasterShapes, TriangleApexIsAtTheTopCentre)
{
    const QImage image = drawnOnBlank(shapeStroke(CanvasShape::triangle, ShapeDrawingMode::fill));
    // 4.5 below the apex the triangle is 6 wide around x = 50.
    EXPECT_PIXEL_NEAR(image, 50, 14, blue, 0);
    EXPECT_PIXEL_NEAR(image, 45, 14, transparent, 0);
    EXPECT_PIXEL_NEAR(image, 55, 14, transparent, 0);
    // Along the base it spans the whole width.
    EXPECT_PIXEL_NEAR(image, 12, 69, blue, 0);
    EXPECT_PIXEL_NEAR(image, 87, 69, blue, 0);
}

TEST(RasterShapes, DefaultsAreARectangleOutlineAndTheFillFallsBackToTheStrokeColour)
{
    const QImage defaults = drawnOnBlank(shapeStroke(std::nullopt, std::nullopt));
    EXPECT_EQ(defaults, drawnOnBlank(shapeStroke(CanvasShape::rectangle, ShapeDrawingMode::outline)));
    EXPECT_PIXEL_NEAR(defaults, 50, 50, transparent, 0);
    EXPECT_PIXEL_NEAR(defaults, 50, 9, red, 0);

    PaintStroke noSecondary = shapeStroke(CanvasShape::ellipse, ShapeDrawingMode::fill);
    noSecondary.secondaryColor.reset();
    EXPECT_PIXEL_NEAR(drawnOnBlank(noSecondary), 50, 40, red, 0);
}

TEST(RasterShapes, DragDirectionDoesNotMatter)
{
    for (CanvasShape shape : {CanvasShape::triangle, CanvasShape::parallelogram, CanvasShape::rightTriangle}) {
        SCOPED_TRACE(int(shape));
        const QImage forward = drawnOnBlank(shapeStroke(shape, ShapeDrawingMode::fillAndOutline, {{10, 10}, {90, 70}}));
        const QImage backward = drawnOnBlank(shapeStroke(shape, ShapeDrawingMode::fillAndOutline, {{90, 70}, {10, 10}}));
        const QImage crosswise = drawnOnBlank(shapeStroke(shape, ShapeDrawingMode::fillAndOutline, {{90, 10}, {40, 40}, {10, 70}}));
        EXPECT_EQ(forward, backward);
        EXPECT_EQ(forward, crosswise);
    }
}

TEST(RasterShapes, InsetsUseTheWidthAlsoForTallShapes)
{
    // A 20 × 80 trapezoid: inset 4 on each side of the top edge, not 16.
    const QImage image = drawnOnBlank(shapeStroke(CanvasShape::trapezoid, ShapeDrawingMode::fill, {{40, 10}, {60, 90}}));
    EXPECT_PIXEL_NEAR(image, 45, 11, blue, 0);
    EXPECT_PIXEL_NEAR(image, 54, 11, blue, 0);
    EXPECT_PIXEL_NEAR(image, 42, 11, transparent, 0);
}

TEST(RasterShapes, ShapeToolCornersAreRoundButLegacyRectangleCornersAreMitred)
{
    // S = (20, 20, 40, 30), width 8: pixel (16, 16) lies 3.5 beyond both edges of the corner,
    // inside a mitred corner's square but 4.95 from the corner point.
    PaintStroke legacy = shapeStroke(std::nullopt, std::nullopt, {{20, 20}, {60, 50}});
    legacy.tool = PaintTool::rectangle;
    legacy.lineWidth = 8;
    const QImage mitred = drawnOnBlank(legacy);
    EXPECT_PIXEL_NEAR(mitred, 16, 16, red, 0);
    EXPECT_PIXEL_NEAR(mitred, 63, 53, red, 0);
    EXPECT_PIXEL_NEAR(mitred, 40, 35, transparent, 0);

    PaintStroke modern = legacy;
    modern.tool = PaintTool::shapes;
    const QImage round = drawnOnBlank(modern);
    EXPECT_PIXEL_NEAR(round, 16, 16, transparent, 0);
    EXPECT_PIXEL_NEAR(round, 18, 18, red, 0);
}

TEST(RasterShapes, LegacyEllipseIsAnOutlineOfTheInscribedEllipse)
{
    PaintStroke legacy = shapeStroke(std::nullopt, std::nullopt, {{20, 20}, {80, 60}});
    legacy.tool = PaintTool::ellipse;
    const QImage image = drawnOnBlank(legacy);
    EXPECT_PIXEL_NEAR(image, 50, 20, red, 0);
    EXPECT_PIXEL_NEAR(image, 20, 40, red, 0);
    EXPECT_PIXEL_NEAR(image, 50, 40, transparent, 0);
    EXPECT_PIXEL_NEAR(image, 22, 22, transparent, 0);
}

TEST(RasterShapes, ClosedPathOfNoPointsIsEmpty)
{
    EXPECT_TRUE(LRS::detail::closedPath({}).isEmpty());
    const QPainterPath triangle = LRS::detail::closedPath({{0, 0}, {10, 0}, {0, 10}});
    EXPECT_TRUE(triangle.contains(QPointF(2, 2)));
    EXPECT_FALSE(triangle.contains(QPointF(8, 8)));
}
