#include "models/pixels/PixelCache.h"

#include "common/HeldGate.h"
#include "models/pixels/BackgroundImages.h"
#include "models/pixels/CopyOnWriteImage.h"
#include "models/pixels/LayerRows.h"
#include "models/pixels/PendingCompressions.h"
#include "models/png/PngCodec.h"
#include "models/png/PngTestSupport.h"
#include "support/LargeImageAllocation.h"
#include "support/MemoryShortage.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

using namespace PngTestSupport;

namespace {

using Runs = std::vector<std::pair<int, int>>;

// A layer of several strips (1000 RGBA pixels a row: 131 rows a strip, five strips).
QImage layerPixels(std::uint32_t seed, bool opaque = false) { return randomImage(1000, 600, seed, opaque); }

// Paints a disc of the colour on the edit, taking the rows under it first, as a tool does; and
// the same on `expected`.
void paintDisc(CopyOnWriteImage& edit, QImage& expected, QPointF centre, double radius, QRgb color)
{
    ASSERT_TRUE(edit.take(int(centre.y() - radius) - 1, int(centre.y() + radius) + 2));
    for (QImage* image : {&edit.paintable(), &expected}) {
        QPainter p(image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(color));
        p.drawEllipse(centre, radius, radius);
    }
}

// Where the basis an edit starts from comes from.
struct Basis {
    const char* name;
    // The PNG of `image` in `pixels`, as the cache comes to hold it.
    std::function<PngData(PixelCache& pixels, const QImage& image)> make;
    // The image is decoded whole for the edit (in the background).
    bool decodedForTheEdit = false;
};

const Basis bases[] = {
    {"encoded here", [](PixelCache& pixels, const QImage& image) { return *pixels.encode(image); }},
    {"decoded from bytes made elsewhere",
     [](PixelCache& pixels, const QImage& image) {
         const PngData png(PngCodec::encode(image)->bytes());
         EXPECT_TRUE(pixels.decode(png));
         return png;
     }},
    {"not decoded at all (rows read from its strips)",
     [](PixelCache&, const QImage& image) { return PngData(PngCodec::encode(image)->bytes()); }, true},
};

// Whatever the basis, an edit's PNG is the encoding of its whole image, made by compressing only
// the strips of the rows it took; its decode is the edit's image, first while the rows not taken
// are still being copied in the background and then once they are.
TEST(PixelCacheEdit, AnEditsBytesAndPixelsAreThoseOfItsWholeImage)
{
    for (const Basis& basis : bases) {
        SCOPED_TRACE(basis.name);
        PixelCache pixels;
        const QImage layer = layerPixels(11);
        const PngData png = basis.make(pixels, layer);
        pixels.holdBackground(true);
        const qint64 decodesBefore = pixels.fullDecodeCount();
        const std::shared_ptr<const LayerRows> rows = pixels.rowsOf(png);
        ASSERT_TRUE(rows);
        const std::shared_ptr<CopyOnWriteImage> edit = CopyOnWriteImage::over(rows);
        QImage expected = layer.copy();
        paintDisc(*edit, expected, QPointF(300, 280), 12, 0xff2060a0); // within the third strip

        const std::optional<PixelCache::EditEncoding> encoded = pixels.encodeEdit(edit, png);
        ASSERT_TRUE(encoded);
        EXPECT_TRUE(encoded->exact);
        EXPECT_EQ(encoded->png.bytes(), PngCodec::encode(expected)->bytes());
        const int strip = 131;
        EXPECT_EQ(encoded->changedRows, (Runs{{2 * strip, 3 * strip}})) << "the strip's rows, no more";
        EXPECT_EQ(edit->takenRows(), encoded->changedRows);
        EXPECT_FALSE(edit->isComplete()) << "rows not taken are copied later";
        ASSERT_EQ(pixels.completing(encoded->png), edit);
        EXPECT_FALSE(pixels.holdsDecoded(encoded->png));

        pixels.waitForBackground();
        EXPECT_FALSE(pixels.completing(encoded->png));
        EXPECT_TRUE(pixels.holdsDecoded(encoded->png));
        const QImage decoded = *pixels.decode(encoded->png);
        EXPECT_EQ(decoded.cacheKey(), edit->image().cacheKey()) << "the edit's own image, not a decode";
        EXPECT_EQ(decoded, expected);
        EXPECT_EQ(pixels.fullDecodeCount() - decodesBefore, basis.decodedForTheEdit ? 1 : 0);
    }
}

// Edits made one after the other faster than the background completes them: each starts from the
// image of the one before, read where it stands, and every PNG decodes to its own pixels.
TEST(PixelCacheEdit, AnEditStartsFromAnEditStillBeingCompleted)
{
    PixelCache pixels;
    const QImage layer = layerPixels(12);
    PngData png = *pixels.encode(layer);
    pixels.holdBackground(true);
    QImage expected = layer.copy();
    std::vector<std::pair<PngData, QImage>> steps;
    for (int i = 0; i < 6; ++i) {
        const std::shared_ptr<const LayerRows> rows = pixels.rowsOf(png);
        ASSERT_TRUE(rows);
        const std::shared_ptr<CopyOnWriteImage> edit = CopyOnWriteImage::over(rows);
        paintDisc(*edit, expected, QPointF(100 + 150 * i, 50 + 100 * i), 20, 0xff000000u | (0x30405u * (i + 1)));
        const std::optional<PixelCache::EditEncoding> encoded = pixels.encodeEdit(edit, png);
        ASSERT_TRUE(encoded) << i;
        EXPECT_EQ(encoded->png.bytes(), PngCodec::encode(expected)->bytes()) << i;
        const std::shared_ptr<const CopyOnWriteImage> completing = pixels.completing(encoded->png);
        ASSERT_TRUE(completing) << i;
        QImage read(completing->size(), QImage::Format_ARGB32_Premultiplied);
        ASSERT_TRUE(completing->copyRows(0, read.height(), read.bits(), read.bytesPerLine()));
        EXPECT_EQ(read, expected) << "read while being completed, step " << i;
        png = encoded->png;
        steps.emplace_back(png, expected.copy());
    }
    EXPECT_EQ(pixels.fullDecodeCount(), 0);
    // The latest taken over by a decode, the others completed in the background.
    EXPECT_EQ(*pixels.decode(steps.back().first), steps.back().second);
    pixels.waitForBackground();
    for (const auto& [step, image] : steps)
        EXPECT_EQ(*PngCodec::decode(step), image);
    EXPECT_EQ(*pixels.decode(steps[4].first), steps[4].second) << "the latest older snapshot, kept";
    EXPECT_EQ(pixels.fullDecodeCount(), 0);
}

// An edit that turns an opaque layer translucent changes how every strip is written: the whole
// image is compressed, the rows not taken copied first.
TEST(PixelCacheEdit, AnEditThatNeedsEveryStripCompressedCompletesItsImageFirst)
{
    PixelCache pixels;
    const QImage layer = layerPixels(13, true);
    const PngData png = *pixels.encode(layer);
    const std::shared_ptr<CopyOnWriteImage> edit = CopyOnWriteImage::over(pixels.rowsOf(png));
    QImage expected = layer.copy();
    ASSERT_TRUE(edit->take(40, 41));
    for (QImage* image : {&edit->paintable(), &expected})
        image->setPixel(7, 40, 0x80402010);
    const std::optional<PixelCache::EditEncoding> encoded = pixels.encodeEdit(edit, png);
    ASSERT_TRUE(encoded);
    EXPECT_TRUE(edit->isComplete());
    EXPECT_EQ(encoded->png.bytes(), PngCodec::encode(expected)->bytes());
    EXPECT_EQ(*pixels.decode(encoded->png), expected);
}

// An edit of the whole image over more rows than compressedLaterFrom bytes (a move of the whole
// layer) is not compressed as it is stored: its image stands for its PNG at once, for decodes and
// for its levels, and the bytes are made when first read (here, with the background held) or in
// the background. They are those of a whole encoding, a next edit starts from them, and memory
// running out as they are made only delays them.
TEST(PixelCacheEdit, ALargeEditOfTheWholeImageIsCompressedLater)
{
    PixelCache pixels;
    const QImage layer = randomImage(1100, 1000, 21, true);
    ASSERT_GE(layer.sizeInBytes(), PixelCache::compressedLaterFrom);
    const PngData png = *pixels.encode(layer);
    ASSERT_TRUE(pixels.reduced(png, 2));
    pixels.holdBackground(true);

    const auto editOf = [&](const PngData& basis, QImage& expected, const std::function<void(QPainter&)>& paint) {
        const std::shared_ptr<CopyOnWriteImage> edit = CopyOnWriteImage::over(pixels.rowsOf(basis));
        EXPECT_TRUE(edit->take(0, layer.height()));
        for (QImage* image : {&edit->paintable(), &expected}) {
            QPainter painter(image);
            paint(painter);
        }
        return pixels.encodeEdit(edit, basis);
    };
    QImage moved = layer.copy();
    const std::optional<PixelCache::EditEncoding> encoded
        = editOf(png, moved, [](QPainter& p) { p.fillRect(QRect(100, 0, 200, 1000), QColor(20, 90, 200)); });
    ASSERT_TRUE(encoded);
    EXPECT_TRUE(encoded->exact);
    EXPECT_EQ(encoded->changedRows, (Runs{{0, 1000}}));
    EXPECT_FALSE(encoded->png.isMade());
    EXPECT_EQ(*pixels.decode(encoded->png), moved);
    EXPECT_EQ(*pixels.reduced(encoded->png, 2), *PixelCache().reduced(*PngCodec::encode(moved), 2))
        << "the levels brought up to date from the image";
    EXPECT_FALSE(encoded->png.isMade()) << "nothing above needs the bytes";
    EXPECT_EQ(encoded->png.bytes(), PngCodec::encode(moved)->bytes());

    // A next edit, small, does not make the bytes it starts from: its own are made after them.
    QImage painted = moved.copy();
    const std::optional<PixelCache::EditEncoding> later
        = editOf(encoded->png, painted, [](QPainter& p) { p.fillRect(QRect(0, 0, 1100, 1000), QColor(200, 30, 10)); });
    ASSERT_TRUE(later);
    EXPECT_FALSE(later->png.isMade());
    const std::shared_ptr<CopyOnWriteImage> small = CopyOnWriteImage::over(pixels.rowsOf(later->png));
    QImage dotted = painted.copy();
    paintDisc(*small, dotted, QPointF(500, 500), 10, 0xff102030);
    const std::optional<PixelCache::EditEncoding> next = pixels.encodeEdit(small, later->png);
    ASSERT_TRUE(next);
    EXPECT_FALSE(later->png.isMade());
    EXPECT_FALSE(next->png.isMade());
    EXPECT_EQ(*pixels.decode(next->png), dotted);
    EXPECT_EQ(next->png.bytes(), PngCodec::encode(dotted)->bytes());
    EXPECT_TRUE(later->png.isMade());
    EXPECT_EQ(next->changedRows.size(), 1u);

    // Compressed while memory runs out, in the background: the bytes come once it is back.
    QImage darker = layer.copy();
    const std::optional<PixelCache::EditEncoding> starved
        = editOf(png, darker, [](QPainter& p) { p.fillRect(QRect(0, 0, 50, 1000), Qt::black); });
    ASSERT_TRUE(starved);
    ASSERT_FALSE(starved->png.isMade());
    {
        const MemoryShortage::Simulation shortage;
        pixels.holdBackground(false);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_FALSE(starved->png.isMade());
    }
    pixels.waitForBackground();
    EXPECT_TRUE(starved->png.isMade());
    EXPECT_EQ(starved->png.bytes(), PngCodec::encode(darker)->bytes());
}

// An edit that took many of the image's rows, though not all, in memory that was ready, is made
// whole when it is encoded and compressed later, as one of the whole image. One that took as many
// rows in fresh memory (taking every row would fault it in page by page) is compressed later too,
// from the rows it took, and its other rows are copied in the background; one that took too few
// rows to be worth waiting for is compressed at once. A translucent colour on the opaque layer
// makes bytes of another pixel layout, which read every row. The next edit, before anything ran
// in the background, starts from the first one's bytes and image as they are.
TEST(PixelCacheEdit, AnEditOfManyRowsIsCompressedLaterWhetherOrNotItIsMadeWhole)
{
    PixelCache pixels;
    const QImage layer = randomImage(2048, 2048, 5, true);
    const PngData png = *pixels.encode(layer);
    pixels.holdBackground(true);
    struct Case {
        const char* name;
        int first, last; // the rows the edit took and painted
        bool readyMemory;
        QColor colour;
        bool later;
        bool whole; // made whole as it is encoded
    };
    const QColor green(30, 160, 90);
    const QColor translucent(200, 40, 40, 100);
    const Case cases[] = {
        {"a third of the rows", 100, 800, true, green, true, true},
        {"a third of the rows in fresh memory", 100, 800, false, green, true, false},
        {"a translucent third of the rows in fresh memory", 100, 800, false, translucent, true, false},
        {"too few rows to wait for", 100, 300, true, green, false, false},
    };
    ASSERT_LT(qint64(200) * layer.bytesPerLine(), PixelCache::compressedLaterFrom);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LargeImageAllocation::returnKeptMemory();
        if (c.readyMemory) {
            LargeImageAllocation::makeReady({layer.size()});
            LargeImageAllocation::waitForReadyMemory();
        }
        const std::shared_ptr<CopyOnWriteImage> edit = CopyOnWriteImage::over(pixels.rowsOf(png));
        ASSERT_EQ(edit->hasReadyMemory(), c.readyMemory);
        ASSERT_TRUE(edit->take(c.first, c.last));
        QImage expected = layer.copy();
        for (QImage* image : {&edit->paintable(), &expected}) {
            QPainter painter(image);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.fillRect(QRect(300, c.first, 900, c.last - c.first), c.colour);
        }
        const std::optional<PixelCache::EditEncoding> encoded = pixels.encodeEdit(edit, png);
        ASSERT_TRUE(encoded);
        EXPECT_EQ(encoded->png.isMade(), !c.later);
        EXPECT_EQ(edit->isComplete(), c.whole);

        // The next edit, a band lower, over the first one's PNG as it stands.
        QImage expectedNext = expected.copy();
        const std::shared_ptr<CopyOnWriteImage> next = CopyOnWriteImage::over(pixels.rowsOf(encoded->png));
        ASSERT_TRUE(next);
        ASSERT_TRUE(next->take(c.last - 50, c.last + 150));
        for (QImage* image : {&next->paintable(), &expectedNext})
            QPainter(image).fillRect(QRect(0, c.last - 50, 700, 200), QColor(250, 220, 10));
        const std::optional<PixelCache::EditEncoding> nextEncoded = pixels.encodeEdit(next, encoded->png);
        ASSERT_TRUE(nextEncoded);

        EXPECT_EQ(*pixels.decode(encoded->png), expected);
        EXPECT_EQ(encoded->png.bytes(), PngCodec::encode(expected)->bytes());
        EXPECT_EQ(*pixels.decode(nextEncoded->png), expectedNext);
        EXPECT_EQ(nextEncoded->png.bytes(), PngCodec::encode(expectedNext)->bytes());
        pixels.holdBackground(false);
        pixels.waitForBackground();
        EXPECT_TRUE(edit->isComplete());
        pixels.holdBackground(true);
    }
}

