/*
 * Checks the building blocks of LayerRasterService: making and drawing on bitmaps, rounding
 * rectangles to pixels, rendering, merging and baking layers, scaling copies, and placing and
 * applying selection masks. Most tests paint a small source whose pixels can be told apart, run
 * one call and compare chosen pixels, or all of them, with values worked out by hand or drawn with
 * QPainter. Colours are compared premultiplied, so red at half alpha reads 128, 0, 0, 128. Tests
 * of refusals keep a copy of the target and expect it unchanged.
 */
#include "raster/LayerRasterService.h"

#include "models/pixels/PixelCache.h"
#include "raster/RasterTestSupport.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace RasterTest;
namespace LRS = LayerRasterService;

TEST(RasterFoundation, BlankImagePixelSizeRoundsHalvesAwayFromZeroAndIsAtLeastOne)
{
    struct Case {
        double width, height;
        int pixelWidth, pixelHeight;
    };
    // A side is rounded first and raised to 1 afterwards: 0.4 rounds to 0 and −3 stays negative,
    // and both end as 1, while 2.4999 stays below the half and gives 2.
    const Case cases[] = {
        {0.4, 0, 1, 1}, {2.5, 1, 3, 1}, {2.4999, 3.5, 2, 4}, {-3, 2, 1, 2}, {100, 80, 100, 80},
    };
    for (const Case& c : cases) {
        const QImage image = LRS::transparentImage(c.width, c.height);
        ASSERT_FALSE(image.isNull()) << c.width << " x " << c.height;
        EXPECT_EQ(image.size(), QSize(c.pixelWidth, c.pixelHeight)) << c.width << " x " << c.height;
        EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds whatever was in its memory, so every pixel is looked at to show that
        // the image was cleared.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                ASSERT_EQ(at(image, x, y), transparent);
    }
}

TEST(RasterFoundation, RefusedSizesGiveNoBitmapAndEverythingOnItIsSkipped)
{
    PixelCache cache;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 40000 × 10 is only 400,000 pixels, so it is the width that is refused there; 20000 × 20000
    // would take 1.6 GB at four bytes a pixel. The first element names its type so that the
    // compiler can deduce the list's.
    for (auto [w, h] : {std::pair{nan, 10.0}, {10.0, INFINITY}, {40000.0, 10.0}, {20000.0, 20000.0}}) {
        QImage image = LRS::transparentImage(w, h);
        EXPECT_TRUE(image.isNull());
        bool ran = false;
        // The null image is passed on as a caller would that did not check it: the body must not
        // run, as no painter could draw on it.
        LRS::draw(image, w, h, [&](QPainter&) { ran = true; });
        EXPECT_FALSE(ran);
        EXPECT_FALSE(LRS::pngData(cache, image).has_value());
        EXPECT_TRUE(LRS::renderLayer(cache, layer(filled(2, 2, Qt::red)), w, h).isNull());
    }
}

TEST(RasterFoundation, DrawingCoordinatesSpanTheWholeBitmapForFractionalSizes)
{
    // 2.5 × 1.4 logical units are 3 × 1 pixels; filling (0, 0)-(2.5, 1.4) must cover all three.
    QImage image = LRS::transparentImage(2.5, 1.4);
    ASSERT_EQ(image.size(), QSize(3, 1));
    // The painter's units are stretched by 3 / 2.5 = 1.2 across, so x 2.5 falls on the bitmap's
    // right edge at 3. Without that the fill would end halfway through the third pixel.
    LRS::draw(image, 2.5, 1.4, [](QPainter& p) { p.fillRect(QRectF(0, 0, 2.5, 1.4), Qt::red); });
    for (int x = 0; x < 3; ++x)
        EXPECT_PIXEL_NEAR(image, x, 0, red, 0);

    // Canvas coordinates: y grows downwards, so the top half is the first rows.
    QImage canvas = LRS::transparentImage(4, 4);
    // Without a size the coordinates are the bitmap's own pixels.
    LRS::draw(canvas, [](QPainter& p) { p.fillRect(QRectF(0, 0, 4, 2), Qt::blue); });
    EXPECT_PIXEL_NEAR(canvas, 1, 0, blue, 0);
    EXPECT_PIXEL_NEAR(canvas, 1, 3, transparent, 0);
}

