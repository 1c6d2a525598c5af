/*
 * Checks how strokes turn into pixels: brush and pencil lines, soft edges, eraser, gradient and
 * bucket, and the tools that draw nothing. A test builds a stroke, has it drawn on a blank or
 * filled image and reads pixels whose distance from the line is known. Soft lines are also checked
 * from inside: softStrokePasses plans widths and alphas, and drawSoftStrokeDirect must give nearly
 * the picture that drawSoftStrokePasses gives by drawing the passes one after another. Points are
 * canvas coordinates, so pixel (x, y) has its middle at (x + 0.5, y + 0.5).
 */
#include "raster/LayerRasterService.h"

#include "raster/RasterTestSupport.h"

#include <gtest/gtest.h>

using namespace RasterTest;
namespace LRS = LayerRasterService;

namespace {

// Hardness and the second colour are not set here; a test that needs them sets them on the
// returned stroke. Without a hardness the line is hard.
PaintStroke stroke(PaintTool tool, std::vector<CanvasPoint> points, double lineWidth = 4,
                   ColorValue color = {1, 0, 0, 1})
{
    PaintStroke s;
    s.id = QUuid::createUuid();
    s.tool = tool;
    s.color = color;
    s.lineWidth = lineWidth;
    s.points = std::move(points);
    return s;
}

QImage drawn(const PaintStroke& s, const QImage& start)
{
    // QImage shares its data until it is written to, so drawing on this copy leaves the caller's
    // start image as it was. The canvas size passed on equals the image size, so one canvas unit
    // is one pixel.
    QImage image = start;
    LRS::drawStroke(s, image, image.width(), image.height());
    return image;
}

QImage drawnOnBlank(const PaintStroke& s, int width = 100, int height = 100)
{
    return drawn(s, LRS::transparentImage(width, height));
}

}

TEST(RasterStrokes, BrushDotRadiusIsHalfTheWidthButAtLeastHalfAPixel)
{
    // Half of 0.4 would be a radius of 0.2; it is raised to 0.5. The dot sits in the middle of
    // pixel (20, 20), so the disc just touches that pixel's sides and the neighbour stays almost
    // empty.
    const QImage thin = drawnOnBlank(stroke(PaintTool::paintbrush, {{20.5, 20.5}}, 0.4), 40, 40);
    EXPECT_NEAR(at(thin, 20, 20).a, 201, 20); // a disc of radius 0.5 covers π/4 of its pixel
    EXPECT_PIXEL_NEAR(thin, 21, 20, transparent, 5);

    // Here the centre is the corner where four pixels meet, and the radius is 5. The middle of
    // pixel (23, 20) is 3.5 across and 0.5 down from it, well inside.
    const QImage wide = drawnOnBlank(stroke(PaintTool::paintbrush, {{20, 20}}, 10), 40, 40);
    EXPECT_PIXEL_NEAR(wide, 23, 20, red, 0);  // 3.5 from the centre
    EXPECT_PIXEL_NEAR(wide, 17, 18, red, 0);
    EXPECT_PIXEL_NEAR(wide, 26, 20, transparent, 0); // 6.5 from the centre
    EXPECT_PIXEL_NEAR(wide, 24, 24, transparent, 0); // 6.4 diagonally
}

TEST(RasterStrokes, BrushLineHasRoundCapsAndNoDarkerSelfCrossings)
{
    // The line is 3 wide on either side of y = 20, so it fills rows 17 to 22, and row 23 is the
    // first one free. The cap reaches back from x = 5 to x = 2, which takes in pixel 3 but not
    // pixel 1.
    const QImage line = drawnOnBlank(stroke(PaintTool::paintbrush, {{5, 20}, {35, 20}}, 6), 40, 40);
    EXPECT_PIXEL_NEAR(line, 20, 17, red, 0);
    EXPECT_PIXEL_NEAR(line, 20, 23, transparent, 0);
    EXPECT_PIXEL_NEAR(line, 3, 20, red, 0); // inside the round cap, beyond the end point
    EXPECT_PIXEL_NEAR(line, 1, 20, transparent, 0);

    // A half-transparent stroke crossing itself is one shape: the crossing is not darker.
    const QImage crossing = drawnOnBlank(
        stroke(PaintTool::paintbrush, {{5, 5}, {35, 35}, {35, 5}, {5, 35}}, 6, {1, 0, 0, 0.5}), 40, 40);
    // Painting the segments one by one would lay 0.5 over 0.5 at the crossing and give an alpha of
    // about 191 instead of 128. Pixel (10, 10) lies on a single segment and serves as the
    // comparison.
    EXPECT_PIXEL_NEAR(crossing, 20, 20, (Rgba{128, 0, 0, 128}), 2);
    EXPECT_PIXEL_NEAR(crossing, 10, 10, (Rgba{128, 0, 0, 128}), 2);
}