// Nothing painted, or pixels painted as they were: the PNG the edit started from, unchanged.
TEST(PixelCacheEdit, AnEditThatChangesNothingIsItsBasis)
{
    PixelCache pixels;
    const QImage layer = layerPixels(14);
    const PngData png = *pixels.encode(layer);
    const std::shared_ptr<CopyOnWriteImage> edit = CopyOnWriteImage::over(pixels.rowsOf(png));
    ASSERT_TRUE(edit->take(200, 300));
    const std::optional<PixelCache::EditEncoding> encoded = pixels.encodeEdit(edit, png);
    ASSERT_TRUE(encoded);
    EXPECT_TRUE(encoded->png.sharesBufferWith(png));
}

// Older snapshots are kept as they would be had each edit's image been complete at once: of
// the images edits superseded, the latest only.
TEST(PixelCacheEdit, EditsSupersededBeforeTheirImagesAreCompleteAreKeptAsOlderSnapshots)
{
    PixelCache pixels;
    PngData png = *pixels.encode(layerPixels(15));
    QImage expected = layerPixels(15);
    std::vector<PngData> steps{png};
    for (int i = 0; i < 4; ++i) {
        const std::shared_ptr<CopyOnWriteImage> edit = CopyOnWriteImage::over(pixels.rowsOf(png));
        paintDisc(*edit, expected, QPointF(500, 100 + 100 * i), 10, 0xffff0000);
        png = pixels.encodeEdit(edit, png)->png;
        steps.push_back(png);
    }
    pixels.waitForBackground();
    EXPECT_EQ(pixels.decodedCount(), 2) << "the current image and the latest older snapshot";
    EXPECT_TRUE(pixels.holdsDecoded(steps[4]));
    EXPECT_TRUE(pixels.holdsDecoded(steps[3]));
}