TEST(RasterFoundation, PixelAlignedRectWidensToWholePixelsInsideTheCanvas)
{
    struct Case {
        QRectF rect;
        QRectF expected;
    };
    const QRectF zero(0, 0, 0, 0);
    // Edges are rounded outwards, then clipped: −5.5 to 4.5 becomes −6 to 5 and, on the canvas, 0
    // to 5. For 10.4 to 30.4 that gives 10 to 31, 21 pixels from a width of 20. A rectangle with
    // nothing on the canvas gives all zeros, not an empty one at its own place.
    const Case cases[] = {
        {{-5.5, 2.2, 10, 3}, {0, 2, 5, 4}},
        {{10, 10, -4, 2}, {6, 10, 4, 2}},           // negative width is standardized
        {{10.4, 10.6, 20, 20}, {10, 10, 21, 21}},
        {{-10, -10, 50, 50}, {0, 0, 40, 40}},
        {{90.5, 95, 20, 20}, {90, 95, 10, 5}},      // clipped at the far edges
        {{120, 10, 5, 5}, zero},                   // wholly outside
        {{100, 10, 5, 5}, zero},                   // only touching the edge
        {{10, 10, 0, 5}, zero},                    // no width
        {{NAN, 0, 5, 5}, zero},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LRS::pixelAlignedRect(c.rect, 100, 100), c.expected) << c.rect.x() << "," << c.rect.y();
}

TEST(RasterFoundation, RenderLayerStretchesSmallPngsWithHardPixelBlocks)
{
    PixelCache cache;
    // Every source pixel of a 50 × 50 layer PNG becomes an exact 2 × 2 block on a 100 × 100 canvas.
    const QImage source = generated(50, 50, [](int x, int y) { return QColor(x * 5, y * 5, (x * y) % 256, 255); });
    // Neighbouring source pixels differ by 5 in red or green, so smoothing would show at the
    // blocks' edges. They are opaque, so premultiplying loses nothing and the comparison can be
    // exact.
    const QImage rendered = LRS::renderLayer(cache, layer(source), 100, 100);
    ASSERT_EQ(rendered.size(), QSize(100, 100));
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(at(rendered, x, y), at(source, x / 2, y / 2)) << x << "," << y;
}

TEST(RasterFoundation, RenderLayerWithoutPixelsOrWithBrokenPngIsTransparent)
{
    PixelCache cache;
    // Rendering answers a PNG that does not decode with a blank canvas of the full size, as for no
    // pixels at all. The calls that write to a layer must refuse it instead, or the blank would
    // replace its bytes.
    for (const PaintLayer& l : {layer(std::nullopt), undecodableLayer()}) {
        const QImage rendered = LRS::renderLayer(cache, l, 30, 20);
        ASSERT_EQ(rendered.size(), QSize(30, 20));
        EXPECT_PIXEL_NEAR(rendered, 0, 0, transparent, 0);
        EXPECT_PIXEL_NEAR(rendered, 29, 19, transparent, 0);
    }
}

TEST(RasterFoundation, RenderLayerKeepsOwnPixelsWithoutOpacity)
{
    PixelCache cache;
    // The layer's opacity of 0.25 is left to the caller: the pixel keeps alpha 128, where applying
    // it would give 32.
    const QImage rendered = LRS::renderLayer(cache, layer(filled(10, 10, QColor(0, 255, 0, 128)), 0.25), 10, 10);
    EXPECT_PIXEL_NEAR(rendered, 5, 5, (Rgba{0, 128, 0, 128}), 1);
}

// Each test gets its own pair of layers, so it may change opacities and merge into the lower one
// freely.
class FlattenTest : public ::testing::Test {
protected:
    // Lower layer: opaque red. Upper layer: opaque blue on the left half, empty on the right.
    PaintLayer lower = layer(filled(20, 10, Qt::red), 0.5);
    PaintLayer upper = layer(generated(20, 10, [](int x, int) { return x < 10 ? QColor(Qt::blue) : QColor(Qt::transparent); }));
};

