/*
 * Floods regions of similar colour from a seed pixel and checks their shape, bounds, mask and
 * painting. Small images written as letters pin down the matching rules, and random mazes compare
 * the flood with a simple one written out in the test. The region returned by similarRegion is
 * then the input for both regionMask and paintRegion, so a wrong flood shows up in those tests
 * too.
 */
#include "services/RegionFlood.h"

#include "RasterTestImages.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <deque>

using namespace RasterKernels;
using RasterTestImages::fromRows;
using RasterTestImages::Legend;

namespace {

// Stored premultiplied. 'h' and 'H' stand one alpha step either side of half: 127 / 255 is 49.8 %
// and 128 / 255 is 50.2 %, so a match of 50 takes the first and refuses the second.
const Legend kColours = {
    {'R', qRgba(255, 0, 0, 255)},
    {'B', qRgba(0, 0, 255, 255)},
    {'r', qRgba(254, 0, 0, 255)}, // one step away from R
    {'.', qRgba(0, 0, 0, 0)},
    {'h', qRgba(100, 0, 0, 127)}, // alpha 127: at most half
    {'H', qRgba(100, 0, 0, 128)}, // alpha 128: above half
};

// Draws the region with the same rows as the input pictures, so a failed comparison prints both
// shapes.
std::vector<std::string> regionRows(const PixelRegion& region)
{
    std::vector<std::string> rows;
    for (int y = 0; y < region.height(); ++y) {
        std::string row;
        for (int x = 0; x < region.width(); ++x)
            row += region.contains(x, y) ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

}

TEST(RegionFlood, FollowsEdgeNeighboursOnlyAndMatchesBySeedTolerance)
{
    struct Case {
        const char* name;
        std::vector<std::string> image;
        QPoint seed;
        double match;
        std::vector<std::string> expected;
    };
    // Match is a percentage of the largest distance, √3 = 1.732. At 1 the limit is 0.0173, and 'r'
    // is only 1 / 255 = 0.0039 from 'R'. At 99 the limit is 1.715, while opaque red to clear is
    // about 1.414, so distance alone would let the transparent column in; a separate rule has to
    // keep it out. In the 50 % case the last 'h' of the top row is reached from below, around the
    // refused 'H'.
    const Case cases[] = {
        {"blocks touching at a corner stay apart",
         {"RRBB", "RRBB", "BBRR", "BBRR"}, {0, 0}, 0, {"##..", "##..", "....", "...."}},
        {"the other colour's corner blocks stay apart too",
         {"RRBB", "RRBB", "BBRR", "BBRR"}, {3, 0}, 0, {"..##", "..##", "....", "...."}},
        {"match 0 takes only the exact colour, and nothing beyond it",
         {"RRrR", "RrRR"}, {0, 0}, 0, {"##..", "#..."}},
        {"a small tolerance takes the near colour",
         {"RRrR", "RrRR"}, {0, 0}, 1, {"####", "####"}},
        {"a transparent seed takes alpha up to the percentage, whatever the colour",
         {"..hHh", "hRh.."}, {0, 0}, 50, {"###.#", "#.###"}},
        {"an opaque seed never takes transparent pixels",
         {"RR.RR", "RR.RR"}, {0, 0}, 99, {"##...", "##..."}},
        {"a snake is followed around its turns",
         {"RRRRR", "BBBBR", "RRRRR", "RBBBB", "RRRRR"}, {0, 4}, 0,
         {"#####", "....#", "#####", "#....", "#####"}},
    };
    for (const Case& c : cases) {
        const PixelRegion region = similarRegion(fromRows(c.image, kColours), c.seed, c.match);
        EXPECT_EQ(regionRows(region), c.expected) << c.name;
    }
}

TEST(RegionFlood, AlphaDifferenceCountsInTheColourDistance)
{
    // Opaque white next to white at alpha 200: straight colours equal, alpha 55 steps apart,
    // a distance of 55 / 255 = 0.2157, inside 12.5 % × 1.732 = 0.2165, outside 12 % = 0.2078.
    const QImage image = fromRows({"WS"}, {{'W', qRgba(255, 255, 255, 255)}, {'S', qRgba(200, 200, 200, 200)}});
    EXPECT_EQ(regionRows(similarRegion(image, {0, 0}, 12.5)), (std::vector<std::string>{"##"}));
    EXPECT_EQ(regionRows(similarRegion(image, {0, 0}, 12)), (std::vector<std::string>{"#."}));
}

TEST(RegionFlood, AgreesWithABreadthFirstFloodOnRandomMazes)
{
    // Random two-colour images make regions with many turns, holes and runs across word
    // boundaries; a plain breadth-first flood over edge neighbours is the reference.
    QRandomGenerator random(7);
    // The generator starts from a fixed seed, so a failing round number means the same image on
    // the next run.
    for (int round = 0; round < 12; ++round) {
        // Widths run from 60 to 209 and heights from 20 to 79, so rows differ in length and mostly
        // do not end on a word boundary.
        const int width = 60 + int(random.bounded(150));
        const int height = 20 + int(random.bounded(60));
        QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
        // Both colours are opaque, so their premultiplied and straight values are equal and can be
        // written directly as 32-bit pixels. About 58 % become blue.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                reinterpret_cast<uint32_t*>(image.scanLine(y))[x] = random.bounded(100) < 58 ? 0xff0000ffu : 0xffff0000u;
        const QPoint seed(int(random.bounded(width)), int(random.bounded(height)));
        const uint32_t seedPixel = reinterpret_cast<const uint32_t*>(image.constScanLine(seed.y()))[seed.x()];

        // One char per pixel rather than bool, because the loop below takes a char& to an element
        // and vector<bool> has none to give.
        std::vector<char> expected(size_t(width * height), 0);
        std::deque<QPoint> queue{seed};
        // A pixel is marked when it is queued, not when it is taken out, so none enters the queue
        // twice. The seed follows the same rule.
        expected[size_t(seed.y() * width + seed.x())] = 1;
        while (!queue.empty()) {
            const QPoint p = queue.front();
            queue.pop_front();
            for (const QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                const QPoint n = p + d;
                if (n.x() < 0 || n.y() < 0 || n.x() >= width || n.y() >= height)
                    continue;
                char& seen = expected[size_t(n.y() * width + n.x())];
                if (!seen && reinterpret_cast<const uint32_t*>(image.constScanLine(n.y()))[n.x()] == seedPixel) {
                    seen = 1;
                    queue.push_back(n);
                }
            }
        }

        // Match 0 makes similarity mean equality, which is the test the reference flood applies.
        const PixelRegion region = similarRegion(image, seed, 0);
        int mismatches = 0;
        // Starts null, and uniting a null rectangle with another gives the other, so the first
        // wanted pixel sets the bounds. The seed is always wanted, so they never stay null.
        QRect bounds;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const bool want = expected[size_t(y * width + x)];
                // Counted instead of checked on the spot, so a bad round reports one number rather
                // than thousands of failures.
                mismatches += want != region.contains(x, y);
                if (want)
                    bounds = bounds.united(QRect(x, y, 1, 1));
            }
        }
        EXPECT_EQ(mismatches, 0) << "round " << round;
        EXPECT_EQ(region.bounds(), bounds) << "round " << round;
    }
}