// An edit's image completed in the background just as a later edit supersedes its PNG is kept as
// an older snapshot all the same: it goes once a newer one is superseded.
TEST(PixelCacheEdit, AnImageCompletedAsItsPngIsSupersededIsAnOlderSnapshot)
{
    PixelCache pixels;
    QImage expected = layerPixels(16);
    std::vector<PngData> steps{*pixels.encode(expected)};
    pixels.holdBackground(true);
    for (int i = 0; i < 3; ++i) {
        // The second edit supersedes the first's PNG, whose image is still being completed; the
        // completion lands once the PNG has taken its basis's place.
        if (i == 1)
            pixels.setAfterSupersedingForTesting([&pixels] { pixels.waitForBackground(); });
        const std::shared_ptr<CopyOnWriteImage> edit = CopyOnWriteImage::over(pixels.rowsOf(steps.back()));
        paintDisc(*edit, expected, QPointF(500, 100 + 150 * i), 10, 0xff00ff00);
        const std::optional<PixelCache::EditEncoding> encoded = pixels.encodeEdit(edit, steps.back());
        ASSERT_TRUE(encoded);
        if (i == 0) {
            ASSERT_TRUE(pixels.completing(encoded->png));
        }
        pixels.setAfterSupersedingForTesting({});
        steps.push_back(encoded->png);
    }
    pixels.waitForBackground();
    EXPECT_FALSE(pixels.holdsDecoded(steps[1])) << "superseded, and an older snapshot than the latest";
    EXPECT_TRUE(pixels.holdsDecoded(steps[2]));
    EXPECT_TRUE(pixels.holdsDecoded(steps[3]));
    EXPECT_EQ(pixels.decodedCount(), 2);
    EXPECT_EQ(*pixels.decode(steps[3]), expected);
}

