#include "services/plugins/EffectBlur.h"
#include "support/ParallelStrips.h"
#include "services/plugins/PluginEffectFilters.h"

#include "common/ImageOpenings.h"
#include "raster/RasterTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <set>

using namespace RasterTest;

namespace {

QImage randomOpaque(int width, int height, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> channel(0, 255);
    return generated(width, height, [&](int, int) { return QColor(channel(random), channel(random), channel(random)); });
}

QImage randomTranslucent(int width, int height, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> channel(0, 255);
    return generated(width, height,
                     [&](int, int) { return QColor(channel(random), channel(random), channel(random), channel(random)); });
}

// Unpremultiplied colour of a pixel as 0...1 values.
struct Straight {
    double r, g, b;
};
Straight straight(const QImage& image, int x, int y)
{
    const QColor c = image.pixelColor(x, y);
    return {c.redF(), c.greenF(), c.blueF()};
}

double saturation(const Straight& s)
{
    return std::max({s.r, s.g, s.b}) - std::min({s.r, s.g, s.b});
}

}

TEST(PluginEffectFilters, PosterizeGivesAtMostSixEvenlySpacedLevelsPerChannel)
{
    const QImage input = randomOpaque(64, 64, 1);
    const QImage image = PluginEffectFilters::colorPosterizeFilter(input);
    const std::set<int> allowed{0, 51, 102, 153, 204, 255};
    std::set<int> seen[3];
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const Rgba in = at(input, x, y), out = at(image, x, y);
            seen[0].insert(out.r);
            seen[1].insert(out.g);
            seen[2].insert(out.b);
            // Each channel moves to its nearest level: never by more than half a step.
            ASSERT_LE(std::abs(out.r - in.r), 26);
            ASSERT_LE(std::abs(out.g - in.g), 26);
            ASSERT_LE(std::abs(out.b - in.b), 26);
        }
    }
    for (const std::set<int>& levels : seen) {
        EXPECT_EQ(levels, allowed); // 4096 random pixels reach every level
    }
}

TEST(PluginEffectFilters, MonochromeMakesEveryPixelGreyAndKeepsTheOrderOfBrightness)
{
    const QImage image = PluginEffectFilters::photoEffectNoirFilter(randomTranslucent(32, 32, 2));
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const Rgba p = at(image, x, y);
            ASSERT_EQ(p.r, p.g);
            ASSERT_EQ(p.g, p.b);
        }
    }

    const QImage ramp
        = PluginEffectFilters::photoEffectNoirFilter(generated(256, 1, [](int x, int) { return QColor(x, x, x); }));
    EXPECT_EQ(at(ramp, 0, 0).r, 0);
    EXPECT_EQ(at(ramp, 255, 0).r, 255);
    for (int x = 1; x < 256; ++x)
        ASSERT_LE(at(ramp, x - 1, 0).r, at(ramp, x, 0).r) << x;
    // More contrast than a plain conversion: dark greys darker, light greys lighter.
    EXPECT_LT(at(ramp, 64, 0).r, 64);
    EXPECT_GT(at(ramp, 192, 0).r, 192);
}

TEST(PluginEffectFilters, ColorLiftRaisesMutedColoursMostAndLeavesGreysAndPureColours)
{
    const QColor muted(150, 120, 110), vivid(40, 220, 60), grey(128, 128, 128), pure(255, 0, 0);
    QImage input(4, 1, QImage::Format_ARGB32_Premultiplied);
    input.setPixelColor(0, 0, muted);
    input.setPixelColor(1, 0, vivid);
    input.setPixelColor(2, 0, grey);
    input.setPixelColor(3, 0, pure);
    const QImage image = PluginEffectFilters::vibranceFilter(input);

    const double mutedGain = saturation(straight(image, 0, 0)) / saturation(straight(input, 0, 0));
    const double vividGain = saturation(straight(image, 1, 0)) / saturation(straight(input, 1, 0));
    EXPECT_GT(mutedGain, 1.2);
    EXPECT_LT(vividGain, mutedGain);
    EXPECT_EQ(at(image, 2, 0), at(input, 2, 0));
    EXPECT_EQ(at(image, 3, 0), at(input, 3, 0));
    // The hue stays: the channels keep their order.
    const Straight lifted = straight(image, 0, 0);
    EXPECT_GT(lifted.r, lifted.g);
    EXPECT_GT(lifted.g, lifted.b);
}

TEST(PluginEffectFilters, EffectsTreatEveryPixelOfAUniformRowAlike)
{
    // Each row repeats one random colour, translucent ones included, across an odd width. Every
    // pixel of a row then has the same colour and the same neighbourhood, so the result may not
    // depend on where in the row it sits (four-pixel steps and the leftover pixels at a row's
    // end must agree).
    std::mt19937 random(3);
    std::uniform_int_distribution<int> channel(0, 255);
    const int width = 7, height = 400;
    std::vector<QColor> colours;
    for (int y = 0; y < height; ++y)
        colours.emplace_back(channel(random), channel(random), channel(random), y % 3 == 0 ? channel(random) : 255);
    const QImage input = generated(width, height, [&](int, int y) { return colours[size_t(y)]; });
    for (auto filter : {&PluginEffectFilters::vibranceFilter, &PluginEffectFilters::photoEffectNoirFilter,
                        &PluginEffectFilters::colorPosterizeFilter, &PluginEffectFilters::sharpenLuminanceFilter,
                        &PluginEffectFilters::bloomFilter}) {
        const QImage output = filter(input);
        for (int y = 0; y < height; ++y)
            for (int x = 1; x < width; ++x)
                ASSERT_EQ(at(output, x, y), at(output, 0, y)) << "row " << y << ", column " << x;
    }
}