TEST(RasterStrokes, RepeatedPointStillLeavesADot)
{
    // Two equal points make a line of no length, which must still leave a dot of radius 4.
    const QImage dot = drawnOnBlank(stroke(PaintTool::paintbrush, {{20, 20}, {20, 20}}, 8), 40, 40);
    EXPECT_PIXEL_NEAR(dot, 20, 20, red, 0);
    EXPECT_PIXEL_NEAR(dot, 17, 20, red, 0);
    EXPECT_PIXEL_NEAR(dot, 25, 20, transparent, 0);
}

TEST(RasterStrokes, HardnessDecidesHardOrSoft)
{
    struct Case {
        std::optional<double> hardness;
        bool hard;
    };
    // An unset hardness counts as hard, and so does 99.5 or more; values outside 0 to 100 are
    // accepted and fall on the nearer side.
    const Case cases[] = {{std::nullopt, true}, {100, true}, {99.5, true}, {150, true},
                          {99.4, false}, {50, false}, {0, false}, {-20, false}};
    // In a failure message -1 stands for an unset hardness.
    for (const Case& c : cases)
        EXPECT_EQ(LRS::detail::isHardStroke(c.hardness), c.hard) << c.hardness.value_or(-1);
}

TEST(RasterStrokes, SoftStrokePassesOfTheWorkedExample)
{
    // w = 4, hardness 50, opaque: 14 passes planned, 8 drawn.
    const std::vector<LRS::detail::SoftStrokePass> passes = LRS::detail::softStrokePasses(4, 50, 1);
    // Pass i, counted from 0, has the width 4 × (1 - (i + 0.5) ÷ 14), so the first is 3.857. At
    // hardness 50 the core is 2 wide; 1.857 is the first width inside it, and the list ends there.
    const double widths[] = {3.857, 3.571, 3.286, 3.0, 2.714, 2.429, 2.143, 1.857};
    // The passes lie over one another, so an alpha is what a pass adds to those before it. The sum
    // follows a smoothstep from edge to core: at width 3.571, t = (4 - 3.571) ÷ 2 = 0.214 gives
    // 0.118, and 0.0146 with 0.105 laid over it gives the same. The last pass, inside the core, is
    // opaque.
    const double alphas[] = {0.0146, 0.105, 0.1967, 0.2942, 0.4169, 0.595, 0.8765, 1};
    ASSERT_EQ(passes.size(), 8u);
    for (size_t i = 0; i < passes.size(); ++i) {
        EXPECT_NEAR(passes[i].width, widths[i], 0.0005) << i;
        EXPECT_NEAR(passes[i].alpha, alphas[i], 0.00051) << i;
    }
}

TEST(RasterStrokes, SoftStrokePassCountFollowsTheWidthWithinLimits)
{
    // n = ceil(2w) limited to 14...56 passes of falling width: neighbouring passes differ by w ÷ n.
    struct Case {
        double width;
        int n;
    };
    // 2w is 20 for the first case; 80 and 160 are cut to 56, 6 is raised to 14, and 7 meets the
    // lower limit exactly.
    for (const Case& c : {Case{10, 20}, Case{40, 56}, Case{80, 56}, Case{3, 14}, Case{7, 14}}) {
        const auto passes = LRS::detail::softStrokePasses(c.width, 0, 1);
        // Passes 1 and 2 are read below, so the test has to stop here if there are fewer than
        // three.
        ASSERT_GE(passes.size(), 3u);
        // An upper bound, not an equality: the list may end before the planned number, as in the
        // worked example.
        EXPECT_LE(passes.size(), size_t(c.n));
        EXPECT_NEAR(passes[1].width - passes[2].width, c.width / c.n, 1e-9) << c.width;
    }
    // Negative hardness counts as 0.
    EXPECT_EQ(LRS::detail::softStrokePasses(10, -30, 1), LRS::detail::softStrokePasses(10, 0, 1));
    // Pass widths never drop below 0.75; alphas scale with the colour's.
    for (const auto& pass : LRS::detail::softStrokePasses(1, 20, 0.5)) {
        EXPECT_GE(pass.width, 0.75);
        EXPECT_LE(pass.alpha, 0.5 + 1e-9);
    }
    // Hardness 99.4 keeps a core of 0.98: 14 passes planned for narrow lines, only the outer ones differ.
    const auto nearlyHard = LRS::detail::softStrokePasses(7, 99.4, 1);
    ASSERT_FALSE(nearlyHard.empty());
    // The first pass is half a step narrower than the line: 7 × (1 - 0.5 ÷ 14) = 6.75.
    EXPECT_NEAR(nearlyHard.front().width, 7 * (1 - 0.5 / 14), 1e-9);
    EXPECT_DOUBLE_EQ(nearlyHard.back().alpha, 1);
}