TEST_F(FlattenTest, TargetOpacityIsBakedUnderTheUpperLayer)
{
    PixelCache cache;
    upper.isVisible = false; // merged all the same
    ASSERT_TRUE(LRS::flatten(cache, upper, lower, 20, 10));
    // The half opacity is now in the pixels. Were the property still 0.5, it would count twice and
    // the red would show at a quarter.
    EXPECT_EQ(lower.opacity, 1);
    const QImage merged = pixels(lower);
    EXPECT_PIXEL_NEAR(merged, 3, 5, blue, 1);
    EXPECT_PIXEL_NEAR(merged, 15, 5, (Rgba{128, 0, 0, 128}), 1); // red at half alpha
}

TEST_F(FlattenTest, BothOpacitiesCompose)
{
    PixelCache cache;
    upper.opacity = 0.5;
    // The right half of the upper layer is empty, so the red there keeps its own half alpha
    // whatever the upper opacity is. On the left the alpha is 0.75 × 255 ≈ 191; rounding in each
    // step of the blend is why two levels of difference are allowed.
    ASSERT_TRUE(LRS::flatten(cache, upper, lower, 20, 10));
    // Blue at 0.5 over red at 0.5: colour = (0, 0, 127.5) + (127.5, 0, 0) × 0.5, alpha = 0.5 + 0.5 × 0.5.
    EXPECT_PIXEL_NEAR(pixels(lower), 3, 5, (Rgba{64, 0, 128, 191}), 2);
    EXPECT_PIXEL_NEAR(pixels(lower), 15, 5, (Rgba{128, 0, 0, 128}), 1);
}

