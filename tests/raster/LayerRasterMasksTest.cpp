/*
 * Tests how selections are made and combined: ellipse and lasso masks, adding and subtracting
 * regions, and the magic wand's flood over a layer's pixels. Expected masks are mostly written as
 * rows of text, with # for a selected cell, and compared with the decoded result. A selection is a
 * rectangle in canvas coordinates with an optional mask, so most tests check both the rectangle
 * and the cells inside it. The wand tests also tell a pick that finds no region from one that
 * fails for want of memory.
 */
#include "raster/LayerRasterService.h"

#include "RasterTestImages.h"
#include "models/pixels/PixelCache.h"
#include "raster/RasterTestSupport.h"
#include "support/MemoryShortage.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace RasterTest;
using RasterTestImages::selectedRows;
namespace LRS = LayerRasterService;

namespace {

using Rows = std::vector<std::string>;

// Missing or unreadable data gives a null image without recording a failure here; the caller's
// check of size or rows has to catch it.
QImage decoded(const std::optional<PngData>& png)
{
    if (!png)
        return QImage();
    return PngCodec::decode(*png).value_or(QImage());
}

// A selection without a mask gives no rows at all, which differs from a full mask such as {"##",
// "##"}. Comparing rows therefore also shows whether a mask is present.
Rows maskRows(const PixelSelection& selection)
{
    return selection.maskPNGData ? selectedRows(decoded(selection.maskPNGData)) : Rows{};
}

PixelSelection rect(double x, double y, double w, double h) { return {x, y, w, h, std::nullopt}; }

// The rectangle takes its size from the rows, so one character stands for one canvas pixel.
PixelSelection masked(double x, double y, const Rows& rows)
{
    const QImage mask = RasterTestImages::fromRows(rows, {{'#', qRgba(255, 255, 255, 255)}, {'.', 0}});
    return {x, y, double(mask.width()), double(mask.height()), png(mask)};
}

}

TEST(SelectionMasks, EllipseMaskIsRoundedInSizeAndDrawnInTheUnroundedRectangle)
{
    PixelCache cache;
    const QImage mask = decoded(LRS::ellipseSelectionMask(cache, 10.4, 7.6));
    ASSERT_EQ(mask.size(), QSize(10, 8));
    // The 7.6-high ellipse stands on the bottom edge of the 8-pixel mask: its centre is at
    // y = 4.2 and x = 5.2.
    EXPECT_EQ(at(mask, 5, 4), white);
    EXPECT_EQ(at(mask, 0, 0), transparent);
    EXPECT_EQ(at(mask, 9, 0), transparent);
    EXPECT_EQ(at(mask, 0, 7), transparent);
    // The shape lies 0.4 pixel low: the bottom row is covered more than the top one.
    EXPECT_GT(at(mask, 5, 0).a, 0);
    // The ellipse spans y 0.4 to 8, so near its centre column the top row is covered for about 0.6
    // of its height and the bottom row almost fully. That is a gap of roughly 100 in alpha, well
    // above the 40 asked for.
    EXPECT_GT(at(mask, 5, 7).a, at(mask, 5, 0).a + 40);
    EXPECT_EQ(at(mask, 5, 1), white);
    EXPECT_EQ(at(mask, 5, 6), white);
    for (int x = 0; x < 10; ++x) {
        const Rgba p = at(mask, x, 4);
        // In premultiplied values, white at any coverage has its three colours equal to its alpha.
        EXPECT_TRUE(p.r == p.a && p.g == p.a && p.b == p.a) << "white at every coverage, column " << x;
    }
}