TEST(RasterStrokes, SoftPencilFallsOffTowardsTheEdgeByHardness)
{
    // A horizontal line along y = 20, width 20: pixel row r lies |r + 0.5 − 20| from it.
    auto profile = [](std::optional<double> hardness) {
        // The line crosses the whole image, and the profile is read at column 30, far from the
        // caps, so the distance to the line alone decides the alpha.
        PaintStroke s = stroke(PaintTool::pencil, {{0, 20}, {60, 20}}, 20, {0, 0, 0, 1});
        s.hardness = hardness;
        const QImage image = drawnOnBlank(s, 60, 40);
        std::vector<int> alphas;
        // Index i of the result is row 20 + i, at a distance of i + 0.5 from the line. The line's
        // edge is at 10, between index 9 and index 10.
        for (int row = 20; row < 32; ++row)
            alphas.push_back(at(image, 30, row).a); // distances 0.5 ... 11.5
        return alphas;
    };
    const std::vector<int> hard = profile(std::nullopt);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(hard[i], 255) << i;
    EXPECT_EQ(hard[10], 0);

    const std::vector<int> half = profile(50);
    for (int i = 0; i < 5; ++i)
        EXPECT_GE(half[i], 250) << i; // the core, half the width, is fully covered
    // 7.5 is midway between the core's edge at 5 and the outer edge at 10, so about half the alpha
    // is expected; the wide tolerance leaves room for the steps between passes.
    EXPECT_NEAR(half[7], 115, 30);    // 7.5 from the line: the smoothstep near its middle
    EXPECT_LE(half[9], 20);           // the outer edge is nearly transparent
    EXPECT_EQ(half[11], 0);

    const std::vector<int> soft = profile(0);
    EXPECT_GE(soft[0], 245);
    // At 3.5 from the line, hardness 50 is still inside its core while hardness 0 has already
    // begun to fall off.
    EXPECT_LT(soft[3], half[3]);
    for (int i = 1; i < 12; ++i)
        EXPECT_LE(soft[i], soft[i - 1]) << i;
}

TEST(RasterStrokes, EraserRemovesAlphaAndRestoresTheCompositionMode)
{
    const QImage opaque = filled(40, 40, Qt::blue);
    PaintStroke erase = stroke(PaintTool::eraser, {{0, 20}, {40, 20}}, 6, {0.2, 0.9, 0.1, 0.3});
    const QImage erased = drawn(erase, opaque);
    EXPECT_PIXEL_NEAR(erased, 20, 18, transparent, 0); // the stroke's own colour and alpha play no part
    EXPECT_PIXEL_NEAR(erased, 20, 22, transparent, 0);
    EXPECT_PIXEL_NEAR(erased, 20, 24, blue, 0);

    // With no core, the eraser takes nearly everything beside the line but only part of the alpha
    // near its edge, 2.5 of 3 away.
    erase.hardness = 0;
    const QImage soft = drawn(erase, opaque);
    EXPECT_LE(at(soft, 20, 19).a, 20);
    const int edge = at(soft, 20, 22).a;
    EXPECT_GT(edge, 20);
    EXPECT_LT(edge, 250);

    QImage image = filled(40, 40, Qt::blue);
    QPainter painter(&image);
    // Starting from a mode other than the default shows that the eraser puts back the mode it
    // found and does not simply reset to SourceOver.
    painter.setCompositionMode(QPainter::CompositionMode_Multiply);
    LRS::detail::drawStrokeContent(erase, painter, 40, 40);
    EXPECT_EQ(painter.compositionMode(), QPainter::CompositionMode_Multiply);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    LRS::detail::drawStrokeContent(stroke(PaintTool::paintbrush, {{5, 5}}, 4), painter, 40, 40);
    // Painting must be finished before the image is read.
    painter.end();
    EXPECT_PIXEL_NEAR(image, 5, 5, red, 0); // a brush right after an eraser paints again
}

