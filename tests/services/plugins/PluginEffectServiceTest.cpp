/*
 * Runs the plugin effects over paint layers and checks what they may change: the bitmap is
 * replaced by one of the canvas's size, the other fields stay, and a refused call leaves the layer
 * as it was. The parameterized suite takes its cases from the enumeration, so an effect added
 * there is tested without an edit here; two plain tests pin the stretch and the opacity rule with
 * one chosen effect each. PluginEffectService::apply edits the layer in place, so tests keep a
 * copy or the source image to compare with.
 */
#include "services/plugins/PluginEffectService.h"

#include "models/pixels/PixelCache.h"
#include "raster/RasterTestSupport.h"

#include <gtest/gtest.h>

#include <random>

using namespace RasterTest;

namespace {

// Gradients with noise and a band of translucent pixels: something like a photo on a layer.
QImage photoLike(int width, int height, unsigned seed = 7)
{
    // The fixed seed gives the same picture on each run of a build, so a failing pixel can be
    // found again.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> noise(-20, 20);
    return generated(width, height, [&](int x, int y) {
        // In the top quarter alpha climbs from left to right: at width 40, x = 0 gives 40 and x =
        // 39 gives 40 + 200 * 39 / 39 = 240. The max keeps a one pixel wide image from dividing by
        // zero.
        const int alpha = y < height / 4 ? 40 + 200 * x / std::max(1, width - 1) : 255;
        return QColor(std::clamp(255 * x / std::max(1, width - 1) + noise(random), 0, 255),
                      std::clamp(255 * y / std::max(1, height - 1) + noise(random), 0, 255),
                      std::clamp(128 + noise(random) * 3, 0, 255), alpha);
    });
}

const std::vector<SablecrestPluginEffect>& allEffects()
{
    return enumAllCases<SablecrestPluginEffect>();
}

// GoogleTest accepts only letters, digits and underscores here and needs unique names, so each raw
// value has to fit that.
std::string effectName(const testing::TestParamInfo<SablecrestPluginEffect>& info)
{
    return rawValue(info.param).toStdString();
}

class EveryEffect : public testing::TestWithParam<SablecrestPluginEffect> {
protected:
    // GoogleTest builds a new fixture for each case, so no effect meets pixels cached by another.
    PixelCache cache;
};

}

TEST_P(EveryEffect, KeepsCanvasSizeAndTheLayersOtherFields)
{
    PaintLayer layer = RasterTest::layer(photoLike(48, 32), 0.5);
    // A hidden, locked layer is still filtered; refusing such layers is not this service's task.
    layer.isVisible = false;
    layer.isLocked = true;
    const PaintLayer before = layer;

    ASSERT_TRUE(PluginEffectService::apply(cache, GetParam(), layer, 48, 32));

    EXPECT_EQ(pixels(layer).size(), QSize(48, 32));
    EXPECT_NE(layer.bitmapPNGData, before.bitmapPNGData);
    // With the old bytes put back into a copy, one comparison of whole layers covers the remaining
    // fields.
    PaintLayer withOldPixels = layer;
    withOldPixels.bitmapPNGData = before.bitmapPNGData;
    EXPECT_EQ(withOldPixels, before);
}

TEST_P(EveryEffect, KeepsAlphaOfEveryPixelExceptWhereBloomGlows)
{
    const QImage input = photoLike(40, 40);
    PaintLayer layer = RasterTest::layer(input);
    ASSERT_TRUE(PluginEffectService::apply(cache, GetParam(), layer, 40, 40));
    const QImage output = pixels(layer);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            const int before = at(input, x, y).a;
            const int after = at(output, x, y).a;
            if (GetParam() == SablecrestPluginEffect::bloom)
                ASSERT_GE(after, before) << x << "," << y; // a glow may only add coverage
            else
                ASSERT_EQ(after, before) << x << "," << y;
        }
    }
}

TEST_P(EveryEffect, AnEmptyLayerBecomesATransparentCanvas)
{
    PaintLayer layer = RasterTest::layer(std::nullopt);
    // Having no bitmap is not a failure: the layer gains one of 12 by 9, and even bloom has
    // nothing to spread.
    ASSERT_TRUE(PluginEffectService::apply(cache, GetParam(), layer, 12, 9));
    const QImage output = pixels(layer);
    ASSERT_EQ(output.size(), QSize(12, 9));
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 12; ++x)
            ASSERT_EQ(at(output, x, y), transparent);
}