// A lower layer at full opacity is the start of the merge as it is: every pixel, translucent
// ones too, ends as drawing it on a blank canvas and the upper layer over it gives.
TEST_F(FlattenTest, ALowerLayerAtFullOpacityEndsAsDrawnUnderTheUpperLayer)
{
    PixelCache cache;
    // Alpha is 0 in the first column and runs from 50 to 239 in the others, so no pixel is opaque
    // and a wrong blend of the lower layer cannot hide.
    const QImage lowerPixels
        = generated(20, 10, [](int x, int y) { return QColor(12 * x, 25 * y, 200, x == 0 ? 0 : 40 + 10 * x + y); });
    // The target is made anew for each opacity, as the merge writes its result into it.
    for (const double upperOpacity : {1.0, 0.5}) {
        SCOPED_TRACE(upperOpacity);
        PaintLayer target = layer(lowerPixels, 1);
        upper.opacity = upperOpacity;
        QImage expected(20, 10, QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        {
            // The painter lives in a block of its own: it must have ended before the image it
            // draws on is compared.
            QPainter painter(&expected);
            painter.drawImage(QRectF(0, 0, 20, 10), pixels(target));
            painter.setOpacity(upperOpacity);
            painter.drawImage(QRectF(0, 0, 20, 10), pixels(upper));
        }
        ASSERT_TRUE(LRS::flatten(cache, upper, target, 20, 10));
        // QImages of different formats compare unequal even when their pixels look alike, so the
        // decoded result is brought to the expected image's format first.
        EXPECT_EQ(pixels(target).convertToFormat(QImage::Format_ARGB32_Premultiplied), expected);
        EXPECT_EQ(target.opacity, 1);
    }
}

TEST_F(FlattenTest, ABrokenPngOnEitherSideKeepsTheTargetAsItWas)
{
    PixelCache cache;
    const PaintLayer before = lower;
    EXPECT_FALSE(LRS::flatten(cache, undecodableLayer(), lower, 20, 10));
    EXPECT_EQ(lower, before);

    PaintLayer broken = undecodableLayer();
    // At half opacity a merge would have to bake this layer before drawing over it; the refusal
    // must come before any of that reaches the target.
    broken.opacity = 0.5;
    const PaintLayer brokenBefore = broken;
    EXPECT_FALSE(LRS::flatten(cache, upper, broken, 20, 10));
    EXPECT_EQ(broken, brokenBefore);
}

TEST_F(FlattenTest, EmptyLayersMergeAsTransparent)
{
    PixelCache cache;
    PaintLayer empty = layer(std::nullopt, 0.3);
    // A target without pixels is a blank canvas, not an error, unlike one whose PNG does not
    // decode. Its opacity of 0.3 has nothing to act on, and the blue comes through at full
    // strength.
    ASSERT_TRUE(LRS::flatten(cache, upper, empty, 20, 10));
    EXPECT_PIXEL_NEAR(pixels(empty), 3, 5, blue, 0);
    EXPECT_PIXEL_NEAR(pixels(empty), 15, 5, transparent, 0);
}

TEST(RasterFoundation, BakeImageScalesIntoItsRectangleAndDropsWhatFallsOffTheCanvas)
{
    PixelCache cache;
    // A 2 × 2 picture placed at (-5, -5) with size 20 × 20: each source pixel covers 10 × 10.
    const QImage picture = generated(2, 2, [](int x, int y) {
        // The table is indexed by row first: red and green are the upper pair, blue and black the
        // lower. Being static, it is built once rather than for each pixel.
        static const QColor colours[2][2] = {{Qt::red, Qt::green}, {Qt::blue, Qt::black}};
        return colours[y][x];
    });
    PaintLayer target = layer(filled(20, 20, Qt::white));
    // The picture spans −5 to 15 on both axes and its colours meet at −5 + 10 = 5. On the canvas
    // red keeps columns 0 to 4, green has 5 to 14, and from 15 on the white layer shows.
    const PaintImage placed{QUuid::createUuid(), png(picture), -5, -5, 20, 20};
    ASSERT_TRUE(LRS::bakeImage(cache, placed, target, 20, 20));
    const QImage result = pixels(target);
    ASSERT_EQ(result.size(), QSize(20, 20));
    EXPECT_PIXEL_NEAR(result, 0, 0, red, 0);
    EXPECT_PIXEL_NEAR(result, 4, 4, red, 0);
    EXPECT_PIXEL_NEAR(result, 5, 0, green, 0);
    EXPECT_PIXEL_NEAR(result, 14, 4, green, 0);
    EXPECT_PIXEL_NEAR(result, 0, 14, blue, 0);
    EXPECT_PIXEL_NEAR(result, 10, 10, black, 0);
    EXPECT_PIXEL_NEAR(result, 15, 15, white, 0);
    EXPECT_PIXEL_NEAR(result, 19, 3, white, 0);
}

TEST(RasterFoundation, BakeImageKeepsTheLayerWhenEitherPngDoesNotDecode)
{
    PixelCache cache;
    PaintLayer target = layer(filled(10, 10, Qt::white));
    const PaintLayer before = target;
    const PaintImage broken{QUuid::createUuid(), PngData(QByteArray("nope")), 0, 0, 10, 10};
    EXPECT_FALSE(LRS::bakeImage(cache, broken, target, 10, 10));
    EXPECT_EQ(target, before);

    PaintLayer brokenLayer = undecodableLayer();
    const PaintLayer brokenBefore = brokenLayer;
    // Here the picture is fine and the layer is not: baking onto a blank in its place would lose
    // the bytes that could not be read.
    const PaintImage fine{QUuid::createUuid(), png(filled(2, 2, Qt::red)), 0, 0, 10, 10};
    EXPECT_FALSE(LRS::bakeImage(cache, fine, brokenLayer, 10, 10));
    EXPECT_EQ(brokenLayer, brokenBefore);
}

TEST(RasterFoundation, CopyImageReplacesPixelsTransparencyIncluded)
{
    // A half-transparent 3 × 2 image copied to 9 × 4: exact 3 × 2 blocks, no blending, no smoothing.
    const QImage source = generated(3, 2, [](int x, int y) { return QColor(200, 40 * x, 100 * y, 64 + 60 * x + 20 * y); });
    // Both functions must give the same pixels. The source's alpha runs from 64 to 204, so
    // blending with anything already in the copy, or mixing neighbours, would change the values.
    for (const QImage& copy : {LRS::copyImage(source, 9, 4), LRS::resizedCopy(source, 9, 4)}) {
        ASSERT_EQ(copy.size(), QSize(9, 4));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 9; ++x)
                ASSERT_EQ(at(copy, x, y), at(source, x / 3, y / 2)) << x << "," << y;
    }
    // Shrinking samples the nearest pixel instead of averaging.
    const QImage stripes = generated(4, 1, [](int x, int) { return x % 2 ? QColor(Qt::black) : QColor(Qt::white); });
    const QImage half = LRS::copyImage(stripes, 2, 1);
    for (int x = 0; x < 2; ++x) {
        const Rgba p = at(half, x, 0);
        // Averaging a white and a black pixel would give a grey near 128, which is neither. Which
        // of the two is sampled is left open.
        EXPECT_TRUE(p == white || p == black) << p;
    }
}