TEST(SelectionMasks, LassoNeedsThreePointsAndFillsItsPolygon)
{
    PixelCache cache;
    EXPECT_FALSE(LRS::lassoSelectionMask(cache, {{0, 0}, {10, 10}}, QRectF(0, 0, 10, 10)));

    // A right triangle with its corner at the top left of bounds placed at (20, 30).
    const QImage mask = decoded(LRS::lassoSelectionMask(cache, {{20, 30}, {28, 30}, {20, 38}}, QRectF(20, 30, 8, 8)));
    ASSERT_EQ(mask.size(), QSize(8, 8));
    EXPECT_EQ(at(mask, 1, 1), white);
    EXPECT_EQ(at(mask, 0, 6), white);
    EXPECT_EQ(at(mask, 6, 0), white);
    EXPECT_EQ(at(mask, 6, 6), transparent);
    EXPECT_EQ(at(mask, 7, 7), transparent);

    // A pentagram winds twice around its centre: the non-zero rule fills it (even-odd would not).
    std::vector<CanvasPoint> star;
    for (int k = 0; k < 5; ++k) {
        // Steps of 144° visit every second corner of a pentagon, which makes the outline cross
        // itself. Starting at −90° puts the first point at the top, (50, 10), since y grows
        // downwards.
        const double angle = (-90 + 144 * k) * M_PI / 180;
        star.push_back({50 + 40 * std::cos(angle), 50 + 40 * std::sin(angle)});
    }
    const QImage pentagram = decoded(LRS::lassoSelectionMask(cache, star, QRectF(10, 10, 80, 80)));
    ASSERT_EQ(pentagram.size(), QSize(80, 80));
    EXPECT_EQ(at(pentagram, 40, 40), white) << "centre";
    // The tip is at (40, 0) in the mask; five rows lower the point is wide enough to cover this
    // pixel fully.
    EXPECT_EQ(at(pentagram, 40, 5), white) << "top point";
    EXPECT_EQ(at(pentagram, 2, 2), transparent);
}

TEST(SelectionMasks, CombiningSelections)
{
    PixelCache cache;
    struct Case {
        const char* name;
        PixelSelection first, second;
        SelectionCombineOperation operation;
        // Without a value, the case expects no selection at all rather than an empty one.
        std::optional<QRectF> rect;
        Rows mask;
    };
    const auto add = SelectionCombineOperation::add;
    const auto subtract = SelectionCombineOperation::subtract;
    // The result's rectangle fits tightly around the cells left. Removing row 0 of a 3 × 3 block
    // moves it to (0, 1, 3, 2), while removing a middle column leaves cells on both sides and so
    // keeps it. In the fractional case, x 0.5 ... 1.5 takes columns 0 and 1, and y 1.2 ... 1.7
    // takes row 1.
    const Case cases[] = {
        {"two disjoint rectangles", rect(0, 0, 2, 1), rect(4, 1, 1, 2), add, QRectF(0, 0, 5, 3),
         {"##...", "....#", "....#"}},
        {"fractional edges widen to whole pixels", rect(0.5, 0, 1, 1), rect(1, 1.2, 1, 0.5), add, QRectF(0, 0, 2, 2),
         {"##", ".#"}},
        {"subtracting a covering region leaves nothing", rect(2, 2, 3, 3), rect(0, 0, 10, 10), subtract, std::nullopt,
         {}},
        {"subtracting a region outside gives the first rectangle with a full mask", rect(2, 2, 3, 2),
         rect(20, 20, 5, 5), subtract, QRectF(2, 2, 3, 2), {"###", "###"}},
        {"subtracting a corner shrinks the rectangle", rect(0, 0, 3, 3), rect(0, 0, 3, 1), subtract,
         QRectF(0, 1, 3, 2), {"###", "###"}},
        {"subtracting a middle column keeps the rectangle", rect(0, 0, 3, 2), rect(1, 0, 1, 2), subtract,
         QRectF(0, 0, 3, 2), {"#.#", "#.#"}},
        {"masks take part cell by cell", masked(0, 0, {"#.", ".#"}), masked(1, 0, {"#", "#"}), add, QRectF(0, 0, 2, 2),
         {"##", ".#"}},
        {"a masked region subtracts only its selected cells", rect(0, 0, 2, 2), masked(0, 0, {"#.", ".."}), subtract,
         QRectF(0, 0, 2, 2), {".#", "##"}},
    };
    for (const Case& c : cases) {
        const std::optional<PixelSelection> result = LRS::combinedSelection(cache, c.first, c.second, c.operation);
        // Both sides must agree before the loop skips a case without a result; after that, the
        // expected rectangle can be dereferenced.
        ASSERT_EQ(result.has_value(), c.rect.has_value()) << c.name;
        if (!result)
            continue;
        EXPECT_EQ(QRectF(result->x, result->y, result->width, result->height), *c.rect) << c.name;
        // A combined selection carries a mask even when its whole rectangle is selected.
        ASSERT_TRUE(result->maskPNGData) << c.name;
        EXPECT_EQ(maskRows(*result), c.mask) << c.name;
        const QImage mask = decoded(result->maskPNGData);
        // Combining works with whole cells, so no partly covered pixel may appear, even where the
        // input edges were fractional.
        for (int y = 0; y < mask.height(); ++y)
            for (int x = 0; x < mask.width(); ++x)
                ASSERT_TRUE(at(mask, x, y) == white || at(mask, x, y) == transparent) << c.name;
    }
}