TEST_P(EveryEffect, AFractionalCanvasRoundsToWholePixelsOfAtLeastOne)
{
    PaintLayer layer = RasterTest::layer(filled(3, 3, Qt::white));
    // 0.4 rounds to 0 and is raised to 1, while 10 stays.
    ASSERT_TRUE(PluginEffectService::apply(cache, GetParam(), layer, 0.4, 10));
    EXPECT_EQ(pixels(layer).size(), QSize(1, 10));
}

TEST_P(EveryEffect, FailureLeavesTheLayersBytesAsTheyWere)
{
    PaintLayer undecodable = undecodableLayer();
    const PaintLayer before = undecodable;
    EXPECT_FALSE(PluginEffectService::apply(cache, GetParam(), undecodable, 20, 20));
    EXPECT_EQ(undecodable, before);
    // Stricter than equality: the layer must hold the very same buffer, not an equal copy.
    EXPECT_TRUE(undecodable.bitmapPNGData->sharesBufferWith(*before.bitmapPNGData));

    // A canvas past the size cap is refused before anything is allocated.
    PaintLayer good = RasterTest::layer(filled(4, 4, Qt::red));
    const PaintLayer goodBefore = good;
    EXPECT_FALSE(PluginEffectService::apply(cache, GetParam(), good, 1e6, 1e6));
    // NaN compares false with any number, so a plain "too large" test would let it through.
    EXPECT_FALSE(PluginEffectService::apply(cache, GetParam(), good, std::nan(""), 10));
    EXPECT_EQ(good, goodBefore);
}

INSTANTIATE_TEST_SUITE_P(PluginEffectService, EveryEffect, testing::ValuesIn(allEffects()), effectName);

TEST(PluginEffectService, ASmallerLayerIsStretchedToTheCanvasWithoutSmoothing)
{
    PixelCache cache;
    // 2 × 2 pure colours onto a 6 × 4 canvas: each becomes a hard-edged 3 × 2 block.
    // Posterize leaves pure colours alone, so the blocks show the stretch itself.
    QImage quad(2, 2, QImage::Format_ARGB32_Premultiplied);
    quad.setPixelColor(0, 0, Qt::red);
    quad.setPixelColor(1, 0, Qt::green);
    quad.setPixelColor(0, 1, Qt::blue);
    quad.setPixelColor(1, 1, Qt::white);
    PaintLayer layer = RasterTest::layer(quad);

    ASSERT_TRUE(PluginEffectService::apply(cache, SablecrestPluginEffect::posterize, layer, 6, 4));

    const QImage output = pixels(layer);
    ASSERT_EQ(output.size(), QSize(6, 4));
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) {
            // Each source pixel covers 6 / 2 = 3 columns and 4 / 2 = 2 rows, so (4, 1) is green.
            // Smoothing would mix colours along x = 2 and 3.
            const Rgba expected = y < 2 ? (x < 3 ? red : green) : (x < 3 ? blue : white);
            EXPECT_EQ(at(output, x, y), expected) << x << "," << y;
        }
    }
}

TEST(PluginEffectService, FiltersTheFullStrengthPixelsOfATranslucentLayer)
{
    PixelCache cache;
    // Opacity is the layer's business, not part of its pixels: an opaque red layer at
    // opacity 0.3 comes back opaque grey, with its opacity untouched.
    PaintLayer layer = RasterTest::layer(filled(5, 5, Qt::red), 0.3);
    ASSERT_TRUE(PluginEffectService::apply(cache, SablecrestPluginEffect::monochrome, layer, 5, 5));
    const Rgba p = at(pixels(layer), 2, 2);
    // Opacity worked into the pixels would give an alpha of about 0.3 * 255, or 77.
    EXPECT_EQ(p.a, 255);
    EXPECT_EQ(p.r, p.g);
    EXPECT_EQ(p.g, p.b);
    EXPECT_DOUBLE_EQ(layer.opacity, 0.3);
}