TEST(RasterFoundation, TransformedImageDrawsIntoFractionalTargetRects)
{
    const QImage source = filled(30, 40, Qt::red);
    const QImage base = filled(100, 100, Qt::blue);
    // The target spans 10.5 to 40.5 across and 20.25 to 60.25 down, so its edges cut through
    // columns 10 and 40 and rows 20 and 60. The pixels checked below lie just inside or just
    // outside these, where the result does not depend on how a partly covered pixel is drawn.
    const QRectF target(10.5, 20.25, 30, 40);
    const QImage alone = LRS::transformedImage(source, 100, 100, target);
    const QImage over = LRS::compositedTransformedImage(source, base, 100, 100, target);
    // The same pixels are checked for both images; only what lies around the red differs,
    // transparency or the blue base.
    for (const auto& [image, outside] : {std::pair{alone, transparent}, {over, blue}}) {
        ASSERT_EQ(image.size(), QSize(100, 100));
        EXPECT_PIXEL_NEAR(image, 11, 21, red, 0);
        EXPECT_PIXEL_NEAR(image, 39, 59, red, 0);
        EXPECT_PIXEL_NEAR(image, 9, 30, outside, 0);
        EXPECT_PIXEL_NEAR(image, 25, 19, outside, 0);
        EXPECT_PIXEL_NEAR(image, 41, 30, outside, 0);
        EXPECT_PIXEL_NEAR(image, 25, 61, outside, 0);
    }
    // The base itself is not changed.
    EXPECT_PIXEL_NEAR(base, 20, 30, blue, 0);
}

TEST(RasterFoundation, AlphaMaskIsAtLeastOnePixelAndHoldsWhatTheBodyDraws)
{
    PixelCache cache;
    // The height of 0 is raised to one pixel row, and the fill covers columns 0 to 2 of the six.
    const std::optional<PngData> mask = LRS::alphaMaskPNGData(cache, 6, 0, [](QPainter& p) { p.fillRect(QRectF(0, 0, 3, 1), Qt::white); });
    ASSERT_TRUE(mask.has_value());
    // A failed decode gives a null image, so the size check reports it instead of an empty
    // optional being read.
    const QImage image = PngCodec::decode(*mask).value_or(QImage());
    ASSERT_EQ(image.size(), QSize(6, 1));
    EXPECT_PIXEL_NEAR(image, 2, 0, white, 0);
    EXPECT_PIXEL_NEAR(image, 3, 0, transparent, 0);
}

