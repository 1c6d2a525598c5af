#include "models/pixels/CopyOnWriteImage.h"

#include "models/png/PngCodec.h"
#include "models/png/PngTestSupport.h"
#include "support/LargeImageAllocation.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace PngTestSupport;

namespace {

using Runs = std::vector<std::pair<int, int>>;

// The image's rows as its reader sees them.
QImage readBack(const LayerRows& rows)
{
    QImage image(rows.size(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_TRUE(rows.copyRows(0, image.height(), image.bits(), image.bytesPerLine()));
    return image;
}

// How many of the memory pages under rows [first, last) of the image are resident.
int residentPages(const QImage& image, int first, int last)
{
    const long page = sysconf(_SC_PAGESIZE);
    const auto begin = reinterpret_cast<std::uintptr_t>(image.constScanLine(first)) / page * page;
    const auto end = reinterpret_cast<std::uintptr_t>(image.constScanLine(last - 1) + image.bytesPerLine());
    std::vector<unsigned char> in(size_t((end - begin + page - 1) / page));
    EXPECT_EQ(mincore(reinterpret_cast<void*>(begin), end - begin, in.data()), 0);
    int count = 0;
    for (const unsigned char c : in)
        count += c & 1;
    return count;
}

// Takes every block of memory kept for images of the size, so that none is left to reuse.
std::vector<QImage> keptImagesSetAside(int width, int height)
{
    std::vector<QImage> setAside;
    for (QImage kept = LargeImageAllocation::keptImage(width, height); !kept.isNull();
         kept = LargeImageAllocation::keptImage(width, height))
        setAside.push_back(std::move(kept));
    return setAside;
}

TEST(CopyOnWriteImage, RowsAreCopiedWhenTakenAndReadAsTheSourceUntilThen)
{
    const QImage layer = randomImage(64, 100, 3);
    const std::shared_ptr<CopyOnWriteImage> edit = CopyOnWriteImage::over(LayerRows::ofImage(layer));
    ASSERT_TRUE(edit);
    EXPECT_EQ(readBack(*edit), layer) << "nothing taken: the layer's rows";
    EXPECT_EQ(edit->heldRow(50), layer.constScanLine(50)) << "read where the layer holds them";

    ASSERT_TRUE(edit->take(10, 20));
    EXPECT_EQ(edit->takenRows(), (Runs{{10, 20}}));
    EXPECT_EQ(std::memcmp(edit->image().constScanLine(15), layer.constScanLine(15), 64 * 4), 0) << "copied";
    edit->paintable().setPixel(5, 15, 0xff102030);
    QImage expected = layer.copy();
    expected.setPixel(5, 15, 0xff102030);
    EXPECT_EQ(readBack(*edit), expected);
    EXPECT_EQ(layer.pixel(5, 15), randomImage(64, 100, 3).pixel(5, 15)) << "the layer itself is untouched";

    // Taking rows again copies nothing over what was painted.
    ASSERT_TRUE(edit->take(0, 40));
    EXPECT_EQ(edit->takenRows(), (Runs{{0, 40}}));
    EXPECT_FALSE(edit->isComplete());
    ASSERT_TRUE(edit->complete());
    EXPECT_TRUE(edit->isComplete());
    EXPECT_EQ(edit->image(), expected);
}

// An edit made from an edit still being completed reads its rows through it; once the edit is
// over and complete, an image lets its source go, so a chain of edits made faster than they are
// completed holds on to none of the images before them.
TEST(CopyOnWriteImage, ACompleteImageLetsItsSourceGo)
{
    const QImage layer = randomImage(50, 80, 12);
    std::shared_ptr<const LayerRows> rows = LayerRows::ofImage(layer);
    const std::weak_ptr<const LayerRows> layerRows = rows;
    const std::shared_ptr<CopyOnWriteImage> first = CopyOnWriteImage::over(std::move(rows));
    ASSERT_TRUE(first->take(10, 20));
    first->paintable().setPixel(1, 15, 0xff123456);
    const std::shared_ptr<CopyOnWriteImage> second = CopyOnWriteImage::over(first);
    ASSERT_TRUE(second->take(30, 40));
    second->paintable().setPixel(2, 35, 0xff654321);
    QImage expected = layer.copy();
    expected.setPixel(1, 15, 0xff123456);
    expected.setPixel(2, 35, 0xff654321);

    LayerRows::Pins pins;
    second->pin(pins);
    EXPECT_EQ(pins.size(), 2u) << "the first edit and the layer under it";
    pins.clear();
    EXPECT_FALSE(layerRows.expired());
    first->endEdit();
    ASSERT_TRUE(first->complete());
    EXPECT_FALSE(first->source());
    EXPECT_TRUE(layerRows.expired()) << "the layer's rows are let go";
    EXPECT_EQ(readBack(*second), expected);
    ASSERT_TRUE(second->complete());
    EXPECT_TRUE(second->source()) << "kept while the edit may restore rows";
    second->endEdit();
    EXPECT_FALSE(second->source());
    EXPECT_EQ(second->image(), expected);
}

// Rows never taken take no memory, unless memory of an earlier image of the size is kept: then
// the edit's image is made in it, at no memory beyond it, and reads the same.
TEST(CopyOnWriteImage, RowsNeverTakenTakeNoMemory)
{
    QImage layer(2000, 2000, QImage::Format_ARGB32_Premultiplied);
    layer.fill(0xff336699);
    // Memory kept from images of this size (other tests') is set aside: none is left to reuse.
    const std::vector<QImage> setAside = keptImagesSetAside(2000, 2000);
    {
        const std::shared_ptr<CopyOnWriteImage> edit = CopyOnWriteImage::over(LayerRows::ofImage(layer));
        ASSERT_TRUE(edit);
        ASSERT_TRUE(edit->take(100, 110));
        EXPECT_GT(residentPages(edit->image(), 100, 110), 0);
        EXPECT_EQ(residentPages(edit->image(), 200, 2000), 0) << "16 MB image, ten rows taken";
        EXPECT_EQ(residentPages(edit->image(), 0, 99), 0);
        // Reading the edit reads the layer, not the untaken memory.
        EXPECT_EQ(readBack(*edit), layer);
        EXPECT_EQ(residentPages(edit->image(), 200, 2000), 0);
    }

    // An image of the size gave its memory back, garbage in it: the next edit takes it.
    {
        QImage earlier = LargeImageAllocation::premultipliedImage(2000, 2000);
        ASSERT_FALSE(earlier.isNull());
        earlier.fill(0xffff0000);
    }
    const std::shared_ptr<CopyOnWriteImage> edit = CopyOnWriteImage::over(LayerRows::ofImage(layer));
    ASSERT_TRUE(edit);
    // Kept memory is mapped already, rows never taken too. (Counting the bytes kept would race
    // with a block made ready in the background meanwhile.)
    EXPECT_GT(residentPages(edit->image(), 200, 2000), 0) << "the kept memory is the edit's";
    ASSERT_TRUE(edit->take(100, 110));
    EXPECT_EQ(readBack(*edit), layer);
    edit->endEdit();
    ASSERT_TRUE(edit->complete());
    EXPECT_EQ(edit->image(), layer);
}

TEST(CopyOnWriteImage, TakenRowsAreAlignedToTheLevelReadAndToTheSourcesRuns)
{
    const QImage layer = randomImage(40, 64, 9);
    struct Case {
        const char* name;
        int alignment;
        std::pair<int, int> take;
        int alignmentAfter; // set after taking; 0: none
        Runs expected;
    };
    const Case cases[] = {
        {"unaligned", 1, {5, 6}, 0, {{5, 6}}},
        {"to four rows", 4, {5, 6}, 0, {{4, 8}}},
        {"to eight rows at the end", 8, {61, 63}, 0, {{56, 64}}},
        {"alignment raised afterwards", 1, {5, 6}, 8, {{0, 8}}},
        {"lowered alignment keeps what was taken", 8, {9, 10}, 2, {{8, 16}}},
        {"cut to the image", 1, {-5, 3}, 0, {{0, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::shared_ptr<CopyOnWriteImage> edit = CopyOnWriteImage::over(LayerRows::ofImage(layer));
        ASSERT_TRUE(edit->setRowAlignment(c.alignment));
        ASSERT_TRUE(edit->take(c.take.first, c.take.second));
        if (c.alignmentAfter) {
            ASSERT_TRUE(edit->setRowAlignment(c.alignmentAfter));
        }
        EXPECT_EQ(edit->takenRows(), c.expected);
        EXPECT_EQ(readBack(*edit), layer);
    }
    EXPECT_FALSE(CopyOnWriteImage::over(LayerRows::ofImage(layer))->setRowAlignment(3)) << "a power of two";
}

// An edit about to paint everywhere is made whole at once: the same pixels, every row its own.
// An edit about to paint every row (a move of the whole layer) completes an image over memory an
// image of its size gave back in that memory, leaving the rows it writes itself unread, instead of
// taking a second block of fresh memory. Over memory not ready, or once it took rows, it says so
// and leaves the image as it was.
TEST(CopyOnWriteImage, AnEditOverReadyMemoryIsCompletedInThatMemory)
{
    const QImage layer = randomImage(1000, 800, 11);
    const std::vector<QImage> setAside = keptImagesSetAside(1000, 800);
    const std::shared_ptr<CopyOnWriteImage> sparse = CopyOnWriteImage::over(LayerRows::ofImage(layer));
    ASSERT_TRUE(sparse);
    EXPECT_FALSE(sparse->completeInPlace({100, 200})) << "no memory was ready";
    EXPECT_EQ(sparse->takenRows(), Runs{});

    {
        QImage earlier = LargeImageAllocation::premultipliedImage(1000, 800);
        ASSERT_FALSE(earlier.isNull());
        earlier.fill(0xffff0000);
    }
    const std::shared_ptr<CopyOnWriteImage> edit = CopyOnWriteImage::over(LayerRows::ofImage(layer));
    ASSERT_TRUE(edit);
    const uchar* memory = edit->image().constBits();
    ASSERT_TRUE(edit->completeInPlace({100, 200}));
    EXPECT_TRUE(edit->isComplete());
    EXPECT_EQ(edit->image().constBits(), memory) << "the same memory";
    for (const int y : {0, 99, 200, 799})
        EXPECT_EQ(std::memcmp(edit->image().constScanLine(y), layer.constScanLine(y), 4000), 0) << y;
    EXPECT_NE(std::memcmp(edit->image().constScanLine(150), layer.constScanLine(150), 4000), 0)
        << "left as the memory held it, for the caller";

    {
        QImage earlier = LargeImageAllocation::premultipliedImage(1000, 800);
        ASSERT_FALSE(earlier.isNull());
    }
    const std::shared_ptr<CopyOnWriteImage> painted = CopyOnWriteImage::over(LayerRows::ofImage(layer));
    ASSERT_TRUE(painted);
    ASSERT_TRUE(painted->take(10, 20));
    EXPECT_FALSE(painted->completeInPlace({100, 200})) << "rows were taken";
    EXPECT_EQ(painted->takenRows(), (Runs{{10, 20}}));
}

TEST(CopyOnWriteImage, AWholeCopyHoldsTheEditAsItReads)
{
    const QImage layer = randomImage(200, 300, 6);
    const std::shared_ptr<CopyOnWriteImage> edit = CopyOnWriteImage::over(LayerRows::ofImage(layer));
    ASSERT_TRUE(edit->setRowAlignment(4));
    ASSERT_TRUE(edit->take(100, 104));
    edit->paintable().setPixel(3, 101, 0xff0000ff);
    const std::shared_ptr<CopyOnWriteImage> whole = CopyOnWriteImage::wholeCopy(*edit);
    ASSERT_TRUE(whole);
    EXPECT_TRUE(whole->isComplete());
    EXPECT_EQ(whole->rowAlignment(), 4);
    EXPECT_FALSE(whole->source()) << "every row its own: it holds no earlier image";
    EXPECT_EQ(whole->image(), readBack(*edit));
    whole->paintable().setPixel(3, 200, 0xff00ff00);
    EXPECT_EQ(readBack(*edit).pixel(3, 200), layer.pixel(3, 200)) << "a copy of its own";
}

// While the edit lasts, restore puts the layer back in the rows asked for that were taken, also
// once the edit has taken every row (a small layer's single strip, a stroke across it all) and in
// an edit made whole at once, which holds no earlier image of its own (a gradient's); from the
// layer's rows held whole or read from its PNG's strips.
TEST(CopyOnWriteImage, RestorePutsBackTheLayerInTakenRowsOnly)
{
    const QImage layer = randomImage(300, 500, 4);
    const std::shared_ptr<const LayerRows> held = LayerRows::ofImage(layer);
    const std::shared_ptr<const LayerRows> strips = PngStripRows::of(*PngCodec::encode(layer));
    ASSERT_TRUE(strips);
    ASSERT_GT(strips->rowsPerRun(), 1);
    const struct {
        const char* name;
        int takenFirst, takenLast;
        bool wholeCopy;
        int restoreFirst, restoreLast;
    } cases[] = {
        {"some rows taken", 100, 300, false, 0, 200},
        {"every row taken", 0, 500, false, 0, 200},
        {"made whole at once", 100, 300, true, 150, 420},
        {"made whole at once, restored whole", 0, 0, true, 0, 500},
    };
    for (const auto& c : cases) {
        for (const auto& [baseName, base] : {std::pair{"held", held}, std::pair{"strips", strips}}) {
            SCOPED_TRACE(std::string(c.name) + ", " + baseName);
            std::shared_ptr<CopyOnWriteImage> edit = CopyOnWriteImage::over(held);
            ASSERT_TRUE(edit->take(c.takenFirst, c.takenLast));
            int takenFirst = c.takenFirst;
            int takenLast = c.takenLast;
            if (c.wholeCopy) {
                edit = CopyOnWriteImage::wholeCopy(*edit);
                ASSERT_TRUE(edit);
                takenFirst = 0;
                takenLast = 500;
            }
            edit->paintable().fill(0x80008000); // every row painted, as a careless tool would
            ASSERT_TRUE(edit->restore(c.restoreFirst, c.restoreLast, *base));
            EXPECT_EQ(edit->takenRows(), (Runs{{takenFirst, takenLast}}));
            const QImage back = readBack(*edit);
            for (int y = 0; y < 500; ++y) {
                const bool painted = y >= takenFirst && y < takenLast && (y < c.restoreFirst || y >= c.restoreLast);
                for (int x = 0; x < 300; ++x)
                    ASSERT_EQ(back.pixel(x, y), painted ? 0x80008000 : layer.pixel(x, y)) << x << ", " << y;
            }
        }
    }
}

// Rows of an image that cannot be had from the `from`th row on (damaged bytes, no memory).
class FailingRows final : public LayerRows {
public:
    FailingRows(const QImage& image, int from) : LayerRows(image.size()), rows_(LayerRows::ofImage(image)), from_(from) {}
    bool copyRows(int first, int last, uchar* out, qsizetype bytesPerLine) const override
    {
        return last <= from_ && rows_->copyRows(first, last, out, bytesPerLine);
    }
    const uchar* heldRow(int) const override { return nullptr; }
    bool holdsEveryRow() const override { return false; }

private:
    std::shared_ptr<const LayerRows> rows_;
    int from_;
};

// A restore that cannot read the layer's rows says so, as does one from rows of another size.
TEST(CopyOnWriteImage, ARestoreWithoutTheLayersRowsFails)
{
    const QImage layer = randomImage(40, 100, 7);
    const std::shared_ptr<CopyOnWriteImage> edit = CopyOnWriteImage::wholeCopy(*CopyOnWriteImage::over(LayerRows::ofImage(layer)));
    ASSERT_TRUE(edit);
    EXPECT_TRUE(edit->restore(0, 60, FailingRows(layer, 60)));
    EXPECT_FALSE(edit->restore(0, 100, FailingRows(layer, 60)));
    EXPECT_FALSE(edit->restore(0, 10, *LayerRows::ofImage(randomImage(40, 99, 7))));
}

// An image made whole elsewhere shares the pixels it was given (a decode the pixel cache keeps):
// it is not painted through them; a whole copy of it is painted on memory of its own.
TEST(CopyOnWriteImage, AnImageMadeWholeElsewhereIsPaintedOnlyAsACopy)
{
    const QImage given = randomImage(60, 40, 11);
    const QImage before = given.copy();
    const std::shared_ptr<CopyOnWriteImage> whole = CopyOnWriteImage::whole(given);
    ASSERT_TRUE(whole);
    EXPECT_TRUE(whole->isComplete());
    EXPECT_EQ(whole->image().cacheKey(), given.cacheKey()) << "shown and stored as it was given";
    EXPECT_TRUE(whole->paintable().isNull());
    EXPECT_FALSE(whole->restore(0, 40, *LayerRows::ofImage(randomImage(60, 40, 12))));
    const std::shared_ptr<CopyOnWriteImage> copy = CopyOnWriteImage::wholeCopy(*whole);
    ASSERT_TRUE(copy);
    ASSERT_FALSE(copy->paintable().isNull());
    copy->paintable().fill(0xffff0000);
    EXPECT_EQ(given, before);
    EXPECT_EQ(readBack(*whole), before);
    EXPECT_EQ(copy->image().pixel(5, 5), 0xffff0000);
}

// Rows of our strip layout are decoded from the strips that hold them, exactly as a whole
// decode gives them, whether the range cuts strips or not; once the whole image is handed over,
// they are read from it.
TEST(CopyOnWriteImage, RowsOfStripsAreTheDecodedRows)
{
    // 131 rows of 1000 RGBA pixels to a strip: five strips.
    const QImage layer = randomImage(1000, 600, 5);
    const PngData png = *PngCodec::encode(layer);
    const std::shared_ptr<PngStripRows> strips = PngStripRows::of(png);
    ASSERT_TRUE(strips);
    EXPECT_FALSE(strips->holdsEveryRow());
    EXPECT_EQ(strips->heldRow(0), nullptr);
    EXPECT_GT(strips->rowsPerRun(), 1);
    const std::pair<int, int> ranges[] = {{0, 600}, {130, 132}, {131, 262}, {5, 6}, {590, 600}, {200, 500}};
    for (const auto& [first, last] : ranges) {
        QImage rows(1000, last - first, QImage::Format_ARGB32_Premultiplied);
        ASSERT_TRUE(strips->copyRows(first, last, rows.bits(), rows.bytesPerLine())) << first;
        EXPECT_EQ(rows, layer.copy(0, first, 1000, last - first)) << first << "–" << last;
    }
    const std::shared_ptr<CopyOnWriteImage> edit = CopyOnWriteImage::over(strips);
    ASSERT_TRUE(edit->take(300, 301));
    const int run = strips->rowsPerRun();
    EXPECT_EQ(edit->takenRows(), (Runs{{300 / run * run, 300 / run * run + run}})) << "a whole strip at once";
    EXPECT_EQ(readBack(*edit), layer);

    strips->hold(layer);
    EXPECT_TRUE(strips->holdsEveryRow());
    EXPECT_EQ(strips->heldRow(7), layer.constScanLine(7));
    EXPECT_EQ(readBack(*edit), layer);
    EXPECT_FALSE(PngStripRows::of(PngData(QByteArray("not a png"))));
}

// Rows of an image, counting those copied.
class CountedRows final : public LayerRows {
public:
    explicit CountedRows(const QImage& image) : LayerRows(image.size()), rows_(LayerRows::ofImage(image)) {}
    bool copyRows(int first, int last, uchar* out, qsizetype bytesPerLine) const override
    {
        copied += last - first;
        return rows_->copyRows(first, last, out, bytesPerLine);
    }
    const uchar* heldRow(int y) const override { return rows_->heldRow(y); }
    bool holdsEveryRow() const override { return true; }
    mutable std::atomic<int> copied{0};

private:
    std::shared_ptr<const LayerRows> rows_;
};

// Several threads taking rows at once (a completion on several threads, and an edit taking runs
// that cut across theirs) copy each row once, and every row ends as the layer's.
TEST(CopyOnWriteImage, RowsTakenOnSeveralThreadsAtOnceAreCopiedOnce)
{
    const QImage layer = randomImage(120, 3000, 8);
    for (int round = 0; round < 10; ++round) {
        auto counted = std::make_shared<CountedRows>(layer);
        const std::shared_ptr<CopyOnWriteImage> edit = CopyOnWriteImage::over(counted);
        std::thread taker([&] {
            for (int i = 0; i < 200; ++i) {
                const int first = (i * 733 + round * 97) % 3000;
                EXPECT_TRUE(edit->take(first, first + 1 + i % 40));
            }
        });
        EXPECT_TRUE(edit->complete(CopyOnWriteImage::Completion::atOnce));
        taker.join();
        EXPECT_TRUE(edit->isComplete());
        EXPECT_EQ(counted->copied.load(), 3000) << "round " << round;
        EXPECT_EQ(edit->image(), layer);
    }
}

// An edit's image is completed on one thread while others read it: every read sees the layer's
// pixels or the edit's, never memory not yet copied.
TEST(CopyOnWriteImage, ReadsWhileAnotherThreadCompletesSeeWholeRows)
{
    QImage layer(300, 400, QImage::Format_ARGB32_Premultiplied);
    layer.fill(0xff445566);
    for (int round = 0; round < 20; ++round) {
        const std::shared_ptr<CopyOnWriteImage> edit = CopyOnWriteImage::over(LayerRows::ofImage(layer));
        ASSERT_TRUE(edit->take(100, 120));
        // The same pixels on the rows taken: any row read must be this, and memory not yet
        // copied reads as zero.
        for (int y = 100; y < 120; ++y)
            std::fill_n(reinterpret_cast<QRgb*>(edit->paintable().scanLine(y)), 300, 0xff445566u);
        std::atomic<bool> done{false};
        std::thread completer([&] {
            EXPECT_TRUE(edit->complete());
            done = true;
        });
        int reads = 0;
        while (!done || reads == 0) {
            const int y = (reads * 37) % 400;
            const auto* row = reinterpret_cast<const QRgb*>(edit->heldRow(y));
            ASSERT_TRUE(row);
            ASSERT_EQ(row[reads % 300], 0xff445566u) << "row " << y;
            ++reads;
        }
        completer.join();
        EXPECT_EQ(edit->image(), layer);
    }
}

}
