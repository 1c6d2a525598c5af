#include "raster/LayerRasterService.h"

#include "models/pixels/CopyOnWriteImage.h"
#include "models/pixels/PixelCache.h"
#include "raster/PixelBlend.h"
#include "raster/RasterTestSupport.h"
#include "support/MemoryShortage.h"

#include <gtest/gtest.h>

#include <QPainter>

using namespace RasterTest;
namespace LRS = LayerRasterService;

namespace {

// Blue with a red square at (2, 2)-(3, 3) on a 6 × 6 canvas.
QImage blueWithRedSquare()
{
    return generated(6, 6, [](int x, int y) {
        return (x >= 2 && x < 4 && y >= 2 && y < 4) ? QColor(255, 0, 0) : QColor(0, 0, 255);
    });
}

const ColorValue kHalfRed{1, 0, 0, 0.5};

}

TEST(PaintBucket, BlendsTheColourOverTheRegionOnly)
{
    PixelCache cache;
    PaintLayer l = layer(blueWithRedSquare());
    ASSERT_TRUE(LRS::fillSimilarPixels(cache, l, 6, 6, {0, 0}, kHalfRed, 0));
    const QImage result = pixels(l);
    // Half red over opaque blue, premultiplied: red 128, blue 255 × 127 / 255, alpha 255.
    const Rgba blend{128, 0, 127, 255};
    EXPECT_PIXEL_NEAR(result, 0, 0, blend, 1);
    EXPECT_PIXEL_NEAR(result, 5, 5, blend, 1);
    EXPECT_PIXEL_NEAR(result, 4, 2, blend, 1); // inside the region's rectangle, outside the square
    EXPECT_EQ(at(result, 2, 2), red) << "the square is not part of the region";
    EXPECT_EQ(at(result, 3, 3), red);
}

TEST(PaintBucket, FullMatchFillsTheWholeCanvasOverWhatIsThere)
{
    PixelCache cache;
    PaintLayer l = layer(blueWithRedSquare());
    ASSERT_TRUE(LRS::fillSimilarPixels(cache, l, 6, 6, {2, 2}, kHalfRed, 100));
    const QImage result = pixels(l);
    EXPECT_PIXEL_NEAR(result, 0, 0, (Rgba{128, 0, 127, 255}), 1);
    EXPECT_EQ(at(result, 2, 2), red) << "half red over red is red";
}

TEST(PaintBucket, TransparentAreasAndEmptyLayers)
{
    PixelCache cache;
    // Clicked on transparency with match 0: only the connected fully transparent pixels.
    PaintLayer l = layer(generated(5, 1, [](int x, int) {
        return x == 2 ? QColor(0, 0, 0, 1) : QColor(0, 0, 0, 0);
    }));
    ASSERT_TRUE(LRS::fillSimilarPixels(cache, l, 5, 1, {0, 0}, ColorValue{0, 1, 0, 1}, 0));
    QImage result = pixels(l);
    EXPECT_EQ(at(result, 0, 0), green);
    EXPECT_EQ(at(result, 1, 0), green);
    EXPECT_EQ(at(result, 2, 0).a, 1) << "alpha 1/255 is above 0.001";
    EXPECT_EQ(at(result, 3, 0), transparent);

    PaintLayer empty = layer(std::nullopt);
    ASSERT_TRUE(LRS::fillSimilarPixels(cache, empty, 4, 3, {1, 1}, ColorValue{0, 1, 0, 1}, 50));
    result = pixels(empty);
    ASSERT_EQ(result.size(), QSize(4, 3));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(at(result, x, y), green);
}

TEST(PaintBucket, RefusesWithoutChangingTheLayer)
{
    PixelCache cache;
    PaintLayer broken = undecodableLayer();
    const PaintLayer before = broken;
    EXPECT_FALSE(LRS::fillSimilarPixels(cache, broken, 4, 4, {1, 1}, ColorValue{0, 1, 0, 1}, 50))
        << "a layer whose PNG does not decode keeps its bytes";
    EXPECT_EQ(broken, before);

    PaintLayer l = layer(filled(4, 4, Qt::blue));
    const PaintLayer original = l;
    EXPECT_FALSE(LRS::fillSimilarPixels(cache, l, 4, 4, {NAN, 1}, ColorValue{0, 1, 0, 1}, 50));
    EXPECT_FALSE(LRS::fillSimilarPixels(cache, l, 50000, 4, {1, 1}, ColorValue{0, 1, 0, 1}, 50));
    EXPECT_EQ(l, original);
}

