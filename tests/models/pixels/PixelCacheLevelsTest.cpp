#include "models/pixels/ImageReduction.h"
#include "models/pixels/PixelCache.h"
#include "models/pixels/PixelRuns.h"

#include "models/png/PngCodec.h"

#include <QBuffer>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdint>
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

// Channels at both ends of their range next to middling ones, pixel by pixel at random: sums that
// would carry from one channel into the next, or round differently at 0 and 255, show.
QImage extremeImage(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    std::uint32_t state = 12345;
    const std::uint8_t values[] = {0, 1, 2, 127, 128, 253, 254, 255};
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            std::uint32_t pixel = 0;
            for (int channel = 0; channel < 4; ++channel) {
                state = state * 1664525u + 1013904223u;
                pixel = (pixel << 8) | values[state >> 29];
            }
            row[x] = pixel;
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
        bool extremes = false;
    };
    const Case cases[] = {
        {QSize(37, 23), 1, QRect(3, 4, 7, 5)},
        {QSize(37, 23), 2, QRect(0, 0, 10, 6)},   // the whole level
        {QSize(37, 23), 3, QRect(2, 1, 3, 2)},    // the last column and row: cut blocks
        {QSize(64, 33), 4, QRect(1, 0, 3, 3)},
        {QSize(101, 77), 2, QRect(24, 18, 10, 10)}, // reaching past the level: cut to it
        {QSize(5, 300), 5, QRect(0, 3, 1, 6)},
        // Rows of every length around a multiple of the blocks made at once, and channels at their
        // ends.
        {QSize(16, 4), 1, QRect(0, 0, 8, 2), true},
        {QSize(17, 5), 1, QRect(4, 1, 5, 2), true},
        {QSize(18, 6), 2, QRect(0, 0, 5, 2), true},
        {QSize(23, 7), 1, QRect(0, 0, 12, 4), true},
        {QSize(203, 9), 2, QRect(7, 0, 40, 3), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size.width()) + " x " + std::to_string(c.size.height()) + ", "
                     + std::to_string(c.times) + " times" + (c.extremes ? ", extreme channels" : ""));
        const QImage image = c.extremes ? extremeImage(c.size.width(), c.size.height())
                                        : busyImage(c.size.width(), c.size.height());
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

