/*
 * Checks how a project is flattened into one QImage: layer order, opacity and visibility, floating
 * pixels, the ground beneath, and the pixel size of the canvas. Each test builds a project in
 * memory, renders it and compares single pixels. The second argument of render chooses a white
 * ground (true) or a transparent one (false). Expected colours are premultiplied by their alpha,
 * and the last number of a comparison is the tolerance: 0 for exact colours, 1 where halves have
 * to be rounded.
 */
#include "services/io/ProjectImageExportService.h"

#include "raster/RasterTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace RasterTest;

namespace {

// Layers are listed from the bottom up. The sizes are doubles, so a test can pass fractional,
// oversized or NaN canvases.
PaintProject projectOf(double width, double height, std::vector<PaintLayer> layers)
{
    PaintProject project;
    project.id = QUuid::createUuid();
    project.title = "Render";
    project.canvasWidth = width;
    project.canvasHeight = height;
    project.layers = std::move(layers);
    return project;
}

// Floating pixels owned by the layer, shown in a pixel selection at the rectangle.
void float_(PaintProject& project, const PaintLayer& owner, const QImage& pixels, const QRectF& at, bool withSelection = true)
{
    // The floating part stores its bitmap, the bitmap's own size and its owner's id, but no
    // position. Where it lands comes from the pixel selection alone, whose rectangle may differ in
    // size from the bitmap.
    project.floatingSelection = FloatingPixelSelection{png(pixels), double(pixels.width()), double(pixels.height()), owner.id};
    if (withSelection)
        project.pixelSelection = PixelSelection{at.x(), at.y(), at.width(), at.height(), std::nullopt};
}

}

TEST(ProjectImageRender, AProjectWithoutLayersIsTheBareGround)
{
    const PaintProject empty = projectOf(4, 3, {});
    const QImage white = ProjectImageExportService::render(empty, true);
    const QImage clear = ProjectImageExportService::render(empty, false);
    ASSERT_EQ(white.size(), QSize(4, 3));
    ASSERT_EQ(clear.size(), QSize(4, 3));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            // The qualified name is needed because the local image called white hides the colour.
            EXPECT_PIXEL_NEAR(white, x, y, RasterTest::white, 0);
            EXPECT_PIXEL_NEAR(clear, x, y, transparent, 0);
        }
}

TEST(ProjectImageRender, VisibleLayersStackBottomToTopAtTheirOpacity)
{
    PaintLayer bottom = layer(filled(4, 4, Qt::blue));
    PaintLayer half = layer(generated(4, 4, [](int x, int) { return x < 2 ? QColor(Qt::red) : QColor(Qt::transparent); }), 0.5);
    PaintLayer hidden = layer(filled(4, 4, Qt::green));
    hidden.isVisible = false;
    const QImage image = ProjectImageExportService::render(projectOf(4, 4, {bottom, half, hidden}), false);
    ASSERT_EQ(image.size(), QSize(4, 4));
    // Half of 255 is 127.5 for the red and the same for the blue that shows through, hence 128
    // with a tolerance of 1.
    EXPECT_PIXEL_NEAR(image, 0, 0, (Rgba{128, 0, 128, 255}), 1); // red at half over blue
    EXPECT_PIXEL_NEAR(image, 3, 3, blue, 0);                      // the hidden green never shows
}

TEST(ProjectImageRender, TransparentAreasAreWhiteOnlyWhenAsked)
{
    PaintLayer partial = layer(generated(4, 2, [](int x, int) { return x == 0 ? QColor(0, 0, 255, 128) : QColor(Qt::transparent); }));
    const PaintProject project = projectOf(4, 2, {partial});
    const QImage white = ProjectImageExportService::render(project, true);
    const QImage clear = ProjectImageExportService::render(project, false);
    EXPECT_PIXEL_NEAR(white, 3, 1, RasterTest::white, 0);
    // Blue with alpha 128 lets 255 - 128 = 127 of the white through in red and green, while blue
    // stays full.
    EXPECT_PIXEL_NEAR(white, 0, 0, (Rgba{127, 127, 255, 255}), 1); // half blue over white
    EXPECT_PIXEL_NEAR(clear, 3, 1, transparent, 0);
    EXPECT_PIXEL_NEAR(clear, 0, 0, (Rgba{0, 0, 128, 128}), 1);
}