// A fill copies and compresses the rows it paints only: the other rows of the layer are
// copied in the background, once it is stored. A fill that changes no pixel (a colour over
// itself) stores nothing: the layer keeps the very bytes it had.
TEST(PaintBucket, AFillCostsTheRowsItPaints)
{
    PixelCache cache;
    // Rows of 1000 opaque pixels: 174 a strip. A band of one colour within the second strip.
    const QImage before = generated(1000, 600, [](int x, int y) {
        return y >= 300 && y < 320 ? QColor(0, 0, 255) : QColor((x * 7) % 256, y % 256, 90);
    });
    PaintLayer l = layer(before);
    ASSERT_TRUE(cache.decode(*l.bitmapPNGData));
    cache.holdBackground(true);

    const PaintLayer unchanged = l;
    ASSERT_TRUE(LRS::fillSimilarPixels(cache, l, 1000, 600, {500, 310}, ColorValue{0, 0, 1, 1}, 0));
    EXPECT_TRUE(l.bitmapPNGData->sharesBufferWith(*unchanged.bitmapPNGData)) << "blue over blue changes nothing";
    EXPECT_FALSE(cache.completing(*l.bitmapPNGData));

    ASSERT_TRUE(LRS::fillSimilarPixels(cache, l, 1000, 600, {500, 310}, ColorValue{1, 0, 0, 0.5}, 0));
    const std::shared_ptr<const CopyOnWriteImage> completing = cache.completing(*l.bitmapPNGData);
    ASSERT_TRUE(completing) << "the rows the fill did not paint are copied later";
    EXPECT_EQ(completing->takenRows(), (std::vector<std::pair<int, int>>{{174, 348}})) << "the strip's rows";
    cache.waitForBackground();
    QImage expected = before.copy();
    QPainter(&expected).fillRect(QRect(0, 300, 1000, 20), ColorValue{1, 0, 0, 0.5}.toQColor());
    EXPECT_EQ(pixels(l), expected);
}

// When memory runs out as the fill's region is made (the flood's blocks, or every row of a full
// match), the fill says so and the layer keeps its bytes; once memory is back the same fill is
// made.
TEST(PaintBucket, AFillWithoutMemoryForItsRegionSaysSo)
{
    for (const double match : {0.0, 100.0}) {
        SCOPED_TRACE(match);
        PixelCache cache;
        PaintLayer l = layer(blueWithRedSquare());
        // The layer's pixels are at hand: the region is what needs memory.
        ASSERT_TRUE(cache.decode(*l.bitmapPNGData));
        const PaintLayer before = l;
        {
            const MemoryShortage::Simulation shortage;
            const Result<std::optional<LRS::SimilarFill>> fill =
                LRS::similarFill(cache, l, 6, 6, {0, 0}, kHalfRed, match);
            ASSERT_FALSE(fill);
            EXPECT_EQ(fill.failure(), LRS::EditOutcome::outOfMemory());
            const LRS::EditOutcome outcome = LRS::fillSimilarPixels(cache, l, 6, 6, {0, 0}, kHalfRed, match);
            EXPECT_FALSE(outcome);
            EXPECT_EQ(outcome.failure(), std::optional<Failure>(LRS::EditOutcome::outOfMemory()));
            EXPECT_EQ(l, before);
        }
        ASSERT_TRUE(LRS::fillSimilarPixels(cache, l, 6, 6, {0, 0}, kHalfRed, match));
        EXPECT_PIXEL_NEAR(pixels(l), 0, 0, (Rgba{128, 0, 127, 255}), 1);
    }
}

TEST(PaintBucket, FillColourIsTheOneQPainterWrites)
{
    for (const ColorValue& c : {ColorValue{1, 0, 0, 0.5}, ColorValue{0.3, 0.6, 0.9, 0.33}, ColorValue{0.1, 0.2, 0.7, 1},
                                ColorValue{0.999, 0.001, 0.5, 0.01}}) {
        QImage painted(1, 1, QImage::Format_ARGB32_Premultiplied);
        painted.fill(Qt::transparent);
        QPainter(&painted).fillRect(QRect(0, 0, 1, 1), c.toQColor());
        EXPECT_EQ(PixelBlend::premultipliedFill(c.toQColor()), painted.pixel(0, 0) | 0u)
            << c.red << " " << c.green << " " << c.blue << " " << c.alpha;
    }
}

TEST(ColourPicker, ReadsTheStraightColourOfThePixel)
{
    PixelCache cache;
    const PaintLayer l = layer(generated(3, 2, [](int x, int y) {
        if (x == 0 && y == 0)
            return QColor(255, 0, 0, 128);
        if (x == 1 && y == 0)
            return QColor(0, 0, 255, 1);
        return QColor(0, 0, 0, 0);
    }));
    const std::optional<ColorValue> half = LRS::color(cache, l, 3, 2, {-4, -9});
    ASSERT_TRUE(half) << "a point left of and above the canvas reads pixel (0, 0)";
    EXPECT_NEAR(half->red, 1, 0.002);
    EXPECT_NEAR(half->green, 0, 0.002);
    EXPECT_NEAR(half->alpha, 128 / 255.0, 0.002);

    const std::optional<ColorValue> faint = LRS::color(cache, l, 3, 2, {1.9, 0.2});
    ASSERT_TRUE(faint) << "alpha 1/255 still picks";
    EXPECT_NEAR(faint->blue, 1, 0.002);
    EXPECT_NEAR(faint->alpha, 1 / 255.0, 0.0005);

    EXPECT_FALSE(LRS::color(cache, l, 3, 2, {2, 1})) << "a transparent pixel picks nothing";
    EXPECT_FALSE(LRS::color(cache, layer(std::nullopt), 3, 2, {1, 1}));
}
