#include "raster/RegionFlood.h"

#include "RasterTestImages.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QRandomGenerator>

#include <cmath>

#include <deque>

using namespace RasterKernels;
using RasterTestImages::fromRows;
using RasterTestImages::Legend;

namespace {

const Legend kColours = {
    {'R', qRgba(255, 0, 0, 255)},
    {'B', qRgba(0, 0, 255, 255)},
    {'r', qRgba(254, 0, 0, 255)}, // one step away from R
    {'.', qRgba(0, 0, 0, 0)},
    {'h', qRgba(100, 0, 0, 127)}, // alpha 127: at most half
    {'H', qRgba(100, 0, 0, 128)}, // alpha 128: above half
};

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

namespace {

// The wand's rule as written: straight colours as fractions of 255, a transparent seed taking
// alpha up to the percentage, any other seed taking non-transparent pixels within
// percentage × 1.732 / 100 in RGBA.
bool matchesByRule(QRgb pixel, QRgb seed, double match)
{
    const QRgb p = qUnpremultiply(pixel);
    const QRgb s = qUnpremultiply(seed);
    if (qAlpha(s) / 255.0 <= 0.001)
        return qAlpha(p) / 255.0 <= std::max(std::min(match / 100, 1.0), 0.001);
    if (qAlpha(p) / 255.0 <= 0.001)
        return false;
    const double dr = (qRed(p) - qRed(s)) / 255.0, dg = (qGreen(p) - qGreen(s)) / 255.0;
    const double db = (qBlue(p) - qBlue(s)) / 255.0, da = (qAlpha(p) - qAlpha(s)) / 255.0;
    return std::sqrt(dr * dr + dg * dg + db * db + da * da) <= std::min(match, 100.0) * 1.732 / 100;
}

QRgb at(const QImage& image, int x, int y) { return reinterpret_cast<const uint32_t*>(image.constScanLine(y))[x]; }

}

TEST(RegionFlood, AgreesWithABreadthFirstFloodOnRandomImages)
{
    // Random images make regions with many turns, holes and runs across word boundaries; a
    // plain breadth-first flood over edge neighbours with the rule as written is the reference.
    // Colours are drawn from a few nearby values, some translucent, so the tolerance decides.
    QRandomGenerator random(7);
    const QRgb palette[] = {qRgba(200, 40, 40, 255), qRgba(190, 50, 40, 255), qRgba(120, 40, 200, 255),
                            qRgba(100, 20, 20, 128), qRgba(0, 0, 0, 0),      qRgba(10, 10, 10, 40),
                            qRgba(205, 45, 30, 255), qRgba(60, 60, 60, 255)};
    for (int round = 0; round < 16; ++round) {
        const int width = 60 + int(random.bounded(150));
        const int height = 20 + int(random.bounded(60));
        const double match = std::vector<double>{0, 5, 9, 30, 60}[size_t(round % 5)];
        QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                reinterpret_cast<uint32_t*>(image.scanLine(y))[x] = palette[random.bounded(round % 2 ? 8 : 3)];
        const QPoint seed(int(random.bounded(width)), int(random.bounded(height)));
        const QRgb seedPixel = at(image, seed.x(), seed.y());

        std::vector<char> expected(size_t(width * height), 0);
        std::deque<QPoint> queue{seed};
        expected[size_t(seed.y() * width + seed.x())] = 1;
        while (!queue.empty()) {
            const QPoint p = queue.front();
            queue.pop_front();
            for (const QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                const QPoint n = p + d;
                if (n.x() < 0 || n.y() < 0 || n.x() >= width || n.y() >= height)
                    continue;
                char& seen = expected[size_t(n.y() * width + n.x())];
                if (!seen && matchesByRule(at(image, n.x(), n.y()), seedPixel, match)) {
                    seen = 1;
                    queue.push_back(n);
                }
            }
        }

        const PixelRegion region = similarRegion(image, seed, match);
        int mismatches = 0;
        QRect bounds;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const bool want = expected[size_t(y * width + x)];
                mismatches += want != region.contains(x, y);
                if (want)
                    bounds = bounds.united(QRect(x, y, 1, 1));
            }
        }
        EXPECT_EQ(mismatches, 0) << "round " << round;
        EXPECT_EQ(region.bounds(), bounds) << "round " << round;

        // The mask written from the region holds the same pixels, run by run across words.
        const QImage mask = regionMask(region);
        ASSERT_EQ(mask.size(), bounds.size());
        int maskMismatches = 0;
        for (int y = 0; y < mask.height(); ++y)
            for (int x = 0; x < mask.width(); ++x)
                maskMismatches += (mask.pixel(x, y) == 0xffffffffu) != bool(expected[size_t((y + bounds.y()) * width + x + bounds.x())]);
        EXPECT_EQ(maskMismatches, 0) << "round " << round;
    }
}

TEST(RegionFlood, MaskSpansTheRegionInOpaqueWhiteOnTransparent)
{
    const QImage image = fromRows({"BBBBB", "BRRBB", "BBRBB"}, kColours);
    const PixelRegion region = similarRegion(image, {2, 2}, 0);
    const QImage mask = regionMask(region);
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
    EXPECT_EQ(RasterTestImages::pixelAt(image, 0, 0), blended);
    EXPECT_EQ(RasterTestImages::pixelAt(image, 1, 0), blended);
    EXPECT_EQ(RasterTestImages::pixelAt(image, 0, 1), blended);
    EXPECT_EQ(RasterTestImages::pixelAt(image, 2, 0), qRgba(255, 0, 0, 255));
    EXPECT_EQ(RasterTestImages::pixelAt(image, 1, 1), qRgba(255, 0, 0, 255));
}

TEST(RegionFlood, PaintOverAWholeImageMatchesQPainter)
{
    // Every channel value under a few translucent colours, as QPainter's source-over gives it.
    QImage image(256, 4, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 256; ++x)
            reinterpret_cast<uint32_t*>(image.scanLine(y))[x] = y % 2 ? qRgba(x, x / 2, 255 - x, 255) : qRgba(x / 3, x / 2, x, x);
    PixelRegion all(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y)
        all.addSpan(y, 0, image.width() - 1);
    for (const QColor colour : {QColor(255, 0, 0, 128), QColor(10, 200, 90, 33), QColor(250, 250, 250, 254)}) {
        QImage expected = image;
        QPainter(&expected).fillRect(expected.rect(), colour);
        QImage painted = image;
        paintRegion(painted, all, qPremultiply(colour.rgba64()).toArgb32());
        EXPECT_EQ(painted, expected) << colour.name(QColor::HexArgb).toStdString();
    }
}