TEST(RasterStrokes, GradientCoversTheCanvasWithEndColoursExtended)
{
    // The colours run from x = 20 to x = 80, so column 50 is an even mixture. Columns before 20
    // and after 80 keep the colour of the nearer end, and the gradient fills the rows above and
    // below its line too.
    PaintStroke s = stroke(PaintTool::gradient, {{20, 5}, {80, 5}}, 1);
    s.secondaryColor = ColorValue{0, 0, 1, 1};
    const QImage image = drawnOnBlank(s, 100, 10);
    EXPECT_PIXEL_NEAR(image, 2, 9, red, 1);
    EXPECT_PIXEL_NEAR(image, 19, 0, red, 3);
    EXPECT_PIXEL_NEAR(image, 50, 7, (Rgba{128, 0, 128, 255}), 4);
    EXPECT_PIXEL_NEAR(image, 81, 3, blue, 3);
    EXPECT_PIXEL_NEAR(image, 99, 0, blue, 1);

    // Downwards in canvas terms: the first colour is at the top.
    PaintStroke down = stroke(PaintTool::gradient, {{5, 0}, {5, 10}}, 1);
    down.secondaryColor = ColorValue{0, 0, 1, 1};
    const QImage vertical = drawnOnBlank(down, 10, 10);
    EXPECT_GT(at(vertical, 5, 0).r, 200);
    EXPECT_GT(at(vertical, 5, 9).b, 200);

    // Without a second colour the canvas is filled evenly with the stroke's own colour, with no
    // fade.
    PaintStroke single = stroke(PaintTool::gradient, {{20, 5}, {60, 5}}, 1, {0, 1, 0, 1});
    const QImage plain = drawnOnBlank(single, 100, 10);
    EXPECT_PIXEL_NEAR(plain, 0, 0, green, 0);
    EXPECT_PIXEL_NEAR(plain, 99, 9, green, 0);

    // The first and last points coincide, so the gradient has no direction and draws nothing; the
    // point between them does not count.
    EXPECT_PIXEL_NEAR(drawnOnBlank(stroke(PaintTool::gradient, {{20, 5}, {30, 8}, {20, 5}}, 1), 100, 10), 50, 5,
                      transparent, 0);
}

TEST(RasterStrokes, PaintBucketStrokeFillsTheSpanOfItsEndPoints)
{
    // The first and last points span (10, 10)-(30, 20) in either order. The middle point (50, 50)
    // must not widen that area, which pixel (40, 40) shows.
    for (const auto& points : {std::vector<CanvasPoint>{{10, 10}, {50, 50}, {30, 20}},
                               std::vector<CanvasPoint>{{30, 20}, {10, 10}}}) {
        const QImage image = drawnOnBlank(stroke(PaintTool::paintBucket, points, 1), 60, 60);
        EXPECT_PIXEL_NEAR(image, 10, 10, red, 0);
        EXPECT_PIXEL_NEAR(image, 29, 19, red, 0);
        EXPECT_PIXEL_NEAR(image, 30, 15, transparent, 0);
        EXPECT_PIXEL_NEAR(image, 40, 40, transparent, 0);
    }
}

TEST(RasterStrokes, ToolsWithoutDrawingLeaveTheImageUntouched)
{
    // An opaque start image makes any mark visible, also one that would erase.
    const QImage start = filled(20, 20, QColor(10, 20, 30, 255));
    for (PaintTool tool : {PaintTool::text, PaintTool::colorPicker, PaintTool::rectangleSelect, PaintTool::lassoSelect,
                           PaintTool::ellipseSelect, PaintTool::magicWand, PaintTool::moveSelectedPixels,
                           PaintTool::moveSelection, PaintTool::zoom, PaintTool::pan})
        EXPECT_EQ(drawn(stroke(tool, {{2, 2}, {18, 18}}, 8), start), start);
    EXPECT_EQ(drawn(stroke(PaintTool::paintbrush, {}, 8), start), start);

    // A null image has no pixels to draw on; the call must return and leave it null.
    QImage none;
    LRS::drawStroke(stroke(PaintTool::paintbrush, {{1, 1}}), none, 10, 10);
    EXPECT_TRUE(none.isNull());
}

TEST(RasterStrokes, StrokesOnFractionalCanvasesSpanTheBitmap)
{
    // A 50.4 × 10 canvas is 50 pixels wide; a bucket over the whole canvas reaches the last column.
    QImage image = LRS::transparentImage(50.4, 10);
    LRS::drawStroke(stroke(PaintTool::paintBucket, {{0, 0}, {50.4, 10}}, 1), image, 50.4, 10);
    EXPECT_PIXEL_NEAR(image, 49, 9, red, 0);
}

