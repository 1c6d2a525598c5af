/*
 * Pins down how LayerRasterService::drawText places, wraps, clips, blends and decorates text,
 * which font it ends up with, and that it can run on several threads at once. In most tests a
 * TextCase goes through textImage onto a fresh layer, and inkOf reduces the picture to the edges
 * and weight of its ink. Those edges are compared with tolerances, since glyph shapes depend on
 * the installed fonts. Where whole images must be equal, both were rendered in the same run. The
 * tests keep no state between them.
 */
#include "raster/LayerRasterService.h"

#include "models/pixels/PixelCache.h"
#include "raster/RasterTestSupport.h"

#include <QFontInfo>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace RasterTest;
namespace LRS = LayerRasterService;

namespace {

// The inked area of an image: pixels whose alpha differs from the background's.
struct Ink {
    // The edges start inverted so that the first inked pixel replaces all four. Without ink, right
    // stays -1, which any() tests, and left and top stay INT_MAX, so check any() before trusting
    // an edge.
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    // A sum of alpha, not a pixel count: an antialiased pixel at alpha 128 weighs about half an
    // opaque one, which makes the sum a measure of stroke weight.
    long long total = 0;
    bool any() const { return right >= 0; }
};

// The default test counts even the faintest antialiased pixel, so an edge may lie a pixel outside
// the solid glyph. On an opaque background it would count every pixel; pass another test there.
Ink inkOf(const QImage& image, const std::function<bool(Rgba)>& inked = [](Rgba p) { return p.a > 0; })
{
    Ink ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const Rgba p = at(image, x, y);
            if (!inked(p))
                continue;
            ink.left = std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
            ink.top = std::min(ink.top, y);
            ink.bottom = std::max(ink.bottom, y);
            ink.total += p.a;
        }
    return ink;
}

// The defaults put the box at x 10 to 210 and y 10 to 60, inside the 240 by 120 canvas of
// textImage, so a test sets only what it is about.
struct TextCase {
    QString text = "Hello";
    CanvasPoint at{10, 10};
    QSizeF box{200, 50};
    CanvasTextAlignment alignment = CanvasTextAlignment::left;
    ColorValue color{0, 0, 0, 1};
    QString family = LRS::detail::defaultSansSerifFamily();
    bool bold = false, italic = false, underline = false, strike = false;
    double size = 20;
};

// Each call has its own cache and layer, so no earlier render can influence the result. The text
// must be drawable, because a false from drawText is recorded as a failure here.
QImage textImage(const TextCase& c, std::optional<QImage> start = std::nullopt, int width = 240, int height = 120)
{
    PixelCache cache;
    PaintLayer l = layer(start);
    EXPECT_TRUE(LRS::drawText(cache, c.text, l, width, height, c.at, c.color, c.family, c.bold, c.italic, c.underline,
                              c.strike, c.alignment, c.box, c.size));
    return pixels(l);
}

}

TEST(RasterText, StartsAtTheBoxTopLeftCorner)
{
    TextCase c;
    c.text = "H";
    const Ink ink = inkOf(textImage(c));
    // Without this check an empty picture would pass the upper bound on bottom, which would be -1.
    ASSERT_TRUE(ink.any());
    EXPECT_GE(ink.left, 10);
    EXPECT_LE(ink.left, 14);
    EXPECT_GE(ink.top, 10);
    // Centred in the 50 pixel box, a capital about 14 tall would start near row 28 and fail this
    // bound.
    EXPECT_LE(ink.top, 18); // below the line's ascent, not centred in the box
    EXPECT_LE(ink.bottom, 10 + 20);
}

TEST(RasterText, EachLineIsAlignedWithinTheBoxWidth)
{
    TextCase c;
    c.text = "Wide";
    c.at = {20, 10};
    c.box = {200, 40}; // box spans x 20 ... 220, centre 120
    c.alignment = CanvasTextAlignment::left;
    const Ink left = inkOf(textImage(c));
    c.alignment = CanvasTextAlignment::center;
    const Ink centre = inkOf(textImage(c));
    c.alignment = CanvasTextAlignment::right;
    const Ink right = inkOf(textImage(c));

    EXPECT_NEAR(left.left, 20, 3);
    EXPECT_NEAR((centre.left + centre.right) / 2.0, 120, 3);
    // The right edge at 220 is exclusive, so the last column inside the box is 219.
    EXPECT_NEAR(right.right, 219, 4);
    // The same glyphs, only shifted.
    EXPECT_NEAR(right.right - right.left, left.right - left.left, 1);
    EXPECT_NEAR(centre.right - centre.left, left.right - left.left, 1);
}