TEST(PluginEffectFilters, FlatImagesStayExactlyFlatUnderSharpenAndBloom)
{
    const QColor colours[] = {QColor(0, 0, 0), QColor(255, 255, 255), QColor(37, 142, 201), QColor(200, 60, 90, 120)};
    for (const QColor& colour : colours) {
        for (auto filter : {&PluginEffectFilters::sharpenLuminanceFilter, &PluginEffectFilters::bloomFilter}) {
            const QImage input = filled(57, 31, colour);
            EXPECT_EQ(filter(input), input) << colour.name(QColor::HexArgb).toStdString();
        }
    }
}

TEST(PluginEffectFilters, SharpenSteepensAnEdgeAndLeavesDistantPixels)
{
    // Left half dark grey, right half light grey.
    const QImage image = PluginEffectFilters::sharpenLuminanceFilter(
        generated(40, 8, [](int x, int) { return x < 20 ? QColor(80, 80, 80) : QColor(170, 170, 170); }));
    EXPECT_LT(at(image, 19, 4).r, 80);  // the dark side darkens at the edge
    EXPECT_GT(at(image, 20, 4).r, 170); // the light side brightens
    EXPECT_EQ(at(image, 2, 4).r, 80);   // far from the edge nothing changes
    EXPECT_EQ(at(image, 37, 4).r, 170);
}

TEST(PluginEffectFilters, BloomGlowsAroundBrightDetailOnly)
{
    QImage input = filled(101, 101, Qt::black);
    for (int y = 43; y <= 57; ++y)
        for (int x = 43; x <= 57; ++x)
            input.setPixelColor(x, y, Qt::white);
    const QImage image = PluginEffectFilters::bloomFilter(input);
    EXPECT_EQ(at(image, 50, 50), white);     // the highlight itself stays
    EXPECT_GT(at(image, 60, 50).r, 20);      // its surroundings glow
    EXPECT_GT(at(image, 60, 50).r, at(image, 66, 50).r); // fading with distance
    EXPECT_EQ(at(image, 5, 5), black);       // far away nothing changes
}

TEST(PluginEffectFilters, BloomSpreadsOnlyInsideTheImageAtItsEdge)
{
    // A highlight touching the border must not darken or shrink anything: same size, the
    // border pixels keep their values, and the glow goes inwards.
    const QImage image = PluginEffectFilters::bloomFilter(
        generated(30, 30, [](int x, int) { return x < 3 ? QColor(Qt::white) : QColor(Qt::black); }));
    EXPECT_EQ(image.size(), QSize(30, 30));
    EXPECT_EQ(at(image, 0, 0), white);
    EXPECT_GT(at(image, 5, 15).r, 0);
}

TEST(PluginEffectFilters, ComicInkInksShadowsAndEdgesAndKeepsLightFlatAreas)
{
    // A dark square on white, with a wide white margin.
    const QImage image = PluginEffectFilters::comicEffectFilter(generated(60, 60, [](int x, int y) {
        return (x >= 20 && x < 40 && y >= 20 && y < 40) ? QColor(20, 20, 20) : QColor(Qt::white);
    }));
    EXPECT_EQ(at(image, 30, 30), black); // shadow becomes solid ink
    EXPECT_EQ(at(image, 5, 5), white);   // light flat paper stays paper
    // Just outside the square's edge, on the white side, the outline is inked.
    EXPECT_LT(at(image, 19, 30).r, 128);
}

// Every effect writes its result in parallel bands of rows. The bands reach the rows through one
// opening made before they start, never each on its own: that would race on the image's count
// of changes, and were the image shared, every band would write into a copy of its own. The
// rows of the per-pixel effects are each what the effect makes of that row alone.
TEST(PluginEffectFilters, BandsWriteTheResultThroughOneOpeningAndEachRowInPlace)
{
    struct Case {
        const char* name;
        QImage (*effect)(const QImage&);
        bool perPixel;
    };
    const Case cases[] = {
        {"bloom", PluginEffectFilters::bloomFilter, false},
        {"colour lift", PluginEffectFilters::vibranceFilter, true},
        {"comic ink", PluginEffectFilters::comicEffectFilter, false},
        {"monochrome", PluginEffectFilters::photoEffectNoirFilter, true},
        {"posterize", PluginEffectFilters::colorPosterizeFilter, true},
        {"sharpen", PluginEffectFilters::sharpenLuminanceFilter, false},
    };
    const QImage input = randomTranslucent(61, 400, 9); // 400 rows: bands for every thread
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage output = c.effect(input);
        ASSERT_EQ(output.size(), input.size());
        EXPECT_LE(writeOpenings(output), 1u);
        if (!c.perPixel)
            continue;
        for (int y = 0; y < input.height(); ++y)
            ASSERT_EQ(output.copy(0, y, 61, 1), c.effect(input.copy(0, y, 61, 1))) << "row " << y;
    }
}

