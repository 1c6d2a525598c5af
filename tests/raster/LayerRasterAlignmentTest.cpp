/*
 * Checks how LayerRasterService moves a layer's visible pixels to a target's edge or middle and
 * how it turns one colour transparent. Small layers are painted pixel by pixel, handed to the call
 * with a PixelCache, then decoded again to see where the pixels ended and what they hold. The
 * alignment tests find the moved block by its bounds; the colour tests read single pixels. Calls
 * that change nothing or fail must leave the layer equal to a copy taken before.
 */
#include "raster/LayerRasterService.h"

#include "models/pixels/PixelCache.h"
#include "raster/RasterTestSupport.h"
#include "support/MemoryShortage.h"

#include <gtest/gtest.h>

using namespace RasterTest;
namespace LRS = LayerRasterService;
using H = LRS::AlignHorizontalTarget;
using V = LRS::AlignVerticalTarget;

namespace {

// A canvas of the size with red pixels in the rectangle.
PaintLayer content(int width, int height, const QRect& block)
{
    return layer(generated(width, height, [&](int x, int y) { return block.contains(x, y) ? QColor(Qt::red) : QColor(0, 0, 0, 0); }));
}

// Where the red pixels are now.
std::optional<QRect> redBounds(const PaintLayer& l)
{
    // Any pixel with alpha above 0 counts, whatever its colour, so a remnant left at the old place
    // widens the bounds and fails the comparison. The empty rectangle at the start adds nothing to
    // the first union.
    const QImage image = pixels(l);
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (at(image, x, y).a > 0)
                bounds = bounds.united(QRect(x, y, 1, 1));
    return bounds.isEmpty() ? std::nullopt : std::optional<QRect>(bounds);
}

}

TEST(AlignOpaquePixels, MovesTheVisibleBlockToTheTarget)
{
    PixelCache cache;
    struct Case {
        const char* name;
        QRect block;
        QRectF target;
        H horizontal;
        V vertical;
        QRect expected;
    };
    // Each expected corner follows from the target: a 5-high block in a 10-high one goes to 5 −
    // 2.5 = 2.5, rounded to 3; a 2-wide one at the right goes to 10 − 2 = 8. A target from 2.5 to
    // 8.5 widens to 2 to 9, so left and top are 2.
    const Case cases[] = {
        // 3 wide in a 10-wide target at x 0: round(5 − 1.5) = round(3.5) = 4.
        {"centring rounds 3.5 away from zero", QRect(0, 0, 3, 2), QRectF(0, 0, 10, 10), H::center, V::unchanged,
         QRect(4, 0, 3, 2)},
        {"middle rounds 2.5 to 3", QRect(1, 0, 2, 5), QRectF(0, 0, 10, 10), H::unchanged, V::middle, QRect(1, 3, 2, 5)},
        {"bottom right", QRect(1, 1, 2, 2), QRectF(0, 0, 10, 10), H::right, V::bottom, QRect(8, 8, 2, 2)},
        {"top left of a selection", QRect(5, 6, 2, 2), QRectF(3, 4, 6, 6), H::left, V::top, QRect(3, 4, 2, 2)},
        {"fractional target widens to whole pixels", QRect(5, 5, 2, 2), QRectF(2.5, 2.5, 6, 6), H::left, V::top,
         QRect(2, 2, 2, 2)},
    };
    for (const Case& c : cases) {
        PaintLayer l = content(10, 10, c.block);
        ASSERT_TRUE(LRS::alignOpaquePixels(cache, l, 10, 10, c.target, c.horizontal, c.vertical)) << c.name;
        EXPECT_EQ(redBounds(l), c.expected) << c.name;
        EXPECT_EQ(at(pixels(l), c.expected.x(), c.expected.y()), red) << c.name;
    }
}

TEST(AlignOpaquePixels, LeavesPixelsOutsideTheTargetAlone)
{
    PixelCache cache;
    PaintLayer l = layer(generated(10, 4, [](int x, int) {
        return x == 0 ? QColor(Qt::blue) : x == 5 ? QColor(Qt::red) : QColor(0, 0, 0, 0);
    }));
    // The target covers columns 3 to 9. The red column goes from 5 to 9, and the blue one at 0
    // must neither move nor count as part of the visible block.
    ASSERT_TRUE(LRS::alignOpaquePixels(cache, l, 10, 4, QRectF(3, 0, 7, 4), H::right, V::unchanged));
    const QImage result = pixels(l);
    EXPECT_EQ(at(result, 0, 2), blue) << "outside the target";
    EXPECT_EQ(at(result, 9, 2), red);
    EXPECT_EQ(at(result, 5, 2), transparent);
}

