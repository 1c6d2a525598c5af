/*
 * Tests how a pixel selection becomes the edit mask for a generative fill, how its rectangle is
 * cut out of an image, and how a generated picture is put back into a paint layer. Each test
 * builds its images in memory, calls the service with a 100 × 80 or 100 × 100 canvas and compares
 * decoded pixels. In the masks, transparent marks the area to fill and white the area to keep.
 * Calls that are refused must leave the layer equal to a copy taken beforehand.
 */
#include "raster/LayerRasterService.h"

#include "models/pixels/PixelCache.h"
#include "raster/RasterTestSupport.h"
#include "support/MemoryShortage.h"

#include <gtest/gtest.h>

using namespace RasterTest;
namespace LRS = LayerRasterService;

namespace {

constexpr double canvasWidth = 100;
constexpr double canvasHeight = 80;

// A white ellipse filling a transparent w × h mask, antialiased like a drawn selection.
QImage ellipseMask(int w, int h)
{
    QImage mask = filled(w, h, Qt::transparent);
    QPainter p(&mask);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(0, 0, w, h));
    return mask;
}

// Missing data is recorded as a failure but does not stop the test. The null image returned then
// has no size, so a size assertion after the call ends the test before pixels are read.
QImage decoded(const std::optional<PngData>& data)
{
    EXPECT_TRUE(data.has_value());
    return data ? PngCodec::decode(*data).value_or(QImage()) : QImage();
}

// Without a mask the whole rectangle is selected: canvas columns 10 to 49 and rows 20 to 49,
// called R in these tests.
const PixelSelection rectangular{10, 20, 40, 30, std::nullopt};

}

TEST(RasterGenerativeFill, RectangularSelectionMasks)
{
    PixelCache cache;
    const QImage small = decoded(LRS::generativeEditMaskPNGData(cache, rectangular, canvasWidth, canvasHeight));
    ASSERT_EQ(small.size(), QSize(40, 30));
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(at(small, x, y), transparent);

    // The full-canvas form holds the same hole at its place on the canvas, so R's offset matters
    // here, while the small mask starts at R's own corner.
    const QImage full = decoded(LRS::fullCanvasGenerativeEditMaskPNGData(cache, rectangular, canvasWidth, canvasHeight));
    ASSERT_EQ(full.size(), QSize(100, 80));
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 100; ++x) {
            const bool hole = x >= 10 && x < 50 && y >= 20 && y < 50;
            ASSERT_EQ(at(full, x, y), hole ? transparent : white) << x << "," << y;
        }
}

TEST(RasterGenerativeFill, EllipticalSelectionMasksKeepTheCornersAndSoftEdges)
{
    PixelCache cache;
    const PixelSelection ellipse{10, 20, 40, 30, png(ellipseMask(40, 30))};
    const QImage small = decoded(LRS::generativeEditMaskPNGData(cache, ellipse, canvasWidth, canvasHeight));
    ASSERT_EQ(small.size(), QSize(40, 30));
    EXPECT_PIXEL_NEAR(small, 0, 0, white, 0);
    EXPECT_PIXEL_NEAR(small, 39, 29, white, 0);
    EXPECT_PIXEL_NEAR(small, 20, 15, transparent, 0);
    // Row 2 crosses the ellipse's edge near columns 8 and 9 and again near 30 and 31. One pixel
    // clearly between 0 and 255 is enough to show that the mask's soft edge was not cut to hard
    // steps.
    bool partial = false;
    for (int x = 0; x < 40 && !partial; ++x) {
        const int a = at(small, x, 2).a;
        partial = a > 10 && a < 245;
    }
    EXPECT_TRUE(partial) << "the ellipse's antialiased edge becomes partly transparent";

    const QImage full = decoded(LRS::fullCanvasGenerativeEditMaskPNGData(cache, ellipse, canvasWidth, canvasHeight));
    EXPECT_PIXEL_NEAR(full, 10, 20, white, 0);   // corner of R, outside the ellipse
    // R's centre: (20, 15) in the mask plus R's corner (10, 20).
    EXPECT_PIXEL_NEAR(full, 30, 35, transparent, 0);
    EXPECT_PIXEL_NEAR(full, 5, 35, white, 0);
    EXPECT_PIXEL_NEAR(full, 60, 35, white, 0);
}