// An edit's image completed in the background only after later steps were superseded (the
// background runs below the program's other threads and may lag far behind a busy editor) is
// older than the latest older snapshot, and takes nothing's place: the step an undo goes to stays
// decoded, the late one goes. The steps after it are whole at once, so they are kept as soon as
// they are made.
TEST(PixelCacheEdit, AnImageCompletedAfterLaterStepsWereSupersededIsNotKeptInTheirPlace)
{
    for (const int later : {2, 4}) {
        SCOPED_TRACE(std::to_string(later) + " steps after the one being completed");
        PixelCache pixels;
        QImage expected = layerPixels(17);
        std::vector<PngData> steps{*pixels.encode(expected)};
        pixels.holdBackground(true);
        for (int i = 0; i <= later; ++i) {
            const std::shared_ptr<CopyOnWriteImage> edit = CopyOnWriteImage::over(pixels.rowsOf(steps.back()));
            paintDisc(*edit, expected, QPointF(500, 100 + 90 * i), 10, 0xff0000ff);
            if (i > 0) {
                ASSERT_TRUE(edit->complete(CopyOnWriteImage::Completion::atOnce));
            }
            const std::optional<PixelCache::EditEncoding> encoded = pixels.encodeEdit(edit, steps.back());
            ASSERT_TRUE(encoded);
            if (i == 0) {
                ASSERT_TRUE(pixels.completing(encoded->png)) << "its image is completed in the background";
            }
            steps.push_back(encoded->png);
        }
        ASSERT_TRUE(pixels.holdsDecoded(steps[size_t(later)])) << "the latest older snapshot";
        pixels.waitForBackground();
        EXPECT_FALSE(pixels.completing(steps[1]));
        EXPECT_FALSE(pixels.holdsDecoded(steps[1])) << "completed late, older than the latest older snapshot";
        EXPECT_TRUE(pixels.holdsDecoded(steps[size_t(later)])) << "the step an undo goes to";
        EXPECT_TRUE(pixels.holdsDecoded(steps.back()));
        EXPECT_EQ(pixels.decodedCount(), 2);
        EXPECT_EQ(*pixels.decode(steps.back()), expected);
    }
}