TEST(SelectionMasks, SmallerMaskRepeatsItsLastColumnAndRowAndBrokenMaskCountsAsNone)
{
    PixelCache cache;
    // A 4 × 3 selection whose mask is only 2 × 2.
    PixelSelection small = masked(0, 0, {"#.", ".#"});
    small.width = 4;
    small.height = 3;
    // Subtracting a region that lies elsewhere removes nothing; it serves to read back how the
    // first selection's mask was understood.
    const std::optional<PixelSelection> repeated = LRS::combinedSelection(cache, small, rect(10, 10, 1, 1),
                                                                          SelectionCombineOperation::subtract);
    ASSERT_TRUE(repeated);
    EXPECT_EQ(maskRows(*repeated), (Rows{"#...", ".###", ".###"}));

    PixelSelection broken = rect(0, 0, 2, 2);
    broken.maskPNGData = PngData(QByteArray("not a png"));
    const std::optional<PixelSelection> whole = LRS::combinedSelection(cache, broken, rect(5, 5, 1, 1),
                                                                       SelectionCombineOperation::subtract);
    ASSERT_TRUE(whole);
    EXPECT_EQ(maskRows(*whole), (Rows{"##", "##"}));
}

TEST(MagicWand, SelectsTheConnectedSimilarRegion)
{
    PixelCache cache;
    const QImage image = generated(6, 4, [](int x, int y) {
        // Red 2 × 2 blocks at the top left and, touching it only at a corner, at (2, 2).
        const bool red = (x < 2 && y < 2) || (x >= 2 && x < 4 && y >= 2);
        return red ? QColor(255, 0, 0) : QColor(0, 0, 255);
    });
    const PaintLayer l = layer(image);
    // The outer result tells whether the pick could be carried out, and the optional inside it
    // whether a region was found. With 0 as the last argument, the blue neighbours stay out. The
    // second red block stays out too, because a shared corner does not connect.
    const std::optional<PixelSelection> wand = LRS::magicWandSelection(cache, l, 6, 4, {0.5, 0.5}, 0).value();
    ASSERT_TRUE(wand);
    EXPECT_EQ(QRectF(wand->x, wand->y, wand->width, wand->height), QRectF(0, 0, 2, 2));
    EXPECT_EQ(maskRows(*wand), (Rows{"##", "##"}));

    // The blue corner below the first red block touches the rest of the blue only at a corner.
    const std::optional<PixelSelection> corner = LRS::magicWandSelection(cache, l, 6, 4, {-5, 99}, 0).value();
    ASSERT_TRUE(corner) << "a point off the canvas seeds at the nearest edge pixel, (0, 3)";
    EXPECT_EQ(QRectF(corner->x, corner->y, corner->width, corner->height), QRectF(0, 2, 2, 2));
    // The seed moves to the nearest pixel, (5, 0). The region's box also encloses the red block at
    // (2, 2), so only the mask rows show that the red is left out.
    const std::optional<PixelSelection> rest = LRS::magicWandSelection(cache, l, 6, 4, {99, 0}, 0).value();
    ASSERT_TRUE(rest);
    EXPECT_EQ(QRectF(rest->x, rest->y, rest->width, rest->height), QRectF(2, 0, 4, 4));
    EXPECT_EQ(maskRows(*rest), (Rows{"####", "####", "..##", "..##"}));

    const std::optional<PixelSelection> topLeft = LRS::magicWandSelection(cache, l, 6, 4, {-3, -3}, 0).value();
    ASSERT_TRUE(topLeft);
    EXPECT_EQ(QRectF(topLeft->x, topLeft->y, topLeft->width, topLeft->height), QRectF(0, 0, 2, 2));
}

