#include "models/pixels/ImageReduction.h"
#include "models/pixels/PixelCache.h"

#include "models/png/PngCodec.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every pixel different from its neighbours, with partial alpha, so any block read wrongly or
// averaged twice shows.
QImage busyImage(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int a = 96 + (x * 13 + y * 7) % 160;
            row[x] = qPremultiply(qRgba((x * 37) % 256, (y * 53) % 256, (x * 11 + y * 29) % 256, a));
        }
    }
    return image;
}

// Level k straight from the definition: each pixel the rounded mean of the 2 × 2 block of the
// level above it (fewer at the edges), in premultiplied channels.
QImage halvedByDefinition(QImage image, int times)
{
    for (int t = 0; t < times; ++t) {
        const QSize size((image.width() + 1) / 2, (image.height() + 1) / 2);
        QImage next(size, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                int sums[4] = {0, 0, 0, 0};
                int count = 0;
                for (int dy = 0; dy < 2; ++dy) {
                    for (int dx = 0; dx < 2; ++dx) {
                        if (2 * x + dx >= image.width() || 2 * y + dy >= image.height())
                            continue;
                        const QRgb p = image.pixel(2 * x + dx, 2 * y + dy);
                        sums[0] += qAlpha(p);
                        sums[1] += qRed(p);
                        sums[2] += qGreen(p);
                        sums[3] += qBlue(p);
                        ++count;
                    }
                }
                const auto mean = [count](int sum) { return (sum + count / 2) / count; };
                next.setPixel(x, y, qRgba(mean(sums[1]), mean(sums[2]), mean(sums[3]), mean(sums[0])));
            }
        }
        image = next;
    }
    return image;
}

}

// A level is the chain of halvings, whatever the image's size (odd sides are cut blocks at the
// right and bottom); any rectangle of a level made from the image's pixels under it alone is
// that part of the whole level, at the edges too.
TEST(PixelCacheLevels, LevelsAndTheirPartsAreTheChainOfHalvings)
{
    struct Case {
        QSize size;
        int times;
        QRect part;
    };
    const Case cases[] = {
        {QSize(37, 23), 1, QRect(3, 4, 7, 5)},
        {QSize(37, 23), 2, QRect(0, 0, 10, 6)},   // the whole level
        {QSize(37, 23), 3, QRect(2, 1, 3, 2)},    // the last column and row: cut blocks
        {QSize(64, 33), 4, QRect(1, 0, 3, 3)},
        {QSize(101, 77), 2, QRect(24, 18, 10, 10)}, // reaching past the level: cut to it
        {QSize(5, 300), 5, QRect(0, 3, 1, 6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size.width()) + " x " + std::to_string(c.size.height()) + ", "
                     + std::to_string(c.times) + " times");
        const QImage image = busyImage(c.size.width(), c.size.height());
        const QImage expected = halvedByDefinition(image, c.times);
        const QImage level = ImageReduction::halved(image, c.times);
        ASSERT_EQ(level.size(), ImageReduction::levelSize(c.size, c.times));
        EXPECT_EQ(level, expected);
        const QRect cut = c.part & expected.rect();
        EXPECT_EQ(ImageReduction::halvedRegion(image, c.times, c.part), expected.copy(cut));
    }
}

// The level a view reads is the smallest at least as large as what it shows, in both directions.
TEST(PixelCacheLevels, TheLevelShownIsTheSmallestAtLeastAsLargeAsTheView)
{
    struct Case {
        QSize size;
        QSizeF shown;
        int level;
    };
    const Case cases[] = {
        {QSize(1500, 1000), QSizeF(1500, 1000), 0},
        {QSize(1500, 1000), QSizeF(1200, 800), 0},
        {QSize(1500, 1000), QSizeF(750, 500), 1},
        {QSize(1500, 1000), QSizeF(750.5, 500), 0},
        {QSize(1500, 1000), QSizeF(555, 370), 1},
        {QSize(1500, 1000), QSizeF(165, 110), 3},   // 188 × 125 is the smallest at least that
        {QSize(1501, 1001), QSizeF(751, 501), 1},   // 751 × 501
        {QSize(1000, 20), QSizeF(100, 2), 3},       // 125 × 3: one more halving is too narrow
        {QSize(3, 3), QSizeF(0.1, 0.1), 2},         // down to one pixel, no further
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.shown.width()) + " x " + std::to_string(c.shown.height()));
        EXPECT_EQ(ImageReduction::levelFor(c.size, c.shown), c.level);
    }
}