// With no project open, the cache lets go of everything: what it keeps, the images waiting to be
// made in the background, and the memory kept for the next image of a size.
TEST(PixelCacheEdit, ReleasingEverythingLeavesNothingKept)
{
    PixelCache pixels;
    const QImage layer = randomImage(1200, 900, 17, true); // above the size whose memory is kept
    const PngData png = *pixels.encode(layer);
    ASSERT_TRUE(pixels.reduced(png, 2));
    pixels.holdBackground(true);
    const std::shared_ptr<CopyOnWriteImage> edit = CopyOnWriteImage::over(pixels.rowsOf(png));
    QImage expected = layer.copy();
    paintDisc(*edit, expected, QPointF(300, 300), 20, 0xff0000ff);
    const std::optional<PixelCache::EditEncoding> encoded = pixels.encodeEdit(edit, png);
    ASSERT_TRUE(encoded);
    ASSERT_TRUE(pixels.completing(encoded->png));

    pixels.releaseEverything();
    pixels.waitForBackground();
    EXPECT_FALSE(pixels.completing(encoded->png));
    EXPECT_EQ(pixels.decodedCount(), 0);
    EXPECT_EQ(pixels.reducedCount(), 0);
    EXPECT_EQ(LargeImageAllocation::keptBytes(), 0u);
    // What was let go is made again when asked for.
    EXPECT_EQ(*pixels.decode(encoded->png), expected);
}

}