TEST(RasterGenerativeFill, MaskSizesFollowThePixelAlignedRectangle)
{
    PixelCache cache;
    // Hanging off the top-left corner: R = (0, 0, 40, 40), the part of the 50 × 50 mask over the
    // canvas (its left half, selected, reaches column 14).
    const QImage leftHalf = generated(50, 50, [](int x, int) { return x < 25 ? QColor(Qt::white) : QColor(Qt::transparent); });
    // Mask column c lands on canvas column c − 10, so the last selected column, 24, lands on 14
    // and the first unselected one, 25, on 15. An offset lost in the clipping would move this
    // border.
    const QImage placed = decoded(LRS::generativeEditMaskPNGData(cache, {-10, -10, 50, 50, png(leftHalf)}, 100, 100));
    ASSERT_EQ(placed.size(), QSize(40, 40));
    EXPECT_PIXEL_NEAR(placed, 14, 10, transparent, 0);
    EXPECT_PIXEL_NEAR(placed, 15, 10, white, 0);

    // Edges widen outwards to whole pixels: 10.4 ... 30.4 and 10.6 ... 30.6 both become 10 ... 31,
    // which is 21 pixels rather than 20.
    const QImage fractional = decoded(LRS::generativeEditMaskPNGData(cache, {10.4, 10.6, 20, 20, std::nullopt}, 100, 100));
    EXPECT_EQ(fractional.size(), QSize(21, 21));

    // A mask that does not decode stands for the whole rectangle.
    const QImage broken = decoded(LRS::generativeEditMaskPNGData(cache, {10, 20, 40, 30, PngData(QByteArray("junk"))}, 100, 80));
    EXPECT_PIXEL_NEAR(broken, 0, 0, transparent, 0);
}

TEST(RasterGenerativeFill, SelectionOffTheCanvasGivesNothingAndChangesNothing)
{
    PixelCache cache;
    // The rectangle starts at column 150, past the canvas's right edge at 100, so no pixel is left
    // after clipping.
    const PixelSelection outside{150, 10, 20, 20, std::nullopt};
    EXPECT_FALSE(LRS::generativeEditMaskPNGData(cache, outside, canvasWidth, canvasHeight));
    EXPECT_FALSE(LRS::fullCanvasGenerativeEditMaskPNGData(cache, outside, canvasWidth, canvasHeight));
    EXPECT_FALSE(LRS::croppedPixels(filled(100, 80, Qt::red), canvasWidth, canvasHeight, outside));
    PaintLayer l = layer(filled(100, 80, Qt::red));
    const PaintLayer before = l;
    EXPECT_FALSE(LRS::applyGeneratedImage(cache, filled(8, 8, Qt::green), l, canvasWidth, canvasHeight, outside));
    EXPECT_EQ(l, before);
}

TEST(RasterGenerativeFill, CroppedPixelsCopyTheRectangleExactly)
{
    // Distinct, partly transparent pixels; the selection's mask is not applied to the cut.
    const QImage canvas = generated(100, 80, [](int x, int y) { return QColor(x * 2, y * 3, 77, (x + y) % 3 ? 255 : (x % 2 ? 0 : 100)); });
    const PixelSelection masked{10, 20, 40, 30, png(ellipseMask(40, 30))};
    const std::optional<QImage> cut = LRS::croppedPixels(canvas, canvasWidth, canvasHeight, masked);
    ASSERT_TRUE(cut.has_value());
    ASSERT_EQ(cut->size(), QSize(40, 30));
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(at(*cut, x, y), at(canvas, x + 10, y + 20)) << x << "," << y;
}

TEST(RasterGenerativeFill, CroppedPixelsOfAnotherSizeMeasureFromTheBottomEdge)
{
    // A 120 × 100 answer for a 100 × 80 canvas: R's bottom edge (y 50) lies 30 above the canvas
    // bottom, so the cut's bottom lies 30 above the answer's bottom: rows 40 ... 69.
    const QImage answer = generated(120, 100, [](int x, int y) { return QColor(x * 2, y * 2, 0, 255); });
    const std::optional<QImage> cut = LRS::croppedPixels(answer, canvasWidth, canvasHeight, rectangular);
    ASSERT_TRUE(cut.has_value());
    ASSERT_EQ(cut->size(), QSize(40, 30));
    // Only the vertical position is measured from the far edge. Columns still count from the left,
    // so the cut holds columns 10 to 49.
    EXPECT_EQ(at(*cut, 0, 0), at(answer, 10, 40));
    EXPECT_EQ(at(*cut, 39, 29), at(answer, 49, 69));
}

TEST(RasterGenerativeFill, PlacedPictureReplacesExactlyTheSelectedRectangle)
{
    PixelCache cache;
    // A 1024 × 1024 picture: left half green, right half transparent.
    const QImage picture = generated(1024, 1024, [](int x, int) { return x < 512 ? QColor(Qt::green) : QColor(Qt::transparent); });
    PaintLayer l = layer(filled(100, 80, Qt::red), 0.7);
    l.name = "Paint";
    ASSERT_TRUE(LRS::applyGeneratedImage(cache, picture, l, canvasWidth, canvasHeight, rectangular));
    const QImage result = pixels(l);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 100; ++x) {
            const bool inR = x >= 10 && x < 50 && y >= 20 && y < 50;
            const Rgba expected = !inR ? red : x < 30 ? green : transparent; // old pixels cleared first
            ASSERT_EQ(at(result, x, y), expected) << x << "," << y;
        }
    // Placement changes pixels only. The layer's opacity stays a property of the layer, and the
    // expected colours above take no account of it.
    EXPECT_EQ(l.opacity, 0.7);
    EXPECT_EQ(l.name, "Paint");
}

