#include "raster/RegionFlood.h"

#include "RasterTestImages.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QRandomGenerator>

#include <cmath>

#include <deque>
#include <functional>
#include <numeric>
#include <string>
#include <thread>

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

// The region by the rule, one pixel at a time: a plain breadth-first flood over edge neighbours.
// One flag per pixel, row by row.
std::vector<char> referenceRegion(const QImage& image, QPoint seed, double match)
{
    const int width = image.width();
    const int height = image.height();
    const QRgb seedPixel = at(image, seed.x(), seed.y());
    std::vector<char> region(size_t(width) * size_t(height), 0);
    std::deque<QPoint> queue{seed};
    region[size_t(seed.y()) * size_t(width) + size_t(seed.x())] = 1;
    while (!queue.empty()) {
        const QPoint p = queue.front();
        queue.pop_front();
        for (const QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
            const QPoint n = p + d;
            if (n.x() < 0 || n.y() < 0 || n.x() >= width || n.y() >= height)
                continue;
            char& seen = region[size_t(n.y()) * size_t(width) + size_t(n.x())];
            if (!seen && matchesByRule(at(image, n.x(), n.y()), seedPixel, match)) {
                seen = 1;
                queue.push_back(n);
            }
        }
    }
    return region;
}

// The region holds exactly the expected pixels, its bounds are theirs, and the mask written from
// it holds the same pixels, run by run across words.
void expectSameRegion(const PixelRegion& region, const std::vector<char>& expected, int width, int height,
                      const std::string& name)
{
    ASSERT_EQ(region.width(), width) << name;
    ASSERT_EQ(region.height(), height) << name;
    int mismatches = 0;
    QRect bounds;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool want = expected[size_t(y) * size_t(width) + size_t(x)];
            mismatches += want != region.contains(x, y);
            if (want)
                bounds = bounds.united(QRect(x, y, 1, 1));
        }
    }
    EXPECT_EQ(mismatches, 0) << name;
    EXPECT_EQ(region.bounds(), bounds) << name;

    const QImage mask = regionMask(region);
    ASSERT_EQ(mask.size(), bounds.size()) << name;
    int maskMismatches = 0;
    for (int y = 0; y < mask.height(); ++y) {
        const uchar* line = mask.constScanLine(y);
        for (int x = 0; x < mask.width(); ++x)
            maskMismatches += (line[x] == 1) != bool(expected[size_t(y + bounds.y()) * size_t(width) + size_t(x + bounds.x())]);
    }
    EXPECT_EQ(maskMismatches, 0) << name;
}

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
        expectSameRegion(similarRegion(image, seed, match), referenceRegion(image, seed, match), width, height,
                         "round " + std::to_string(round));
    }
}

namespace {

QImage generated(int width, int height, const std::function<QRgb(int x, int y)>& pixel)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            reinterpret_cast<uint32_t*>(image.scanLine(y))[x] = pixel(x, y);
    return image;
}

// A corridor of R winding through walls of B: rows (or columns) of R, the walls between them open
// at alternate ends, so the region crosses the image back and forth to its far side.
QImage snake(int width, int height, bool alongRows)
{
    return generated(width, height, [=](int x, int y) {
        const int across = alongRows ? y : x;
        const int along = alongRows ? x : y;
        const int length = alongRows ? width : height;
        if (across % 2 == 0)
            return kColours.at('R');
        const bool openAtEnd = (across / 2) % 2 == 0;
        return along == (openAtEnd ? length - 1 : 0) ? kColours.at('R') : kColours.at('B');
    });
}

// Noise of two nearby colours (four pixels in five) over a far one and a translucent one: the near
// ones join into one large region full of holes and ragged edges, with islands cut off inside the
// holes. The middle pixel is the first near colour.
QImage speckled(int width, int height, quint32 seed)
{
    QRandomGenerator random(seed);
    QImage image = generated(width, height, [&](int, int) {
        const quint32 n = random.bounded(100);
        if (n < 13)
            return qRgba(20, 120, 200, 255);
        if (n < 21)
            return qRgba(100, 20, 20, 128);
        return n % 2 ? qRgba(200, 40, 40, 255) : qRgba(195, 45, 40, 255);
    });
    reinterpret_cast<uint32_t*>(image.scanLine(height / 2))[width / 2] = qRgba(200, 40, 40, 255);
    return image;
}

}