// An edit's levels, made from its basis's by reducing again only the rows it changed (each from
// the finer level before it), are the levels a cache that never saw the basis makes of the
// edited bytes: at the image's edges, where a level row's block straddles two strips of the
// encoding, and for rows changed far apart.
TEST(PixelCacheLevels, AnEditsLevelsFromItsChangedRowsEqualAFullReduction)
{
    struct Case {
        const char* name;
        std::vector<QRect> painted;
    };
    // 1501 × 1003: odd sides, so every level ends in cut blocks; 87 rows a strip.
    const Case cases[] = {
        {"first row", {QRect(10, 0, 500, 1)}},
        {"last row and column", {QRect(1500, 0, 1, 1003), QRect(0, 1002, 1501, 1)}},
        {"across a strip boundary", {QRect(200, 85, 300, 4)}},
        {"two bands far apart", {QRect(0, 100, 1501, 30), QRect(40, 800, 900, 70)}},
        {"one pixel", {QRect(777, 555, 1, 1)}},
    };
    const int levels[] = {1, 2, 4, 6}; // 6 is below the thumbnails' level
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PixelCache carried;
        const QImage before = busyImage(1501, 1003);
        const PngData original = *carried.encode(before);
        for (const int level : levels)
            ASSERT_TRUE(carried.reduced(original, level));
        ASSERT_TRUE(carried.thumbnail(original, QSize(60, 40)));

        QImage after = before.copy();
        {
            QPainter painter(&after);
            for (const QRect& r : c.painted)
                painter.fillRect(r, QColor(250, 10, 30, 200));
        }
        const PngData edited = *carried.encode(after, original);
        const qint64 decodes = carried.fullDecodeCount();
        for (const int level : levels)
            EXPECT_TRUE(carried.holdsReduced(edited, level)) << "level " << level << " was carried over";

        PixelCache whole;
        for (const int level : levels) {
            SCOPED_TRACE(level);
            const std::optional<QImage> fromRows = carried.reduced(edited, level);
            const std::optional<QImage> fromWhole = whole.reduced(edited, level);
            ASSERT_TRUE(fromRows && fromWhole);
            EXPECT_EQ(*fromRows, *fromWhole);
            EXPECT_EQ(*fromWhole, halvedByDefinition(*whole.decode(edited), level));
        }
        EXPECT_EQ(*carried.thumbnail(edited, QSize(60, 40)), *whole.thumbnail(edited, QSize(60, 40)));
        EXPECT_EQ(carried.fullDecodeCount(), decodes) << "nothing was decoded for the edit's levels";
    }
}