TEST(RegionFlood, MaskSpansTheRegionInOpaqueWhiteOnTransparent)
{
    const QImage image = fromRows({"BBBBB", "BRRBB", "BBRBB"}, kColours);
    const PixelRegion region = similarRegion(image, {2, 2}, 0);
    const QImage mask = regionMask(region);
    // The red pixels are (1, 1), (2, 1) and (2, 2), so the mask covers only their 2 × 2 bounds and
    // its (0, 0) is the image's (1, 1). Mask pixel (0, 1) is the blue at (1, 2), inside the bounds
    // but outside the region.
    ASSERT_EQ(mask.size(), QSize(2, 2));
    EXPECT_EQ(RasterTestImages::pixelAt(mask, 0, 0), qRgba(255, 255, 255, 255));
    EXPECT_EQ(RasterTestImages::pixelAt(mask, 1, 0), qRgba(255, 255, 255, 255));
    EXPECT_EQ(RasterTestImages::pixelAt(mask, 0, 1), 0u);
    EXPECT_EQ(RasterTestImages::pixelAt(mask, 1, 1), qRgba(255, 255, 255, 255));
}

TEST(RegionFlood, PaintBlendsTheColourOverTheRegionOnly)
{
    QImage image = fromRows({"BBR", "BRR"}, kColours);
    const PixelRegion region = similarRegion(image, {0, 0}, 0);
    // Half-transparent red, premultiplied: (128, 0, 0) at alpha 128.
    paintRegion(image, region, qRgba(128, 0, 0, 128));
    // Over opaque blue: red 128, blue 255 × 127 / 255 = 127, alpha 128 + 127 = 255.
    const QRgb blended = qRgba(128, 0, 127, 255);
    // The region is the three blue pixels joined to the seed; the red ones checked last must keep
    // their value.
    EXPECT_EQ(RasterTestImages::pixelAt(image, 0, 0), blended);
    EXPECT_EQ(RasterTestImages::pixelAt(image, 1, 0), blended);
    EXPECT_EQ(RasterTestImages::pixelAt(image, 0, 1), blended);
    EXPECT_EQ(RasterTestImages::pixelAt(image, 2, 0), qRgba(255, 0, 0, 255));
    EXPECT_EQ(RasterTestImages::pixelAt(image, 1, 1), qRgba(255, 0, 0, 255));
}