namespace {

// An edit of every row of the layer, compressed later, and the image it leaves.
struct LaterEdit {
    PngData png;
    QImage expected;
};

LaterEdit laterEdit(PixelCache& pixels, const PngData& basis, const QImage& before, QRect painted, QColor color)
{
    const std::shared_ptr<CopyOnWriteImage> edit = CopyOnWriteImage::over(pixels.rowsOf(basis));
    EXPECT_TRUE(edit->take(0, before.height()));
    QImage expected = before.copy();
    for (QImage* image : {&edit->paintable(), &expected})
        QPainter(image).fillRect(painted, color);
    const std::optional<PixelCache::EditEncoding> encoded = pixels.encodeEdit(edit, basis);
    EXPECT_TRUE(encoded);
    EXPECT_FALSE(encoded && encoded->png.isMade());
    return {encoded ? encoded->png : PngData(), expected};
}

}

// Memory that stays short while bytes made later are wanted never ends the program: each reader
// (the background, a decode from the bytes, the next edit, a write) is told, and nothing is lost:
// once memory is back, the background makes the bytes, and they are those of the edit's image.
TEST(PixelCacheEdit, ALastingShortageIsReportedToEveryReaderOfBytesMadeLater)
{
    PixelCache pixels;
    const QImage layer = randomImage(1100, 1000, 23, true);
    const PngData png = *pixels.encode(layer);
    pixels.holdBackground(true);
    const LaterEdit moved = laterEdit(pixels, png, layer, QRect(0, 0, 60, 1000), QColor(10, 200, 90));
    ASSERT_FALSE(moved.png.isEmpty());
    // A stroke painted on it, stored while memory is short.
    const std::shared_ptr<CopyOnWriteImage> stroke = CopyOnWriteImage::over(pixels.rowsOf(moved.png));
    QImage stroked = moved.expected.copy();
    paintDisc(*stroke, stroked, QPointF(500, 500), 10, 0xff102030);
    std::optional<PixelCache::EditEncoding> next;
    {
        const MemoryShortage::Simulation shortage;
        pixels.holdBackground(false);
        pixels.waitForBackground(); // the background tries, and tries again later
        EXPECT_FALSE(moved.png.isMade());
        EXPECT_FALSE(moved.png.tryMake());
        EXPECT_THROW(moved.png.make(), std::bad_alloc);
        EXPECT_THROW((void)moved.png.size(), std::bad_alloc);
        EXPECT_FALSE(PngCodec::decodeChecked(moved.png).ok()) << "a decode from the bytes fails as any decode does";

        // What the canvas shows stands meanwhile.
        EXPECT_EQ(*pixels.decode(moved.png), moved.expected);
        // The next edit does not wait for the bytes of the one before: it is stored, its own bytes
        // to be made after them.
        next = pixels.encodeEdit(stroke, moved.png);
        ASSERT_TRUE(next);
        EXPECT_FALSE(next->png.isMade());
        EXPECT_EQ(*pixels.decode(next->png), stroked);
        pixels.waitForBackground();
        EXPECT_FALSE(next->png.isMade());
    }
    pixels.waitForBackground();
    ASSERT_TRUE(moved.png.isMade()) << "made by the background once memory is back";
    ASSERT_TRUE(next->png.isMade());
    EXPECT_EQ(next->png.bytes(), PngCodec::encode(stroked)->bytes());
    EXPECT_EQ(moved.png.bytes(), PngCodec::encode(moved.expected)->bytes());

    const std::shared_ptr<CopyOnWriteImage> again = CopyOnWriteImage::over(pixels.rowsOf(moved.png));
    QImage dotted = moved.expected.copy();
    paintDisc(*again, dotted, QPointF(500, 500), 10, 0xff102030);
    const std::optional<PixelCache::EditEncoding> stored = pixels.encodeEdit(again, moved.png);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->png.bytes(), PngCodec::encode(dotted)->bytes());
}