TEST(RasterGenerativeFill, PlacementInAnEllipseKeepsTheCornersOfTheRectangle)
{
    PixelCache cache;
    const PixelSelection ellipse{10, 20, 40, 30, png(ellipseMask(40, 30))};
    PaintLayer l = layer(filled(100, 80, Qt::red));
    ASSERT_TRUE(LRS::applyGeneratedImage(cache, filled(64, 64, Qt::green), l, canvasWidth, canvasHeight, ellipse));
    const QImage result = pixels(l);
    // Opposite corners of R lie outside the ellipse, where coverage is 0, so neither the erasing
    // nor the drawing may reach them.
    EXPECT_PIXEL_NEAR(result, 10, 20, red, 0);
    EXPECT_PIXEL_NEAR(result, 49, 49, red, 0);
    EXPECT_PIXEL_NEAR(result, 30, 35, green, 0);
    EXPECT_PIXEL_NEAR(result, 9, 35, red, 0);
    // Along the soft edge with coverage m the old pixel was erased to 1 − m and the picture
    // at m drawn over it: green m, red (1 − m)², alpha m + (1 − m)².
    const QImage mask = ellipseMask(40, 30);
    int softPixels = 0;
    for (int x = 0; x < 40; ++x) {
        // Row 2 of the mask is canvas row 22, and mask column x is canvas column x + 10. The row
        // also has columns with m = 0 and m = 1, for which the formula gives plain red and plain
        // green.
        const double m = at(mask, x, 2).a / 255.0;
        if (m > 0.05 && m < 0.95)
            ++softPixels;
        // The colours are premultiplied, so they are not divided by alpha. For m = 0.5 the result
        // is red 64, green 128 and alpha 191; alpha dips below 255 because the old pixel is
        // weakened twice. The tolerance of 3 leaves room for 8-bit rounding.
        const Rgba expected{int(std::lround(255 * (1 - m) * (1 - m))), int(std::lround(255 * m)), 0,
                            int(std::lround(255 * (m + (1 - m) * (1 - m))))};
        EXPECT_PIXEL_NEAR(result, x + 10, 22, expected, 3);
    }
    // Without soft pixels the loop would test only plain red and green, and the blend would go
    // unchecked.
    EXPECT_GT(softPixels, 2);
}

TEST(RasterGenerativeFill, PlacementRefusesBrokenInputsWithoutTouchingTheLayer)
{
    PixelCache cache;
    // Here the layer's own bitmap is what cannot be read; further down the layer is good and the
    // null picture is refused.
    PaintLayer broken = undecodableLayer();
    const PaintLayer brokenBefore = broken;
    EXPECT_FALSE(LRS::applyGeneratedImage(cache, filled(8, 8, Qt::green), broken, canvasWidth, canvasHeight, rectangular));
    EXPECT_EQ(broken, brokenBefore);

    PaintLayer fine = layer(filled(100, 80, Qt::red));
    const PaintLayer fineBefore = fine;
    EXPECT_FALSE(LRS::applyGeneratedImage(cache, QImage(), fine, canvasWidth, canvasHeight, rectangular));
    EXPECT_EQ(fine, fineBefore);
    {
        // Without memory for the layer's changed rows, the failure says so.
        const QImage picture = filled(8, 8, Qt::green);
        // The picture is made before the shortage starts, so only the service's own work runs out
        // of memory. The block ends the shortage before the next placement, which has to succeed.
        MemoryShortage::Simulation shortage;
        const LRS::EditOutcome outcome =
            LRS::applyGeneratedImage(cache, picture, fine, canvasWidth, canvasHeight, rectangular);
        EXPECT_FALSE(outcome);
        // Stops the test here when there is no failure to look into, since the next line
        // dereferences it.
        ASSERT_TRUE(outcome.failure());
        EXPECT_EQ(outcome.failure()->kind, FailureKind::outOfMemory);
        EXPECT_EQ(fine, fineBefore);
    }

    // An empty layer takes the picture on transparency.
    PaintLayer empty = layer(std::nullopt);
    ASSERT_TRUE(LRS::applyGeneratedImage(cache, filled(8, 8, Qt::green), empty, canvasWidth, canvasHeight, rectangular));
    // (20, 30) lies inside R and takes the picture; (5, 5) lies outside and stays transparent, so
    // the picture is not spread over the canvas.
    EXPECT_PIXEL_NEAR(pixels(empty), 20, 30, green, 0);
    EXPECT_PIXEL_NEAR(pixels(empty), 5, 5, transparent, 0);
}