// The painter draws pens under one pixel wide as hairlines (a plain 1-pixel line, not the
// pen's true coverage), so the comparison stays with strokes whose passes are wider.
TEST(RasterStrokes, SoftStrokeSweepMatchesDrawingEachPass)
{
    struct Case {
        const char* name;
        std::vector<CanvasPoint> points;
        double width, hardness;
        QColor color;
        QPainter::CompositionMode mode;
    };
    // Sharp corners and segments that cross, where a line meets itself and the two ways of drawing
    // are most likely to part.
    const std::vector<CanvasPoint> zigzag{{10, 50}, {40, 12}, {45, 80}, {90, 30}, {70, 75}};
    const Case cases[] = {
        {"worked example", {{10, 20}, {80, 60}}, 4, 50, Qt::black, QPainter::CompositionMode_SourceOver},
        {"sharp turns", zigzag, 20, 0, QColor(200, 40, 10), QPainter::CompositionMode_SourceOver},
        {"translucent", zigzag, 12, 30, QColor(0, 90, 255, 128), QPainter::CompositionMode_SourceOver},
        {"single dot", {{50.3, 49.6}}, 40, 80, Qt::darkGreen, QPainter::CompositionMode_SourceOver},
        {"narrow", zigzag, 6, 50, Qt::black, QPainter::CompositionMode_SourceOver},
        {"eraser", zigzag, 16, 20, Qt::black, QPainter::CompositionMode_DestinationOut},
    };
    const QImage start = generated(100, 100, [](int x, int y) { return QColor(x * 2, y * 2, 120, 255); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both drawings get the same passes and colour, so a difference can come only from how
        // they are laid down. The colour's alpha is already worked into the pass alphas.
        const auto passes = LRS::detail::softStrokePasses(c.width, c.hardness, c.color.alphaF());
        QImage swept = start.copy();
        QImage reference = start.copy();
        {
            // The inner block ends the painter before the pixels are read. Hints and mode must
            // match those of the reference painter below, or the comparison would measure them
            // instead.
            QPainter p(&swept);
            p.setRenderHint(QPainter::Antialiasing);
            p.setCompositionMode(c.mode);
            // A true result means that the direct way has drawn the stroke itself.
            ASSERT_TRUE(LRS::detail::drawSoftStrokeDirect(p, c.points, passes, c.color));
        }
        {
            QPainter p(&reference);
            p.setRenderHint(QPainter::Antialiasing);
            p.setCompositionMode(c.mode);
            LRS::detail::drawSoftStrokePasses(p, c.points, passes, c.color);
        }
        int worst = 0, notable = 0;
        long long total = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x) {
                const Rgba a = at(swept, x, y), b = at(reference, x, y);
                // The largest of the four channel differences counts, so an error in alpha shows
                // even where the colours agree.
                const int diff = std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
                worst = std::max(worst, diff);
                total += diff;
                notable += diff > 8;
            }
        // Only edge pixels where the line meets itself at a sharp corner, or a cap, differ by more
        // than an antialiasing step.
        EXPECT_LE(worst, 32) << "largest channel difference";
        EXPECT_LE(notable, 100) << "pixels differing by more than 8";
        // The image has 100 × 100 pixels, hence the divisor. The three limits work together: one
        // for the worst pixel, one for the number of visible differences, one for a faint shift
        // over the whole picture.
        EXPECT_LE(double(total) / 10000, 1.0) << "mean channel difference";
    }
}

TEST(RasterStrokes, SoftStrokeFallsBackToPassesWhenThePainterIsTransformed)
{
    QImage image = LRS::transparentImage(20, 20);
    QPainter p(&image);
    // The scale is what makes the direct way refuse. It must do so before painting, since a caller
    // that then draws the passes would otherwise cover the same place twice.
    p.scale(1.5, 1.5);
    EXPECT_FALSE(LRS::detail::drawSoftStrokeDirect(p, {{5, 5}, {10, 10}}, LRS::detail::softStrokePasses(6, 0, 1), Qt::black));
    p.end();
    EXPECT_PIXEL_NEAR(image, 5, 5, transparent, 0); // nothing drawn by the refusal

    // Through drawStroke on a fractional canvas the passes are drawn all the same.
    QImage fractional = LRS::transparentImage(20.4, 20);
    PaintStroke s = stroke(PaintTool::pencil, {{2, 10}, {18, 10}}, 6, {0, 0, 0, 1});
    s.hardness = 0;
    // The canvas is 20.4 wide and the bitmap has whole pixels, so the painter is scaled and the
    // stroke has to take the way through the passes. Pixel (10, 9) is half a pixel from the line,
    // where even hardness 0 is almost opaque.
    LRS::drawStroke(s, fractional, 20.4, 20);
    EXPECT_GT(at(fractional, 10, 9).a, 200);
}