// An edit of many rows that took only those is completed in the background even while memory for
// its bytes runs short: its image stands for it, and its bytes are made once memory is back.
TEST(PixelCacheEdit, AnEditCompressedLaterFromTheRowsItTookIsCompletedThroughAShortage)
{
    PixelCache pixels;
    const QImage layer = randomImage(2048, 2048, 31, true);
    const PngData png = *pixels.encode(layer);
    pixels.holdBackground(true);
    LargeImageAllocation::returnKeptMemory(); // fresh memory: the edit keeps to its rows
    const std::shared_ptr<CopyOnWriteImage> edit = CopyOnWriteImage::over(pixels.rowsOf(png));
    ASSERT_TRUE(edit && !edit->hasReadyMemory());
    ASSERT_TRUE(edit->take(100, 800));
    QImage expected = layer.copy();
    for (QImage* image : {&edit->paintable(), &expected})
        QPainter(image).fillRect(QRect(300, 100, 900, 700), QColor(30, 160, 90));
    const std::optional<PixelCache::EditEncoding> encoded = pixels.encodeEdit(edit, png);
    ASSERT_TRUE(encoded);
    ASSERT_FALSE(encoded->png.isMade());
    ASSERT_FALSE(edit->isComplete());
    {
        const MemoryShortage::Simulation shortage;
        pixels.holdBackground(false);
        pixels.waitForBackground();
        EXPECT_FALSE(encoded->png.isMade());
        EXPECT_TRUE(edit->isComplete());
        EXPECT_EQ(*pixels.decode(encoded->png), expected);
    }
    pixels.waitForBackground();
    ASSERT_TRUE(encoded->png.isMade()) << "made by the background once memory is back";
    EXPECT_EQ(encoded->png.bytes(), PngCodec::encode(expected)->bytes());
}

// Closing the last project right after a large edit does not wait for its compression, which
// nobody may need then: the compression in the background is asked to stop between two strips and
// is not waited for. A value still held is made later all the same.
TEST(PixelCacheEdit, ReleasingEverythingStopsACompressionUnderWayWithoutWaitingForIt)
{
    PixelCache pixels;
    const QImage layer = randomImage(1100, 4000, 29, true);
    const PngData png = *pixels.encode(layer);
    pixels.holdBackground(true);
    const LaterEdit moved = laterEdit(pixels, png, layer, QRect(30, 0, 200, 4000), QColor(200, 30, 90));
    ASSERT_FALSE(moved.png.isEmpty());

    // The background's strips wait until the test lets them go (or long past any wait of a
    // release that did not wait).
    std::atomic<int> begun{0};
    HeldGate letGo;
    std::atomic<int> stopsSeen{0};
    PendingCompressions::setBeforeEachStripForTesting([&](bool givesWay) {
        // Once let go, the background makes the value again: those strips are not the stopped ones.
        if (!givesWay || letGo.isOpen())
            return;
        ++begun;
        letGo.wait();
        stopsSeen += PendingCompressions::stopRequested() ? 1 : 0;
    });
    pixels.holdBackground(false);
    while (begun == 0)
        std::this_thread::yield();
    pixels.releaseEverything();
    EXPECT_FALSE(letGo.timedOut()) << "releasing everything waited for the compression's strips";
    letGo.open();
    pixels.waitForBackground();
    PendingCompressions::setBeforeEachStripForTesting({});

    EXPECT_EQ(stopsSeen, begun) << "every strip the background began was asked to stop";
    EXPECT_EQ(moved.png.bytes(), PngCodec::encode(moved.expected)->bytes());
}