// A selection's mask lies over the selection's own rectangle, stretched to it when their sizes
// differ; what an operation takes is the part over the work rectangle, however much of the
// selection lies off the 100 × 100 canvas.
TEST(RasterFoundation, ASelectionsMaskKeepsItsPlaceOverTheSelectionsRectangle)
{
    // Every pixel of a different colour, so that a shift or a stretch shows.
    const auto pattern = [](int width, int height) {
        return generated(width, height, [](int x, int y) { return QColor(x * 5 % 256, y * 5 % 256, 90, (x + y) % 2 ? 255 : 120); });
    };
    struct Case {
        const char* name;
        PixelSelection selection;
        QImage mask;
        QRect work;
        // The mask over the selection's whole rectangle, and the part of it the work rectangle takes.
        QSize whole;
        QRect part;
    };
    const QImage mask50 = pattern(50, 50);
    const QImage mask25 = pattern(25, 25);
    const QImage mask5 = pattern(5, 5);
    // The part starts where the canvas begins within the selection: from (−10, −20) that is (10,
    // 20), and 50 − 10 by 50 − 20 pixels remain. In the last case a mask pixel becomes 100 × 140
    // pixels, and the canvas takes the piece at (200, 300).
    const Case cases[] = {
        {"on the canvas", {20, 30, 50, 50, {}}, mask50, {20, 30, 50, 50}, {50, 50}, {0, 0, 50, 50}},
        {"on the canvas, stretched", {20, 30, 50, 50, {}}, mask25, {20, 30, 50, 50}, {50, 50}, {0, 0, 50, 50}},
        {"past the top left", {-10, -20, 50, 50, {}}, mask50, {0, 0, 40, 30}, {50, 50}, {10, 20, 40, 30}},
        {"past the bottom right", {70, 60, 50, 50, {}}, mask50, {70, 60, 30, 40}, {50, 50}, {0, 0, 30, 40}},
        {"past the left, stretched", {-25, 10, 50, 50, {}}, mask25, {0, 10, 25, 50}, {50, 50}, {25, 0, 25, 50}},
        {"far past every edge, stretched", {-200, -300, 500, 700, {}}, mask5, {0, 0, 100, 100}, {500, 700}, {200, 300, 100, 100}},
    };
    // The case is copied, since its selection gets its mask, encoded as PNG, inside the loop.
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        PixelCache cache;
        c.selection.maskPNGData = png(c.mask);
        const QRectF r = LRS::detail::workRect(c.selection, 100, 100);
        ASSERT_EQ(r, QRectF(c.work));
        const std::optional<QImage> placed = LRS::detail::placedSelectionMask(cache, c.selection, r);
        ASSERT_TRUE(placed.has_value());
        // The mask is stretched over the whole selection first and cut afterwards. Stretching it
        // to the work rectangle instead would squeeze all of it into the visible part.
        const QImage expected = LRS::copyImage(c.mask, c.whole.width(), c.whole.height()).copy(c.part);
        EXPECT_EQ(placed->convertToFormat(QImage::Format_ARGB32_Premultiplied), expected);
    }

    PixelCache cache;
    const QRectF r(0, 0, 40, 40);
    // No mask and a mask that does not decode both give nothing here. Without a selection the work
    // rectangle is the whole canvas, its fractional width of 100.4 kept.
    EXPECT_FALSE(LRS::detail::placedSelectionMask(cache, {0, 0, 10, 10, std::nullopt}, r).has_value());
    EXPECT_FALSE(LRS::detail::placedSelectionMask(cache, {0, 0, 10, 10, PngData(QByteArray("x"))}, r).has_value());
    EXPECT_EQ(LRS::detail::workRect(std::nullopt, 100.4, 50), QRectF(0, 0, 100.4, 50));
}

TEST(RasterFoundation, ClearingSelectedPixelsErasesInProportionToTheMask)
{
    QImage canvas = filled(10, 10, Qt::red);
    // A mask whose left column is fully selected and second column half selected.
    const QImage mask = generated(4, 4, [](int x, int) { return x == 0 ? QColor(255, 255, 255, 255) : x == 1 ? QColor(255, 255, 255, 128) : QColor(Qt::transparent); });
    // Mask column 0 lies over canvas column 2. The half selected column leaves 255 − 128 = 127 of
    // the red and of its alpha alike, as the pixels are premultiplied; an empty mask column and
    // the pixels outside the rectangle stay as they are.
    LRS::detail::clearSelectedPixels(canvas, 10, 10, QRectF(2, 2, 4, 4), mask);
    EXPECT_PIXEL_NEAR(canvas, 2, 3, transparent, 0);
    EXPECT_PIXEL_NEAR(canvas, 3, 3, (Rgba{127, 0, 0, 127}), 1);
    EXPECT_PIXEL_NEAR(canvas, 4, 3, red, 0);
    EXPECT_PIXEL_NEAR(canvas, 1, 3, red, 0);

    QImage whole = filled(10, 10, Qt::red);
    // Without a mask the whole rectangle is cleared, columns and rows 2 to 5; column 6 and row 1
    // are the first ones outside.
    LRS::detail::clearSelectedPixels(whole, 10, 10, QRectF(2, 2, 4, 4), std::nullopt);
    EXPECT_PIXEL_NEAR(whole, 2, 2, transparent, 0);
    EXPECT_PIXEL_NEAR(whole, 5, 5, transparent, 0);
    EXPECT_PIXEL_NEAR(whole, 6, 5, red, 0);
    EXPECT_PIXEL_NEAR(whole, 5, 1, red, 0);
}