// A level is made from the finest one kept above it, not from a decode; the bytes of the
// levels kept are counted, and a level shown stays when the budget for the rest is spent.
TEST(PixelCacheLevels, LevelsComeFromFinerOnesAndThoseShownStayBeyondTheBudget)
{
    PixelCache cache(PixelCache::Limits{.decodedBytes = 0, .reducedBytes = 0});
    const PngData png = *PngCodec::encode(busyImage(800, 600));
    const PngData other = *PngCodec::encode(busyImage(600, 800));
    int viewer = 0;
    cache.show(&viewer, {}, {{png, 1}});
    ASSERT_TRUE(cache.reduced(png, 1));
    EXPECT_EQ(cache.fullDecodeCount(), 1);
    EXPECT_TRUE(cache.holdsReduced(png, 1));
    EXPECT_EQ(cache.reducedBytes(), qint64(400 * 300 * 4));
    // Another decode takes the place of png's, which nothing shows.
    ASSERT_TRUE(cache.decode(other));
    ASSERT_FALSE(cache.holdsDecoded(png));

    const std::optional<QImage> coarser = cache.reduced(png, 3);
    ASSERT_TRUE(coarser);
    EXPECT_EQ(cache.fullDecodeCount(), 2) << "level 3 made from level 1";
    EXPECT_EQ(*coarser, *PixelCache().reduced(png, 3));
    EXPECT_FALSE(cache.holdsReduced(png, 3)) << "not shown, and no budget for it";

    ASSERT_TRUE(cache.reduced(other, 2));
    EXPECT_TRUE(cache.holdsReduced(png, 1)) << "shown";
    EXPECT_FALSE(cache.holdsReduced(other, 2));
    cache.forget(&viewer);
    ASSERT_TRUE(cache.reduced(other, 2));
    EXPECT_FALSE(cache.holdsReduced(png, 1)) << "no longer shown";
    EXPECT_EQ(cache.reducedBytes(), 0);
}

// A layer decoded only so that its levels could be made (checked on opening a project, or for a
// thumbnail) keeps its full-size pixels until every level a view shows of it is made, whatever
// room the budget has, unless a view shows it at full size (the selected layer) or someone asked
// for it at full size: a project of many layers shown zoomed out holds its levels, not every
// layer at full size. Whichever is asked first, thumbnail or level, each layer is decoded once.
TEST(PixelCacheLevels, AFullImageDecodedOnlyForLevelsGoesOnceTheShownLevelsAreMade)
{
    PixelCache cache; // the machine's budget: room for them all
    std::vector<PngData> layers;
    for (int i = 0; i < 4; ++i)
        layers.push_back(*PngCodec::encode(busyImage(1100 + i, 800))); // thumbnails from level 2
    for (const PngData& layer : layers)
        ASSERT_FALSE(cache.refusal(layer)) << "the bytes decode";
    ASSERT_EQ(cache.fullDecodeCount(), 4);
    ASSERT_TRUE(cache.decode(layers[3])) << "asked for at full size";
    ASSERT_TRUE(cache.thumbnail(layers[0], QSize(40, 30))) << "a thumbnail before the canvas shows anything";
    EXPECT_TRUE(cache.holdsDecoded(layers[0])) << "no view shows a level of it yet";

    int canvas = 0;
    const auto showWithSelected = [&](int selected) {
        std::vector<std::pair<PngData, int>> levels;
        for (const PngData& layer : layers)
            levels.emplace_back(layer, 1);
        cache.show(&canvas, {layers[size_t(selected)]}, levels);
        for (const PngData& layer : layers)
            ASSERT_TRUE(cache.reduced(layer, 1));
    };
    showWithSelected(2);
    const bool heldWithSecondSelected[] = {false, false, true, true};
    for (size_t i = 0; i < layers.size(); ++i) {
        EXPECT_EQ(cache.holdsDecoded(layers[i]), heldWithSecondSelected[i]) << i;
        EXPECT_TRUE(cache.holdsReduced(layers[i], 1)) << i;
    }

    // Another layer selected: the one selected before, never asked for at full size, goes now;
    // the one selected now went with its level made, and is decoded when it is first edited.
    showWithSelected(1);
    const bool heldWithFirstSelected[] = {false, false, false, true};
    for (size_t i = 0; i < layers.size(); ++i)
        EXPECT_EQ(cache.holdsDecoded(layers[i]), heldWithFirstSelected[i]) << i;
    for (const PngData& layer : layers)
        ASSERT_TRUE(cache.thumbnail(layer, QSize(40, 30)));
    EXPECT_EQ(cache.fullDecodeCount(), 4) << "each layer decoded once, levels and thumbnails included";
}