TEST(EffectBlur, ABlurredPointSpreadsLikeAGaussianOfTheGivenSigma)
{
    // A bright square blurred: blurring adds σ² to the variance of its profile across each
    // axis. (A square rather than one pixel, so rounding to bytes does not swallow the tails.)
    const int size = 161;
    std::vector<std::uint8_t> bright(size_t(size * size), 0);
    for (int y = 70; y <= 90; ++y)
        for (int x = 70; x <= 90; ++x)
            bright[size_t(y * size + x)] = 255;
    const double sigma = 7.0;
    EffectBlur::gaussian(bright.data(), size, bright.data(), size, size, 1, sigma);
    // The 21 × 21 square alone has variance (21² - 1) / 12 per axis.
    double total = 0, mean = 0;
    for (int x = 0; x < size; ++x) {
        const double w = bright[size_t(80 * size + x)];
        total += w;
        mean += w * x;
    }
    mean /= total;
    double variance = 0;
    for (int x = 0; x < size; ++x)
        variance += bright[size_t(80 * size + x)] * (x - mean) * (x - mean);
    variance /= total;
    EXPECT_NEAR(mean, 80.0, 0.01);
    EXPECT_NEAR(variance, (21.0 * 21.0 - 1.0) / 12.0 + sigma * sigma, 3.0);
}

namespace {

// Three box passes across, then three down, each window clamped at the edges and its mean
// rounded: the plain definition, to hold the fast blur to.
std::vector<int> referenceBoxBlur(std::vector<int> values, int width, int height, int channels,
                                  const std::vector<int>& radii)
{
    auto pass = [&](bool across, int radius) {
        std::vector<int> out(values.size());
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < channels; ++c) {
                    double sum = 0;
                    for (int d = -radius; d <= radius; ++d) {
                        const int sx = across ? std::clamp(x + d, 0, width - 1) : x;
                        const int sy = across ? y : std::clamp(y + d, 0, height - 1);
                        sum += values[size_t((sy * width + sx) * channels + c)];
                    }
                    out[size_t((y * width + x) * channels + c)] = int(std::lround(sum / (2 * radius + 1)));
                }
        values = out;
    };
    for (int r : radii)
        pass(true, r);
    for (int r : radii)
        pass(false, r);
    return values;
}

}

TEST(EffectBlur, MatchesPlainBoxPassesOnAwkwardSizes)
{
    // σ 1 makes windows of 1, 1 and 3 pixels; σ 7 of 13, 13 and 15 (the widths three box
    // passes need for that spread). Widths and heights below the window, odd, and not
    // multiples of the sixteen-column fast path.
    struct Case {
        double sigma;
        std::vector<int> radii;
    };
    const Case cases[] = {{1.0, {0, 0, 1}}, {7.0, {6, 6, 7}}};
    std::mt19937 random(5);
    std::uniform_int_distribution<int> byte(0, 255);
    for (const Case& c : cases) {
        for (int channels : {1, 4}) {
            for (QSize size : {QSize(1, 1), QSize(2, 3), QSize(17, 5), QSize(37, 29)}) {
                const int count = size.width() * size.height() * channels;
                std::vector<std::uint8_t> data(static_cast<size_t>(count));
                std::vector<int> values(static_cast<size_t>(count));
                for (int i = 0; i < count; ++i)
                    values[size_t(i)] = data[size_t(i)] = std::uint8_t(byte(random));
                std::vector<std::uint8_t> blurred(static_cast<size_t>(count));
                EffectBlur::gaussian(data.data(), size.width() * channels, blurred.data(), size.width(), size.height(),
                                     channels, c.sigma);
                const std::vector<int> expected =
                    referenceBoxBlur(values, size.width(), size.height(), channels, c.radii);
                for (int i = 0; i < count; ++i)
                    ASSERT_NEAR(int(blurred[size_t(i)]), expected[size_t(i)], 1)
                        << "sigma " << c.sigma << ", " << channels << " channels, " << size.width() << " × "
                        << size.height() << ", byte " << i;
            }
        }
    }
}

TEST(ParallelStrips, BandsCoverEveryIndexOnceAndHandBackAFailure)
{
    for (int count : {0, 1, 7, 1000, 4099}) {
        std::vector<std::atomic<int>> hits(static_cast<size_t>(count));
        ParallelStrips::runBands(count, 3, [&](int begin, int end) {
            for (int i = begin; i < end; ++i)
                hits[size_t(i)]++;
        });
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(hits[size_t(i)].load(), 1) << count << ":" << i;
    }
    EXPECT_THROW(ParallelStrips::runBands(1000, 1,
                                    [](int begin, int) {
                                        if (begin > 0)
                                            throw std::bad_alloc();
                                    }),
                 std::bad_alloc);
}