// An edit of the whole image right after another whose bytes are still being compressed does not
// wait for them: its own bytes are made after them, in the background, from their strips then.
// Whatever the two images' pixels (opaque or not, the layout of their strips differing), the
// bytes are the whole image's encoding and the levels those of its pixels.
TEST(PixelCacheEdit, AWholeEditOfBytesStillToBeMadeIsStoredWithoutMakingThem)
{
    struct Case {
        const char* name;
        bool opaqueLayer;
        QColor first, second; // the colours of the two edits
    };
    const Case cases[] = {
        {"opaque, then opaque", true, QColor(20, 90, 200), QColor(200, 30, 10)},
        {"opaque, then a translucent edit", true, QColor(20, 90, 200), QColor(200, 30, 10, 0)},
        {"translucent, then made opaque", false, QColor(20, 90, 200, 120), QColor(200, 30, 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PixelCache pixels;
        const QImage layer = randomImage(1100, 1000, 31, c.opaqueLayer);
        const PngData png = *pixels.encode(layer);
        ASSERT_TRUE(pixels.reduced(png, 2));
        pixels.holdBackground(true);
        const LaterEdit first = laterEdit(pixels, png, layer, QRect(0, 0, 300, 1000), c.first);
        ASSERT_FALSE(first.png.isEmpty());
        // Over every row: a painter's clear leaves the image translucent, a fill over it opaque.
        const std::shared_ptr<CopyOnWriteImage> edit = CopyOnWriteImage::over(pixels.rowsOf(first.png));
        ASSERT_TRUE(edit->take(0, layer.height()));
        QImage expected = first.expected.copy();
        for (QImage* image : {&edit->paintable(), &expected}) {
            QPainter painter(image);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.fillRect(QRect(0, 200, 1100, 500), c.second);
            if (c.second.alpha() == 255)
                painter.fillRect(image->rect(), c.second);
        }
        const std::optional<PixelCache::EditEncoding> second = pixels.encodeEdit(edit, first.png);
        ASSERT_TRUE(second);
        EXPECT_FALSE(first.png.isMade()) << "the edit before is not made on this thread";
        EXPECT_FALSE(second->png.isMade());
        EXPECT_TRUE(second->exact);
        EXPECT_EQ(*pixels.decode(second->png), expected);
        EXPECT_EQ(*pixels.reduced(second->png, 2), *PixelCache().reduced(*PngCodec::encode(expected), 2));

        pixels.holdBackground(false);
        pixels.waitForBackground();
        ASSERT_TRUE(first.png.isMade());
        ASSERT_TRUE(second->png.isMade());
        EXPECT_EQ(first.png.bytes(), PngCodec::encode(first.expected)->bytes());
        EXPECT_EQ(second->png.bytes(), PngCodec::encode(expected)->bytes());
    }
}

// An edit that paints the pixels of bytes still to be made as they were is those bytes; a third
// edit after two still to be made waits for neither; memory running out as they are made is told
// to whoever reads them and they are made once it is back.
TEST(PixelCacheEdit, EditsAfterBytesStillToBeMadeChangeNothingOrFollowOneAnother)
{
    PixelCache pixels;
    const QImage layer = randomImage(1100, 1000, 37, true);
    const PngData png = *pixels.encode(layer);
    pixels.holdBackground(true);
    const LaterEdit first = laterEdit(pixels, png, layer, QRect(0, 0, 100, 1000), QColor(40, 40, 40));

    const std::shared_ptr<CopyOnWriteImage> same = CopyOnWriteImage::over(pixels.rowsOf(first.png));
    ASSERT_TRUE(same->take(0, layer.height()));
    QPainter(&same->paintable()).fillRect(QRect(0, 0, 100, 1000), QColor(40, 40, 40));
    const std::optional<PixelCache::EditEncoding> unchanged = pixels.encodeEdit(same, first.png);
    ASSERT_TRUE(unchanged);
    EXPECT_EQ(unchanged->png, first.png);
    EXPECT_TRUE(unchanged->changedRows.empty());

    const LaterEdit second = laterEdit(pixels, first.png, first.expected, QRect(200, 0, 300, 1000), QColor(90, 10, 60));
    const LaterEdit third = laterEdit(pixels, second.png, second.expected, QRect(500, 0, 100, 1000), QColor(5, 250, 5));
    EXPECT_FALSE(first.png.isMade());
    EXPECT_FALSE(second.png.isMade());
    {
        const MemoryShortage::Simulation shortage;
        pixels.holdBackground(false);
        pixels.waitForBackground();
        EXPECT_FALSE(third.png.isMade());
        EXPECT_THROW(third.png.make(), std::bad_alloc);
        EXPECT_EQ(*pixels.decode(third.png), third.expected) << "what the canvas shows stands meanwhile";
    }
    pixels.waitForBackground();
    for (const LaterEdit* edit : {&first, &second, &third}) {
        ASSERT_TRUE(edit->png.isMade());
        EXPECT_EQ(edit->png.bytes(), PngCodec::encode(edit->expected)->bytes());
    }
}
