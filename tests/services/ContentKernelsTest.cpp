/*
 * Small hand-drawn images go through three raster routines: finding the bounds of visible pixels,
 * moving a block, and removing a colour. Each picture is written as rows of letters, and a legend
 * turns every letter into a stored, premultiplied pixel. Results are compared exactly with
 * coordinates, redrawn rows or channel values worked out by hand. Where a routine returns an
 * optional, the empty case means it found nothing visible or had nothing to change.
 */
#include "services/ContentKernels.h"

#include "RasterTestImages.h"

#include <gtest/gtest.h>

using namespace RasterKernels;
using RasterTestImages::fromRows;
using RasterTestImages::pixelAt;

namespace {

// Values are premultiplied, so no channel may exceed its alpha. That is why the faintest pixel is
// (1, 1, 1, 1).
const RasterTestImages::Legend kPixels = {
    {'.', 0},
    {'o', qRgba(200, 10, 10, 255)},
    {'f', qRgba(1, 1, 1, 1)}, // the faintest visible pixel
    {'x', qRgba(10, 200, 10, 255)},
};

}

TEST(ContentKernels, OpaqueBoundsCoverEveryVisiblePixelInTheTarget)
{
    // Visible pixels sit at (2, 1), (5, 2) and (3, 3), so the full bounds run over columns 2 to 5
    // and rows 1 to 3: QRect(2, 1, 4, 3).
    const QImage image = fromRows({
                                      "......",
                                      "..o...",
                                      ".....o",
                                      "...f..",
                                      "......",
                                  },
                                  kPixels);
    struct Case {
        const char* name;
        QRectF target;
        std::optional<QRect> expected;
    };
    // Both edges are truncated, and the far one is exclusive. In the fractional case x runs from
    // 1.7 to 4.6, giving columns 1 to 3, which leaves (5, 2) out. In the last case 2.2 and 2.7
    // both become 2, so no column remains.
    const Case cases[] = {
        {"whole image", QRectF(0, 0, 6, 5), QRect(2, 1, 4, 3)},
        {"faintest pixel alone", QRectF(3, 3, 1, 1), QRect(3, 3, 1, 1)},
        {"fractional edges truncate: columns 1 to 3, rows 0 to 3", QRectF(1.7, 0.2, 2.9, 3.9), QRect(2, 1, 2, 3)},
        {"target past the image is cut to it", QRectF(-3, -3, 100, 100), QRect(2, 1, 4, 3)},
        {"target with only transparency", QRectF(0, 4, 6, 1), std::nullopt},
        {"target outside the image", QRectF(10, 10, 4, 4), std::nullopt},
        {"empty range after truncation", QRectF(2.2, 1, 0.5, 2), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(opaqueBounds(image, c.target), c.expected) << c.name;
}

TEST(ContentKernels, MovingABlockClearsItsOldPlace)
{
    QImage image = fromRows({"oo...", "ox...", "....."}, kPixels);
    moveBlock(image, QRect(0, 0, 2, 2), QPoint(3, 1));
    EXPECT_EQ(image, fromRows({".....", "...oo", "...ox"}, kPixels));

    // Column 1 is both source and destination here. Clearing the old place after writing the new
    // one would erase the moved 'o'.
    QImage overlapping = fromRows({"ox..."}, kPixels);
    moveBlock(overlapping, QRect(0, 0, 2, 1), QPoint(1, 0));
    EXPECT_EQ(overlapping, fromRows({".ox.."}, kPixels));

    // The last argument is an offset, not a destination: 'o' goes from column 3 to 4, and 'x'
    // would land on column 5, past the edge.
    QImage leaving = fromRows({"...ox"}, kPixels);
    moveBlock(leaving, QRect(3, 0, 2, 1), QPoint(1, 0));
    EXPECT_EQ(leaving, fromRows({"....o"}, kPixels)) << "what leaves the image is lost";
}

namespace {

QRgb straight(QRgb premultiplied) { return qUnpremultiply(premultiplied); }

ColorRemoval removeWhite(double tolerance, double threshold)
{
    return {255, 255, 255, tolerance, threshold};
}

}

TEST(ContentKernels, ColourRemovalUnblendsFromTheTarget)
{
    const QImage image = fromRows({"wgk"}, {{'w', qRgba(255, 255, 255, 255)},
                                             {'g', qRgba(128, 128, 128, 255)},
                                             {'k', qRgba(0, 0, 0, 255)}});
    const std::optional<QImage> result = colorRemoved(image, removeWhite(1, 0));
    ASSERT_TRUE(result);
    EXPECT_EQ(pixelAt(*result, 0, 0), 0u) << "the target colour itself becomes transparent";
    // Grey 128 lies √3 × 127 = 219.97 from white: alpha 220, each channel
    // (128 − 255 × (1 − 0.8626)) / 0.8626 = 107.8, truncated to 107.
    const QRgb grey = straight(pixelAt(*result, 1, 0));
    // Premultiplied storage does not spoil the exact comparison: 107 × 220 / 255 is stored as 92,
    // and 92 × 255 / 220 = 106.6 rounds back to 107.
    EXPECT_EQ(qAlpha(grey), 220);
    EXPECT_EQ(qRed(grey), 107);
    EXPECT_EQ(qGreen(grey), 107);
    EXPECT_EQ(qBlue(grey), 107);
    EXPECT_EQ(pixelAt(*result, 2, 0), qRgba(0, 0, 0, 255)) << "black is 441 away: stays opaque";
}

TEST(ContentKernels, ColourRemovalEdgeSettings)
{
    const QImage photo = fromRows({"ox", "xo"}, kPixels);
    const std::optional<QImage> allGone = colorRemoved(photo, removeWhite(0, 0));
    ASSERT_TRUE(allGone) << "tolerance 0 gives every pixel alpha 0";
    EXPECT_EQ(*allGone, RasterTestImages::filled(2, 2, 0));

    EXPECT_FALSE(colorRemoved(RasterTestImages::filled(3, 3, 0), removeWhite(1, 0)))
        << "transparent pixels are already as transparent as they would become";

    // Threshold 255: grey (220 from white) goes entirely, black (441 away) stays.
    const QImage greys = fromRows({"gk"}, {{'g', qRgba(128, 128, 128, 255)}, {'k', qRgba(0, 0, 0, 255)}});
    const std::optional<QImage> thresholded = colorRemoved(greys, removeWhite(1, 255));
    ASSERT_TRUE(thresholded);
    EXPECT_EQ(pixelAt(*thresholded, 0, 0), 0u);
    EXPECT_EQ(pixelAt(*thresholded, 1, 0), qRgba(0, 0, 0, 255));

    // Grey lies about 221 from red and black 255. Multiplied by 20, both are far past full
    // opacity, so nothing changes and no image is returned.
    EXPECT_FALSE(colorRemoved(greys, {255, 0, 0, 20, 0})) << "a high tolerance leaves far colours alone";
}

TEST(ContentKernels, ColourRemovalReadsStraightColour)
{
    // Half-transparent white is white to the colour test: it lies at distance 0 and goes.
    const QImage image = fromRows({"h"}, {{'h', qRgba(128, 128, 128, 128)}});
    // Reading the stored 128 as the colour would put the pixel 220 from white, and at tolerance 5
    // it would stay.
    const std::optional<QImage> result = colorRemoved(image, removeWhite(5, 0));
    ASSERT_TRUE(result);
    EXPECT_EQ(pixelAt(*result, 0, 0), 0u);
}
