/*
 * Checks three raster operations on small images spelled out as rows of characters: finding the
 * bounds of visible pixels, moving a block in place, and removing a colour by turning distance
 * from it into alpha. Colour removal is tested twice over: first on a few pixels worked out by
 * hand, then on a random image against a plain per-pixel statement of the rule. Its result is
 * optional, and the tests expect an empty one when no pixel would change.
 */
#include "raster/ColorRemovalKernel.h"
#include "raster/ContentKernels.h"

#include "RasterTestImages.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

using namespace RasterKernels;
using RasterTestImages::fromRows;
using RasterTestImages::pixelAt;

namespace {

// The words are premultiplied, so no colour channel may exceed its alpha. With alpha 1, 'f' makes
// the bounds test fail if visible meant anything stricter than alpha above 0.
const RasterTestImages::Legend kPixels = {
    {'.', 0},
    {'o', qRgba(200, 10, 10, 255)},
    {'f', qRgba(1, 1, 1, 1)}, // the faintest visible pixel
    {'x', qRgba(10, 200, 10, 255)},
};

}

TEST(ContentKernels, OpaqueBoundsCoverEveryVisiblePixelInTheTarget)
{
    const QImage image = fromRows({
                                      "......",
                                      "..o...",
                                      ".....o",
                                      "...f..",
                                      "......",
                                  },
                                  kPixels);
    // An empty expected value means that the target holds no visible pixel.
    struct Case {
        const char* name;
        QRectF target;
        std::optional<QRect> expected;
    };
    // Both edges of a target are truncated, and the right and bottom ones are exclusive. The
    // fractional target runs from 1.7 to 4.6 across, giving columns 1 to 3, so the pixel in column
    // 5 stays out. From 2.2 to 2.7 both edges become 2 and nothing is left, although column 2 has
    // a visible pixel in row 1.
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

    // Source and destination share column 1. Copying left to right within the row would overwrite
    // 'x' before it was read and give ".oo..".
    QImage overlapping = fromRows({"ox..."}, kPixels);
    moveBlock(overlapping, QRect(0, 0, 2, 1), QPoint(1, 0));
    EXPECT_EQ(overlapping, fromRows({".ox.."}, kPixels));

    // The block starts at column 3 and 'o' ends in column 4, which shows that the point is an
    // offset and not a destination.
    QImage leaving = fromRows({"...ox"}, kPixels);
    moveBlock(leaving, QRect(3, 0, 2, 1), QPoint(1, 0));
    EXPECT_EQ(leaving, fromRows({"....o"}, kPixels)) << "what leaves the image is lost";
}

namespace {

// Results are stored premultiplied, so expected channels are compared after undoing that. Grey 107
// at alpha 220 is stored as 92, and 92 × 255 / 220 = 106.6 rounds back to 107.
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

    // Grey lies about 221 from pure red, and 20 × 221 is far above its alpha of 255, so it is
    // kept. Black is kept likewise, and with no pixel changed there is no result.
    EXPECT_FALSE(colorRemoved(greys, {255, 0, 0, 20, 0})) << "a high tolerance leaves far colours alone";
}

TEST(ContentKernels, ColourRemovalReadsStraightColour)
{
    // Half-transparent white is white to the colour test: it lies at distance 0 and goes.
    const QImage image = fromRows({"h"}, {{'h', qRgba(128, 128, 128, 128)}});
    // Read without unpremultiplying, the pixel would be grey 128, about 220 from white. Times 5
    // that exceeds its alpha, so it would be kept and the result would be empty.
    const std::optional<QImage> result = colorRemoved(image, removeWhite(5, 0));
    ASSERT_TRUE(result);
    EXPECT_EQ(pixelAt(*result, 0, 0), 0u);
}

namespace {

// Colour removal of one pixel as the rule reads: straight colour on the 0...255 scale, new
// alpha A = tolerance × distance; at or below the threshold transparent; at least as
// transparent already: kept; else each channel (c − t(1 − A/255)) / (A/255), truncated and
// clamped, at alpha A rounded.
QRgb removedByRule(QRgb premultiplied, const ColorRemoval& removal)
{
    const QRgb p = qUnpremultiply(premultiplied);
    const double r = qRed(p), g = qGreen(p), b = qBlue(p);
    const double d = std::sqrt((r - removal.red) * (r - removal.red) + (g - removal.green) * (g - removal.green)
                               + (b - removal.blue) * (b - removal.blue));
    const double newAlpha = removal.tolerance * d;
    // This test must come before the division by f below: with a threshold of 0 or more, whatever
    // passes it has a new alpha above 0.
    if (newAlpha <= removal.threshold)
        return 0;
    // Returns the original word, not one premultiplied again from p, since that round trip can
    // change low-alpha colours by rounding.
    if (qAlpha(p) <= newAlpha)
        return premultiplied;
    const double f = newAlpha / 255;
    auto channel = [f](double c, double t) { return int(std::clamp(std::trunc((c - t * (1 - f)) / f), 0.0, 255.0)); };
    return qPremultiply(qRgba(channel(r, removal.red), channel(g, removal.green), channel(b, removal.blue),
                              int(std::lround(std::clamp(newAlpha, 0.0, 255.0)))));
}

}

TEST(ContentKernels, ColourRemovalFollowsTheRuleOnEveryPixel)
{
    // Mostly opaque random colours near and far from the targets, some translucent ones.
    QRandomGenerator random(11);
    // The fixed seed gives the same image on each run. Red and green stay within 39 of each other
    // around a shared base, while blue is independent.
    QImage image(203, 37, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const int alpha = random.bounded(10) == 0 ? int(random.bounded(256)) : 255;
            const int base = int(random.bounded(256));
            const QRgb straight = qRgba(std::clamp(base + int(random.bounded(40)) - 20, 0, 255),
                                        std::clamp(base + int(random.bounded(40)) - 20, 0, 255), int(random.bounded(256)), alpha);
            reinterpret_cast<uint32_t*>(image.scanLine(y))[x] = qPremultiply(straight);
        }
    }
    // Each setting must change at least one pixel, or the result is empty and the test stops. With
    // tolerance 20 and threshold 255, pixels within 12.75 of white vanish and the rest are kept,
    // so none is unblended; with tolerance 0 all vanish.
    const ColorRemoval settings[] = {
        {255, 255, 255, 1, 0},    {255, 255, 255, 2.5, 30}, {0, 0, 0, 1.7, 0},     {255, 255, 255, 20, 255},
        {127.5, 51, 178.5, 1, 0}, {10, 200, 30, 0.3, 12},   {255, 255, 255, 0, 0},
    };
    for (const ColorRemoval& s : settings) {
        const std::optional<QImage> result = colorRemoved(image, s);
        ASSERT_TRUE(result);
        // Mismatches are counted so that a wrong kernel gives one failure per setting, not
        // thousands.
        int mismatches = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                mismatches += pixelAt(*result, x, y) != removedByRule(pixelAt(image, x, y), s);
        EXPECT_EQ(mismatches, 0) << s.red << " " << s.green << " " << s.blue << " k " << s.tolerance << " h " << s.threshold;
    }
}