TEST(RasterText, WrapsAtTheBoxWidthAndIsClippedToTheBox)
{
    TextCase c;
    c.text = "one two three four five six seven eight nine ten";
    c.at = {30, 20};
    c.box = {80, 50};
    const Ink ink = inkOf(textImage(c));
    ASSERT_TRUE(ink.any());
    EXPECT_GE(ink.left, 30);
    // The last column inside the box is 30 + 80 - 1 = 109, and the last row 20 + 50 - 1 = 69.
    EXPECT_LE(ink.right, 109);
    EXPECT_GE(ink.top, 20);
    EXPECT_LE(ink.bottom, 69);
    EXPECT_GT(ink.bottom, 20 + 30); // wrapped onto further lines, down to the box's bottom edge

    // A word longer than the box breaks inside the word and still stays within the sides.
    c.text = "WWWWWWWWWWWWWWWWWWWW";
    const Ink long_ = inkOf(textImage(c));
    EXPECT_LE(long_.right, 109);
    EXPECT_GT(long_.bottom, 20 + 25);

    // Line breaks in the text start new lines.
    c.text = "A\nB";
    c.box = {80, 200};
    // The box now reaches down to row 220, so the canvas has to be taller than the default 120.
    const Ink twoLines = inkOf(textImage(c, std::nullopt, 240, 300));
    // One capital at size 20 is only about 15 rows tall, so a spread above 25 needs a second line.
    EXPECT_GT(twoLines.bottom - twoLines.top, 25);
}

TEST(RasterText, BoxWithoutHeightShowsNothingAndEmptyTextChangesNothing)
{
    PixelCache cache;
    PaintLayer l = layer(filled(50, 50, Qt::white));
    const PaintLayer before = l;
    // Either cause alone is enough for drawText to return false: a box of height 0 with real text,
    // or no text with a real box.
    for (const auto& [text, box] : {std::pair{QString("Hi"), QSizeF(100, 0)}, {QString(), QSizeF(100, 40)}})
        EXPECT_FALSE(LRS::drawText(cache, text, l, 50, 50, {0, 0}, {0, 0, 0, 1}, "x", false, false, false, false,
                                   CanvasTextAlignment::left, box, 20));
    EXPECT_EQ(l, before);

    // A layer whose pixels cannot be read must be kept as it is, not replaced by one that holds
    // only the new text.
    PaintLayer broken = undecodableLayer();
    const PaintLayer brokenBefore = broken;
    EXPECT_FALSE(LRS::drawText(cache, "Hi", broken, 50, 50, {0, 0}, {0, 0, 0, 1}, "x", false, false, false, false,
                               CanvasTextAlignment::left, {50, 50}, 20));
    EXPECT_EQ(broken, brokenBefore);
}

TEST(RasterText, HalfTransparentColourBlendsOverTheLayer)
{
    TextCase c;
    c.text = "IIII";
    // Large letters have stems wide enough to cover some pixels completely. Only those reach the
    // full blend of 255 × (1 - 0.5), about 128; thin antialiased strokes would stay lighter.
    c.size = 40;
    c.color = {0, 0, 0, 0.5};
    const QImage image = textImage(c, filled(240, 120, Qt::white));
    int darkest = 255;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const Rgba p = at(image, x, y);
            ASSERT_EQ(p.a, 255);
            darkest = std::min(darkest, p.r);
        }
    EXPECT_NEAR(darkest, 128, 2); // black at half alpha over white, never darker
    // The box starts at 10, 10, so this pixel lies outside it and must keep its exact white.
    EXPECT_PIXEL_NEAR(image, 5, 5, white, 0);
}

TEST(RasterText, UnderlineAndStrikethroughCrossTheGapsBetweenWords)
{
    TextCase c;
    c.text = "n      n";
    c.size = 30;
    const Ink plain = inkOf(textImage(c));
    // The middle of the ink falls among the spaces. The plain text is checked to have no ink in
    // this column, so whatever appears there later belongs to a line and not to a letter.
    const int gapColumn = (plain.left + plain.right) / 2;
    auto columnInk = [&](const QImage& image) {
        std::vector<int> rows;
        for (int y = 0; y < image.height(); ++y)
            if (at(image, gapColumn, y).a > 128)
                rows.push_back(y);
        return rows;
    };
    EXPECT_TRUE(columnInk(textImage(c)).empty());

    c.underline = true;
    const std::vector<int> underline = columnInk(textImage(c));
    c.underline = false;
    c.strike = true;
    const std::vector<int> strike = columnInk(textImage(c));
    ASSERT_FALSE(underline.empty());
    ASSERT_FALSE(strike.empty());
    // The letter n has no descender, so the bottom of the plain ink stands for the baseline.
    EXPECT_GE(underline.front(), plain.bottom - 1); // at or below the baseline
    EXPECT_LT(strike.back(), plain.bottom - 3);     // across the letters' middle
    EXPECT_GT(strike.front(), plain.top);

    c.underline = true; // both at once, both in the text colour
    c.color = {0, 0, 1, 1};
    const QImage both = textImage(c);
    EXPECT_PIXEL_NEAR(both, gapColumn, underline.front(), blue, 60);
    EXPECT_PIXEL_NEAR(both, gapColumn, strike.front(), blue, 60);
}