// A level made from bands of rows as they are decoded (in any order, each block reduced while
// its rows are at hand, the blocks bands share once all their rows are in) is the chain of
// halvings of the whole image: where blocks straddle two bands or more, at odd sides, and where
// the last block is cut by the image's end.
TEST(PixelCacheLevels, ALevelMadeFromBandsOfRowsIsTheChainOfHalvings)
{
    struct Case {
        const char* name;
        QSize size;
        int times;
        int bandRows; // every band, the last one cut by the image's end
    };
    const Case cases[] = {
        {"bands of whole blocks", QSize(64, 48), 2, 8},
        {"bands cutting blocks", QSize(101, 77), 2, 7},
        {"bands smaller than a block", QSize(37, 61), 3, 3},
        {"bands of one row", QSize(9, 13), 2, 1},
        {"one band", QSize(33, 17), 4, 17},
        {"halved once, odd bands", QSize(1501, 203), 1, 87},
        {"more halvings than the height has", QSize(40, 5), 4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = busyImage(c.size.width(), c.size.height());
        std::vector<int> starts;
        for (int y = 0; y < c.size.height(); y += c.bandRows)
            starts.push_back(y);
        // Last band first, then the others from the middle outwards: no order is relied on.
        std::vector<int> order;
        order.push_back(starts.back());
        for (size_t i = 0; i + 1 < starts.size(); ++i)
            order.push_back(starts[(starts.size() / 2 + i) % (starts.size() - 1)]);
        ImageReduction::BandedHalving halving(c.size, c.times);
        ASSERT_FALSE(halving.isNull());
        for (const int y : order)
            halving.add(y, image.copy(0, y, c.size.width(), std::min(c.bandRows, c.size.height() - y)));
        const QImage level = halving.finish();
        EXPECT_EQ(level, halvedByDefinition(image, c.times));
        EXPECT_EQ(level, ImageReduction::halved(image, c.times));
    }
}

// Levels made from the bytes of a layer that nothing holds decoded are those of the whole
// decoded image, for bytes in strips (whose blocks straddle strips) and for a PNG of another
// layout; the whole image is not kept for it, and the decode counts as one.
TEST(PixelCacheLevels, LevelsFromBytesAloneEqualThoseOfTheDecodedImage)
{
    const QImage image = busyImage(1501, 1003); // 87 rows a strip in our layout
    QByteArray otherLayout;
    {
        QBuffer buffer(&otherLayout);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(image.save(&buffer, "PNG"));
    }
    struct Case {
        const char* name;
        PngData png;
    };
    const Case cases[] = {{"our strips", *PngCodec::encode(image)}, {"another layout", PngData(otherLayout)}};
    for (const Case& c : cases) {
        const std::optional<QImage> decoded = PngCodec::decode(c.png);
        ASSERT_TRUE(decoded);
        for (const int level : {1, 2, 3, 5}) {
            SCOPED_TRACE(std::string(c.name) + ", level " + std::to_string(level));
            PixelCache cache;
            const std::optional<QImage> made = cache.reduced(c.png, level);
            ASSERT_TRUE(made);
            EXPECT_EQ(*made, halvedByDefinition(*decoded, level));
            EXPECT_EQ(cache.fullDecodeCount(), 1);
            EXPECT_TRUE(cache.holdsReduced(c.png, level));
        }
    }
    PixelCache cache;
    ASSERT_TRUE(cache.reduced(cases[0].png, 2));
    EXPECT_FALSE(cache.holdsDecoded(cases[0].png)) << "nothing needed the whole image";
    ASSERT_TRUE(cache.decode(cases[0].png));
    EXPECT_EQ(cache.fullDecodeCount(), 2);
}

// A decode for a level nothing holds makes the finest level a canvas shows of images of that
// size: a thumbnail asked for first (its level coarser) and the canvas's level after it cost one
// decode between them, and the thumbnail is made from that level.
TEST(PixelCacheLevels, AThumbnailFirstMakesTheLevelCanvasesShowInTheSameDecode)
{
    PixelCache cache;
    const PngData shown = *PngCodec::encode(busyImage(1500, 1000));
    const PngData jumpedTo = *PngCodec::encode(busyImage(1500, 1000).mirrored());
    const PngData otherSize = *PngCodec::encode(busyImage(1000, 1500));
    int canvas = 0;
    ASSERT_TRUE(cache.reduced(shown, 1));
    cache.show(&canvas, {}, {{shown, 1}});
    const qint64 before = cache.fullDecodeCount();

    const std::optional<QImage> thumbnail = cache.thumbnail(jumpedTo, QSize(48, 32));
    ASSERT_TRUE(thumbnail);
    EXPECT_TRUE(cache.holdsReduced(jumpedTo, 1));
    EXPECT_FALSE(cache.holdsDecoded(jumpedTo));
    ASSERT_TRUE(cache.reduced(jumpedTo, 1));
    EXPECT_EQ(cache.fullDecodeCount(), before + 1);
    EXPECT_EQ(*thumbnail, *PixelCache().thumbnail(jumpedTo, QSize(48, 32)));

    // Images of another size than those shown get the level asked for.
    ASSERT_TRUE(cache.thumbnail(otherSize, QSize(32, 48)));
    EXPECT_FALSE(cache.holdsReduced(otherSize, 1));
}

// The level a view shows of a layer stays, for each older step of its history, as the pixels the
// edit after it changed: a jump back to any step puts its level together from the one shown now,
// equal to one made from the step's bytes, without a decode. Levels not shown get no such pixels;
// beyond a quarter of the budget the oldest steps' pixels go, and with them the values they hold.
TEST(PixelCacheLevels, AStepsShownLevelStaysAsThePixelsItsEditChanged)
{
    struct Case {
        const char* name;
        std::optional<qint64> reducedBytes;
        bool oldestKept;
    };
    const Case cases[] = {{"within the machine's budget", std::nullopt, true}, {"with no budget", 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PixelCache cache(PixelCache::Limits{.decodedBytes = std::nullopt, .reducedCopies = 128, .reducedBytes = c.reducedBytes});
        int canvas = 0;
        QImage image = busyImage(1501, 1003);
        std::vector<PngData> steps{*cache.encode(image)};
        cache.show(&canvas, {steps.back()}, {{steps.back(), 2}});
        ASSERT_TRUE(cache.reduced(steps.back(), 2));
        for (int i = 0; i < 24; ++i) {
            {
                QPainter painter(&image);
                painter.fillRect(QRect(i * 17, i * 41, 300, 5 + i * 3), QColor(200, 40 + 8 * i, 90, 180));
            }
            steps.push_back(*cache.encode(image, steps.back()));
            cache.show(&canvas, {steps.back()}, {{steps.back(), 2}});
        }
        const qint64 decodes = cache.fullDecodeCount();
        ASSERT_TRUE(cache.holdsReduced(steps.back(), 2)) << "carried over from edit to edit";
        const std::optional<QImage> newest = cache.reduced(steps[23], 2);
        ASSERT_TRUE(newest);
        EXPECT_EQ(*newest, *PixelCache().reduced(steps[23], 2));
        const std::optional<QImage> oldest = cache.reduced(steps[0], 2);
        ASSERT_TRUE(oldest);
        EXPECT_EQ(*oldest, *PixelCache().reduced(steps[0], 2));
        EXPECT_EQ(*cache.thumbnail(steps[3], QSize(60, 40)), *PixelCache().thumbnail(steps[3], QSize(60, 40)));
        EXPECT_EQ(cache.fullDecodeCount(), decodes + (c.oldestKept ? 0 : 2)) << "the oldest step and the third";

        ASSERT_TRUE(cache.reduced(steps[5], 1));
        EXPECT_EQ(cache.fullDecodeCount(), decodes + (c.oldestKept ? 1 : 3)) << "level 1 was not shown";

        // A step's pixels hold the next step's value, until the step's own value is gone.
        const std::weak_ptr<const void> second = steps[1].weakBuffer();
        const PngData last = steps.back();
        steps.clear();
        QImage next = image.copy();
        next.setPixel(0, 0, qRgba(1, 2, 3, 255));
        ASSERT_TRUE(cache.encode(next, last));
        EXPECT_TRUE(second.expired()) << "the pixels of a step whose value is gone are gone";
    }
}

// The pixels where one image differs from another, within the rows given, turn the other into
// the first: differences at a row's ends, next to each other, a few equal pixels apart (joined
// into one run) and far apart; rows outside those given are left alone.
TEST(PixelCacheLevels, PixelRunsPutBackWhatDiffered)
{
    const QImage from = busyImage(41, 9);
    QImage to = from.copy();
    const QPoint changed[] = {{0, 0}, {40, 0}, {3, 2}, {4, 2}, {9, 2}, {20, 2}, {40, 5}, {0, 6}, {17, 8}};
    for (const QPoint& p : changed)
        to.setPixel(p, qRgba(1, 2, 3, 4));
    to.setPixel(5, 7, qRgba(9, 9, 9, 9)); // in a row not looked at
    const PixelRuns runs = PixelRuns::between(from, to, {{0, 3}, {5, 7}, {8, 9}});
    QImage back = to.copy();
    ASSERT_TRUE(runs.putInto(back));
    QImage expected = from.copy();
    expected.setPixel(5, 7, qRgba(9, 9, 9, 9));
    EXPECT_EQ(back, expected);
    EXPECT_LT(runs.bytes(), qint64(from.width()) * 4 * 3) << "the changed pixels, not whole rows";
    QImage other(40, 9, QImage::Format_ARGB32_Premultiplied);
    EXPECT_FALSE(runs.putInto(other));
}