// Nothing to move, or a layer whose pixels or memory cannot be had: the layer keeps its bytes, and
// a failure says why.
TEST(AlignOpaquePixels, NothingToAlignOrAFailure)
{
    PixelCache cache;
    struct Case {
        const char* name;
        PaintLayer layer;
        QRectF target;
        H horizontal;
        V vertical;
        // No failure means that there was nothing to align: the outcome is false in both
        // situations, and only failure() tells them apart.
        std::optional<Failure> failure = std::nullopt;
        bool memoryRunsOut = false;
    };
    const Case cases[] = {
        {"already at the edges", content(10, 10, QRect(0, 0, 3, 3)), QRectF(0, 0, 10, 10), H::left, V::top},
        {"unchanged on both axes", content(10, 10, QRect(2, 2, 3, 3)), QRectF(0, 0, 10, 10), H::unchanged,
         V::unchanged},
        {"no visible pixel in the target", content(10, 10, QRect(0, 0, 2, 2)), QRectF(5, 5, 5, 5), H::left, V::top},
        {"target off the canvas", content(10, 10, QRect(0, 0, 2, 2)), QRectF(20, 20, 5, 5), H::left, V::top},
        {"undecodable layer", undecodableLayer(), QRectF(0, 0, 10, 10), H::right, V::bottom,
         LRS::EditOutcome::unreadable()},
        {"memory runs out", content(10, 10, QRect(2, 2, 3, 3)), QRectF(0, 0, 10, 10), H::right, V::bottom,
         LRS::EditOutcome::outOfMemory(), true},
    };
    for (const Case& c : cases) {
        PaintLayer l = c.layer;
        // Decoding first puts the pixels in the cache while memory is still to be had, so the
        // shortage below meets the alignment itself. Only a case that expects a failure may fail
        // to decode here.
        ASSERT_TRUE(cache.decode(*l.bitmapPNGData) || c.failure) << c.name;
        std::optional<MemoryShortage::Simulation> shortage;
        if (c.memoryRunsOut)
            shortage.emplace();
        const LRS::EditOutcome outcome = LRS::alignOpaquePixels(cache, l, 10, 10, c.target, c.horizontal, c.vertical);
        EXPECT_FALSE(outcome) << c.name;
        EXPECT_EQ(outcome.failure(), c.failure) << c.name;
        EXPECT_EQ(l, c.layer) << c.name;
    }
}

TEST(RemoveColor, MakesTheColourTransparentAndUnblendsNearColours)
{
    PixelCache cache;
    PaintLayer l = layer(generated(3, 1, [](int x, int) {
        return x == 0 ? QColor(255, 255, 255) : x == 1 ? QColor(128, 128, 128) : QColor(0, 0, 0, 0);
    }));
    // The grey lies √3 × 127 / 255 ≈ 0.863 from white, which at tolerance 1 matches the expected
    // alpha of 220. Red 107 at that alpha laid over white gives 107 × 220 / 255 + 35 ≈ 127, the
    // grey again within rounding.
    ASSERT_TRUE(LRS::removeColor(cache, l, 3, 1, ColorValue{1, 1, 1, 0.2}, 1, 0));
    const QImage result = pixels(l);
    EXPECT_EQ(at(result, 0, 0), transparent);
    const QColor grey = result.pixelColor(1, 0);
    EXPECT_EQ(grey.alpha(), 220);
    EXPECT_EQ(grey.red(), 107);
    EXPECT_EQ(at(result, 2, 0), transparent);
}

TEST(RemoveColor, ReportsWhetherAnythingWasWritten)
{
    PixelCache cache;
    PaintLayer empty = layer(filled(4, 4, Qt::transparent));
    const PaintLayer before = empty;
    EXPECT_FALSE(LRS::removeColor(cache, empty, 4, 4, ColorValue::white(), 1, 0));
    EXPECT_EQ(empty, before);

    PaintLayer photo = layer(filled(4, 4, Qt::darkGreen));
    ASSERT_TRUE(LRS::removeColor(cache, photo, 4, 4, ColorValue::white(), 0, 0)) << "tolerance 0 clears every pixel";
    // The bounds go by alpha alone, so no bounds means that no green pixel is left either.
    EXPECT_EQ(redBounds(photo), std::nullopt);

    PaintLayer broken = undecodableLayer();
    const PaintLayer brokenBefore = broken;
    EXPECT_FALSE(LRS::removeColor(cache, broken, 4, 4, ColorValue::white(), 0, 0));
    EXPECT_EQ(broken, brokenBefore) << "undecodable pixels are kept, not replaced by a blank";
}