TEST(RasterText, UnknownFamilyFallsBackToSansSerifAndBoldIsHeavier)
{
    TextCase c;
    const QImage sans = textImage(c);
    c.family = "No Such Family 7Q";
    EXPECT_EQ(textImage(c), sans);
    // QFontInfo tells which font was really matched, whereas QFont::family() would just repeat the
    // requested name.
    EXPECT_EQ(QFontInfo(LRS::detail::textFont(c.family, false, false, 20, 96)).family(),
              LRS::detail::defaultSansSerifFamily());

    c.bold = true;
    const long long bold = inkOf(textImage(c)).total;
    // The unknown family is still set, so this also shows that the fallback honours bold: at least
    // a tenth more ink than the regular face.
    EXPECT_GT(bold, inkOf(sans).total * 11 / 10);
    c.bold = false;
    c.italic = true;
    EXPECT_NE(textImage(c), sans);
}

TEST(RasterText, FontSizeIsInCanvasPixelsFractionsIncluded)
{
    for (double size : {20.0, 40.0, 20.5}) {
        const QFont font = LRS::detail::textFont("x", false, false, size, 96);
        // QFontInfo reports whole pixels, so 20.5 may come back as 20 or 21, each half a pixel
        // away.
        EXPECT_NEAR(QFontInfo(font).pixelSize(), size, 0.51) << size;
    }
    // A capital is about three quarters of the font size tall, whatever the device's DPI.
    TextCase c;
    c.text = "H";
    c.size = 40;
    const Ink ink = inkOf(textImage(c));
    // Both edge rows are inked, hence the + 1. Were 40 taken as points at 96 DPI, the font would
    // be about 53 pixels and the capital about 39 tall, well outside 25 to 33.
    EXPECT_NEAR(ink.bottom - ink.top + 1, 29, 4);
}

// Nothing in the text engine belongs to one thread: renders from several threads at once, each
// looking up names the engine has not met yet, come out as they do one at a time.
TEST(RasterText, RendersFromSeveralThreadsAtOnceAsFromOne)
{
    // All threads draw through this one cache, so its concurrent use is tested along with the
    // fonts.
    PixelCache cache;
    constexpr int threadCount = 8;
    constexpr int rendersPerThread = 64;
    TextCase c;
    c.text = "Ag";
    c.box = QSizeF(60, 30);
    c.at = CanvasPoint{2, 2};
    const QImage fallback = textImage(c, std::nullopt, 64, 34);
    // Full face names are looked up among the installed faces; unknown names fall back.
    auto nameFor = [](int thread, int i) {
        // Every third render asks for the same bold face on all threads, so they compete for one
        // name. The other names are unique to thread and index, such as "No Such Family 2-4", so
        // each is a first lookup.
        return i % 3 == 0 ? QStringLiteral("%1 Bold").arg(LRS::detail::defaultSansSerifFamily())
                          : QStringLiteral("No Such Family %1-%2").arg(thread).arg(i);
    };
    // Sized before any thread starts and never resized afterwards. Each thread appends only to its
    // own inner vector, so no lock is needed.
    std::vector<std::vector<QImage>> rendered(threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        // The index t is captured by value because the loop goes on changing it while the thread
        // runs.
        threads.emplace_back([&, t] {
            for (int i = 0; i < rendersPerThread; ++i) {
                TextCase named = c;
                named.family = nameFor(t, i);
                PaintLayer l = layer(std::nullopt);
                LRS::drawText(cache, named.text, l, 64, 34, named.at, named.color, named.family, false, false, false, false,
                              named.alignment, named.box, named.size);
                rendered[size_t(t)].push_back(pixels(l));
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // The bold reference is rendered only after the joins, so that this test does not look the
    // bold name up before the threads do.
    TextCase bold = c;
    bold.family = nameFor(0, 0);
    const QImage boldFace = textImage(bold, std::nullopt, 64, 34);
    // If the bold name also fell back, both references would be the same picture and the
    // comparisons below could not tell a found face from a missed one.
    EXPECT_NE(boldFace, fallback);
    for (int t = 0; t < threadCount; ++t) {
        ASSERT_EQ(rendered[size_t(t)].size(), size_t(rendersPerThread));
        for (int i = 0; i < rendersPerThread; ++i)
            EXPECT_EQ(rendered[size_t(t)][size_t(i)], i % 3 == 0 ? boldFace : fallback) << t << " " << i;
    }
}