TEST(RegionFlood, AgreesWithABreadthFirstFloodOnShapedImages)
{
    // Shapes that trip a scanline flood: turns, corners, runs cut at word and block edges, regions
    // that touch every edge, and large regions that cross many bands of rows back and forth.
    const QRgb R = kColours.at('R'), B = kColours.at('B');
    struct Case {
        std::string name;
        QImage image;
        QPoint seed;
        double match;
    };
    const std::vector<Case> cases = {
        {"a maze",
         fromRows({"RRRRRRRRRRR", "BBBBBBBBBBR", "RRRRRRRRRBR", "RBBBBBBBRBR", "RBRRRRRBRBR", "RBRBBBRBRBR",
                   "RBRRBRRBRBR", "RBBBBBBBRBR", "RRRRRRRRRBR", "BBBBBBBBBBR", "RRRRRRRRRRR"},
                  kColours),
         {0, 0}, 0},
        {"a maze, seeded in its dead end", fromRows({"RBRRR", "RBRBR", "RRRBR", "BBBBR", "RRRRR"}, kColours), {3, 4}, 0},
        {"a checkerboard keeps the seed alone",
         generated(70, 9, [&](int x, int y) { return (x + y) % 2 ? R : B; }), {5, 4}, 0},
        {"a checkerboard of near colours is taken whole",
         generated(70, 9, [&](int x, int y) { return (x + y) % 2 ? R : kColours.at('r'); }), {5, 4}, 1},
        {"pixels touching only at corners stay apart",
         generated(9, 9, [&](int x, int y) { return x == y || x == 8 - y ? R : B; }), {2, 2}, 0},
        {"a transparent seed at match 0 takes fully transparent pixels only",
         fromRows({"..hH.", ".R...", "hh.RR"}, kColours), {0, 0}, 0},
        {"a transparent seed at match 50 takes alpha up to half",
         fromRows({"..hH.", ".R...", "hh.RR"}, kColours), {0, 0}, 50},
        {"match 100 from a transparent seed takes everything", fromRows({"..hH.", ".R..B", "hh.RR"}, kColours), {4, 0}, 100},
        {"match 100 from an opaque seed takes every visible pixel joined to it",
         fromRows({"RBh..", "..HBR", "Bh.RB"}, kColours), {0, 0}, 100},
        {"a frame along every edge, 63 wide",
         generated(63, 20, [&](int x, int y) { return x == 0 || y == 0 || x == 62 || y == 19 ? R : B; }), {30, 0}, 0},
        {"a frame along every edge, 257 wide",
         generated(257, 70, [&](int x, int y) { return x == 0 || y == 0 || x == 256 || y == 69 ? R : B; }), {256, 40}, 0},
        {"the inside of a frame, 300 wide, touching no edge",
         generated(300, 130, [&](int x, int y) { return x == 0 || y == 0 || x == 299 || y == 129 ? R : B; }), {150, 65}, 0},
        {"a full image 65 wide", generated(65, 3, [&](int, int) { return R; }), {64, 2}, 0},
        {"runs across word and block edges, 513 wide",
         generated(513, 140, [&](int x, int y) { return (x % 64 == 63 && y % 3 != 1) || (x % 256 == 0 && y % 5 == 2) ? B : R; }),
         {0, 0}, 0},
        {"a snake along rows through many bands", snake(1001, 1203, true), {0, 0}, 0},
        {"a snake along columns, crossing every band back and forth", snake(1203, 1001, false), {1202, 1000}, 0},
        {"a speckled image, most of it one region full of holes", speckled(1501, 901, 3), {750, 450}, 2},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.image.format(), QImage::Format_ARGB32_Premultiplied) << c.name;
        expectSameRegion(similarRegion(c.image, c.seed, c.match), referenceRegion(c.image, c.seed, c.match),
                         c.image.width(), c.image.height(), c.name);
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

TEST(RegionFlood, PaintChangesAnythingAgreesWithPaintingTheRegion)
{
    // Whether a fill changes a pixel, against the fill itself. Half-transparent red over opaque
    // red gives opaque red again: 128 + 255 × 127 / 255 = 255 in red and alpha.
    const uint32_t halfRed = qRgba(128, 0, 0, 128);
    const QRgb R = kColours.at('R');
    struct Case {
        std::string name;
        QImage image;
        QPoint seed;
        double match;
        uint32_t colour;
        bool changes;
    };
    const auto largeRed = [&](bool withNearPixel) {
        // Bands of rows on several threads; the one pixel that changes is in the last row.
        QImage image = RasterTestImages::filled(1100, 1000, R);
        if (withNearPixel)
            reinterpret_cast<uint32_t*>(image.scanLine(999))[1099] = kColours.at('r');
        return image;
    };
    const std::vector<Case> cases = {
        {"an opaque colour over pixels of that colour", fromRows({"RRB", "RBB"}, kColours), {0, 0}, 0, R, false},
        {"an opaque colour over a region of it beside other pixels", fromRows({"RRB", "BRR"}, kColours), {0, 0}, 0, R,
         false},
        {"an opaque colour over a region holding a near colour", fromRows({"RRB", "BrR"}, kColours), {0, 0}, 1, R, true},
        {"another opaque colour", fromRows({"RRB", "BRR"}, kColours), {0, 0}, 0, kColours.at('B'), true},
        {"half-transparent red over opaque red", fromRows({"RRB", "BRR"}, kColours), {0, 0}, 0, halfRed, false},
        {"half-transparent red over opaque blue", fromRows({"RRB", "BRR"}, kColours), {2, 0}, 0, halfRed, true},
        {"half-transparent red over transparent pixels", fromRows({"..R"}, kColours), {0, 0}, 0, halfRed, true},
        {"a transparent colour", fromRows({"RRB", "BRR"}, kColours), {0, 0}, 0, 0, false},
        {"a large region of the colour", largeRed(false), {0, 0}, 1, R, false},
        {"a large region of the colour but its last pixel", largeRed(true), {0, 0}, 1, R, true},
    };
    for (const Case& c : cases) {
        const PixelRegion region = similarRegion(c.image, c.seed, c.match);
        QImage painted = c.image.copy();
        paintRegion(painted, region, c.colour);
        EXPECT_EQ(painted != c.image, c.changes) << c.name;
        EXPECT_EQ(paintChangesAnything(c.image, region, c.colour), c.changes) << c.name;
    }
}

TEST(RegionFlood, PaintThroughRowsAsksForEachRowOfTheBoundsOnceOnTheCallingThread)
{
    // A caller hands over only the rows it has: those of the region's bounds, asked for on its
    // own thread, though a large region is painted on several.
    const uint32_t halfRed = qRgba(128, 0, 0, 128);
    for (const QSize size : {QSize(9, 7), QSize(1200, 900)}) {
        QImage image = RasterTestImages::filled(size.width(), size.height(), kColours.at('B'));
        const QRect square(2, 2, size.width() - 5, size.height() - 4);
        for (int y = square.top(); y <= square.bottom(); ++y)
            for (int x = square.left(); x <= square.right(); ++x)
                reinterpret_cast<uint32_t*>(image.scanLine(y))[x] = kColours.at('R');
        const PixelRegion region = similarRegion(image, square.center(), 0);
        ASSERT_EQ(region.bounds(), square);

        QImage expected = image.copy();
        paintRegion(expected, region, halfRed);
        QImage painted = image.copy();
        uchar* const bits = painted.bits();
        std::vector<int> asked;
        bool otherThread = false;
        const std::thread::id caller = std::this_thread::get_id();
        EXPECT_TRUE(paintRegion(region, halfRed, [&](int y) {
            asked.push_back(y);
            otherThread = otherThread || std::this_thread::get_id() != caller;
            return reinterpret_cast<uint32_t*>(bits + qsizetype(y) * painted.bytesPerLine());
        }));
        std::vector<int> bandRows(size_t(square.height()));
        std::iota(bandRows.begin(), bandRows.end(), square.top());
        EXPECT_EQ(asked, bandRows);
        EXPECT_FALSE(otherThread);
        EXPECT_EQ(painted, expected);

        // A row that cannot be had: nothing is painted.
        QImage untouched = image.copy();
        uchar* const untouchedBits = untouched.bits();
        EXPECT_FALSE(paintRegion(region, halfRed, [&](int y) {
            return y == square.bottom() ? nullptr
                                        : reinterpret_cast<uint32_t*>(untouchedBits + qsizetype(y) * untouched.bytesPerLine());
        }));
        EXPECT_EQ(untouched, image);

        // A transparent colour asks for nothing.
        EXPECT_TRUE(paintRegion(region, 0, [&](int) -> uint32_t* {
            ADD_FAILURE() << "a row was asked for";
            return nullptr;
        }));
    }
}