TEST(ProjectImageRender, LayerPixelsAreStretchedToTheCanvasWithoutSmoothing)
{
    const QImage checker = generated(2, 2, [](int x, int y) { return (x + y) % 2 ? QColor(Qt::red) : QColor(Qt::blue); });
    // Each source pixel fills a 2 × 2 block: (1, 1) comes from source (0, 0), which is blue, and
    // (2, 1) from source (1, 0), which is red. Smoothing would mix colours along the block edges
    // and miss the zero tolerance.
    const QImage image = ProjectImageExportService::render(projectOf(4, 4, {layer(checker)}), false);
    EXPECT_PIXEL_NEAR(image, 0, 0, blue, 0);
    EXPECT_PIXEL_NEAR(image, 1, 1, blue, 0);
    EXPECT_PIXEL_NEAR(image, 2, 1, red, 0);
    EXPECT_PIXEL_NEAR(image, 3, 3, blue, 0);
}

TEST(ProjectImageRender, FloatingPixelsBelongToTheirLayer)
{
    PaintLayer lower = layer(filled(6, 6, Qt::white), 0.5);
    PaintLayer upper = layer(generated(6, 6, [](int x, int) { return x >= 4 ? QColor(Qt::green) : QColor(Qt::transparent); }));
    PaintProject project = projectOf(6, 6, {lower, upper});
    // A 1 × 1 red image stretched into a 4 × 2 rectangle at (1, 2), inside the lower layer.
    float_(project, lower, filled(1, 1, Qt::red), QRectF(1, 2, 4, 2));
    const QImage image = ProjectImageExportService::render(project, false);
    EXPECT_PIXEL_NEAR(image, 0, 0, (Rgba{128, 128, 128, 128}), 1); // white at half
    // The red replaces the layer's white before the opacity applies. Drawn separately at half over
    // the half white, it would give about (192, 64, 64, 192) instead.
    EXPECT_PIXEL_NEAR(image, 1, 2, (Rgba{128, 0, 0, 128}), 1);     // floating red takes the layer's half
    EXPECT_PIXEL_NEAR(image, 3, 3, (Rgba{128, 0, 0, 128}), 1);
    EXPECT_PIXEL_NEAR(image, 4, 3, green, 0);                      // the layer above covers it
    EXPECT_PIXEL_NEAR(image, 1, 4, (Rgba{128, 128, 128, 128}), 1); // below the rectangle
}

TEST(ProjectImageRender, FloatingPixelsNeedAVisibleLayerAndASelection)
{
    PaintLayer base = layer(filled(4, 4, Qt::white));
    PaintProject withoutSelection = projectOf(4, 4, {base});
    float_(withoutSelection, base, filled(2, 2, Qt::red), QRectF(0, 0, 2, 2), false);
    EXPECT_PIXEL_NEAR(ProjectImageExportService::render(withoutSelection, false), 0, 0, RasterTest::white, 0);

    PaintLayer hidden = layer(std::nullopt);
    // The selection is present in this case, so the hidden owner is the only reason for the red
    // not to show.
    hidden.isVisible = false;
    PaintProject onHiddenLayer = projectOf(4, 4, {base, hidden});
    float_(onHiddenLayer, hidden, filled(2, 2, Qt::red), QRectF(0, 0, 2, 2));
    EXPECT_PIXEL_NEAR(ProjectImageExportService::render(onHiddenLayer, false), 0, 0, RasterTest::white, 0);
}

TEST(ProjectImageRender, PixelSizeRoundsTheCanvasSize)
{
    struct Case {
        double width, height;
        QSize pixels;
    };
    // Halves round up, 2.5 to 3 and 3.5 to 4, while 7.49 goes down to 7. A size of 0.4 would round
    // to 0 and is raised to one pixel.
    for (const Case& c : {Case{2.5, 2, QSize(3, 2)}, Case{0.4, 0.4, QSize(1, 1)}, Case{7.49, 3.5, QSize(7, 4)}}) {
        const QImage image = ProjectImageExportService::render(projectOf(c.width, c.height, {layer(filled(2, 2, Qt::red))}), false);
        EXPECT_EQ(image.size(), c.pixels) << c.width << " x " << c.height;
        // The layer still spans every pixel of a fractional canvas.
        EXPECT_PIXEL_NEAR(image, image.width() - 1, image.height() - 1, red, 0);
    }
}

TEST(ProjectImageRender, UndrawableLayersAreLeftOutAndUnmakeableCanvasesGiveNoImage)
{
    const QImage image = ProjectImageExportService::render(projectOf(3, 3, {layer(filled(3, 3, Qt::red)), undecodableLayer()}), false);
    EXPECT_PIXEL_NEAR(image, 1, 1, red, 0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(ProjectImageExportService::render(projectOf(nan, 4, {}), true).isNull());
    // This canvas has only 40000 pixels in all, so it is the length of a side that is refused
    // here, not the area.
    EXPECT_TRUE(ProjectImageExportService::render(projectOf(40000, 1, {}), true).isNull());
}