TEST(MagicWand, FullMatchSelectsTheCanvasWithoutLooking)
{
    PixelCache cache;
    // No bitmap, an unreadable one and one smaller than the canvas must all give the same answer,
    // which shows that the pixels play no part at 100.
    for (const PaintLayer& l : {layer(std::nullopt), undecodableLayer(), layer(filled(3, 3, Qt::red))}) {
        const std::optional<PixelSelection> all = LRS::magicWandSelection(cache, l, 30.5, 20, {1, 1}, 100).value();
        ASSERT_TRUE(all);
        // The canvas size is passed on unrounded, 30.5 wide, and without a mask.
        EXPECT_EQ(*all, (PixelSelection{0, 0, 30.5, 20, std::nullopt}));
    }
    EXPECT_FALSE(LRS::magicWandSelection(cache, layer(std::nullopt), 1e6, 1e6, {1, 1}, 50).value())
        << "canvas past the limits";
    // A seed that is not a number has no nearest pixel. Like the oversized canvas, it gives no
    // region but is not reported as a failure, since value() is still read.
    EXPECT_FALSE(LRS::magicWandSelection(cache, layer(std::nullopt), 10, 10, {NAN, 1}, 50).value());
}

TEST(MagicWand, TransparentSeedOnAnEmptyLayerTakesTheCanvas)
{
    PixelCache cache;
    // The layer has no bitmap, so its pixels count as transparent over the whole canvas, and the
    // flood from (3, 3) reaches all 7 × 5 of them.
    const std::optional<PixelSelection> wand =
        LRS::magicWandSelection(cache, layer(std::nullopt), 7, 5, {3, 3}, 0).value();
    ASSERT_TRUE(wand);
    EXPECT_EQ(QRectF(wand->x, wand->y, wand->width, wand->height), QRectF(0, 0, 7, 5));
}

// When memory runs out, for the region as the flood makes its blocks or for the layer's pixels
// before it, the pick says so rather than answering no region; once memory is back the same pick
// finds the region.
TEST(MagicWand, APickWithoutMemorySaysSo)
{
    struct Case {
        const char* name;
        bool pixelsAtHand;
    };
    for (const Case c : {Case{"for the region", true}, Case{"for the layer's pixels", false}}) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh cache; pixels decoded in the first would otherwise be at hand in
        // the second.
        PixelCache cache;
        const PaintLayer l = layer(generated(6, 4, [](int x, int) { return x < 3 ? Qt::red : Qt::blue; }));
        if (c.pixelsAtHand) {
            // Decoding now puts the pixels in the cache before memory runs short, so the pick gets
            // as far as building its region. Without this step it already fails on the pixels.
            ASSERT_TRUE(cache.decode(*l.bitmapPNGData));
        }
        {
            const MemoryShortage::Simulation shortage;
            const Result<std::optional<PixelSelection>> wand = LRS::magicWandSelection(cache, l, 6, 4, {1, 1}, 10);
            // This tests the outer result. A pick that succeeded but found no region would count
            // as true here and fail the test.
            ASSERT_FALSE(wand);
            EXPECT_EQ(wand.failure(),
                      (Failure{"there is not enough memory to select the area", FailureKind::outOfMemory}));
        }
        // The same cache and layer are used again, so the failed pick must not have left anything
        // behind that hides the region. The red half covers columns 0 to 2 over all four rows.
        const std::optional<PixelSelection> wand = LRS::magicWandSelection(cache, l, 6, 4, {1, 1}, 10).value();
        ASSERT_TRUE(wand);
        EXPECT_EQ(QRectF(wand->x, wand->y, wand->width, wand->height), QRectF(0, 0, 3, 4));
    }
}
