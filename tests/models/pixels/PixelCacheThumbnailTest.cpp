#include "models/pixels/PixelCache.h"

#include "common/ImageOpenings.h"
#include "models/png/PngCodec.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <vector>

namespace {

PngData picture(int width, int height, QRgb colour)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return *PngCodec::encode(image);
}

// One copy per PNG value and size: asked again, for a copy of the value too, the same image
// comes back; equal bytes in another value are another value.
TEST(PixelCacheThumbnails, MakesACopyOncePerPngValueAndSize)
{
    PixelCache cache;
    const PngData png = picture(900, 600, qRgb(10, 120, 200));
    const QImage first = *cache.thumbnail(png, QSize(30, 20));
    EXPECT_EQ(first.size(), QSize(30, 20));
    EXPECT_EQ(first.pixel(15, 10), qRgb(10, 120, 200));

    const PngData copy = png;
    EXPECT_EQ(cache.thumbnail(copy, QSize(30, 20))->cacheKey(), first.cacheKey());
    const QImage other = *cache.thumbnail(png, QSize(60, 40));
    EXPECT_NE(other.cacheKey(), first.cacheKey());
    EXPECT_EQ(cache.thumbnail(png, QSize(60, 40))->cacheKey(), other.cacheKey());
    EXPECT_EQ(cache.reducedCount(), 1);

    const PngData sameBytes(QByteArray(png.bytes().constData(), png.size()));
    EXPECT_NE(cache.thumbnail(sameBytes, QSize(30, 20))->cacheKey(), first.cacheKey());
    EXPECT_EQ(cache.reducedCount(), 2);
}

// The cache holds no PNG alive: once a value is gone its entry goes at the next addition, and
// past the capacity the least recently used value goes.
TEST(PixelCacheThumbnails, KeepsNoValueAliveAndNoMoreThanItsCapacity)
{
    // No decoded image is kept (a kept image holds its PNG): only the reduced copies are tested.
    PixelCache cache(PixelCache::Limits{.decodedBytes = 0, .reducedCopies = 2});
    std::weak_ptr<const void> gone;
    {
        const PngData passing = picture(40, 30, qRgb(1, 2, 3));
        gone = passing.weakBuffer();
        ASSERT_TRUE(cache.thumbnail(passing, QSize(8, 6)));
        ASSERT_EQ(cache.decodedCount(), 0);
    }
    EXPECT_TRUE(gone.expired()) << "the cache kept the value alive";
    const PngData a = picture(40, 30, qRgb(4, 5, 6));
    ASSERT_TRUE(cache.thumbnail(a, QSize(8, 6)));
    EXPECT_EQ(cache.reducedCount(), 1);

    const PngData b = picture(40, 30, qRgb(7, 8, 9));
    const PngData c = picture(40, 30, qRgb(10, 11, 12));
    const QImage fromA = *cache.thumbnail(a, QSize(8, 6));
    ASSERT_TRUE(cache.thumbnail(b, QSize(8, 6)));
    ASSERT_TRUE(cache.thumbnail(a, QSize(8, 6))); // a is the more recent one
    ASSERT_TRUE(cache.thumbnail(c, QSize(8, 6)));
    EXPECT_EQ(cache.reducedCount(), 2);
    EXPECT_EQ(cache.thumbnail(a, QSize(8, 6))->cacheKey(), fromA.cacheKey()) << "b went first";
}

// A history of edits keeps every snapshot's PNG alive, but the views show the layer as it is
// now and, after an undo, the step before: an edit drops the thumbnails of older snapshots.
TEST(PixelCacheThumbnails, KeepsNoThumbnailsOfSnapshotsThatEditsSuperseded)
{
    // No decoded image is kept, so a PNG lives as long as the history holds it.
    PixelCache cache(PixelCache::Limits{.decodedBytes = 0});
    QImage image(300, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(qRgb(200, 200, 200));
    std::vector<PngData> history{*cache.encode(image)};
    std::vector<qint64> shown{cache.thumbnail(history.back(), QSize(30, 20))->cacheKey()};
    for (int step = 1; step <= 5; ++step) {
        image.setPixel(step * 40, step * 30, qRgb(0, 0, step * 40));
        history.push_back(*cache.encode(image, history.back()));
        shown.push_back(cache.thumbnail(history.back(), QSize(30, 20))->cacheKey());
    }
    EXPECT_EQ(cache.reducedCount(), 2) << "the layer now and the step an undo goes back to";

    // Undo: the step before is shown at once, and is current again when it is edited anew.
    EXPECT_EQ(cache.thumbnail(history[4], QSize(30, 20))->cacheKey(), shown[4]);
    history.resize(5);
    image.setPixel(5, 5, qRgb(255, 0, 0));
    history.push_back(*cache.encode(image, history.back()));
    ASSERT_TRUE(cache.thumbnail(history.back(), QSize(30, 20)));
    EXPECT_EQ(cache.thumbnail(history[4], QSize(30, 20))->cacheKey(), shown[4]);
    EXPECT_EQ(cache.reducedCount(), 2) << "the redone step's value is gone, the one before the undo was dropped";
}

// Smooth colour with a little noise, opaque.
QImage photoLike(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = qRgb((x * 255 / width + (x * y) % 7) & 0xff, y * 255 / height, (x + y) % 256);
    }
    return image;
}

// An edit's reduced copy, made from the one before it by reducing again only the rows the edit
// changed, gives the very thumbnails a reduction of the whole edited image gives: at the edges
// of the image, and where a block of reduced rows straddles two strips of the encoding.
TEST(PixelCacheThumbnails, AnEditsCopyFromItsChangedRowsEqualsOneFromTheWholeImage)
{
    struct Case {
        const char* name;
        QRect painted;
    };
    // 1100 × 750: four image rows per reduced row; 158 rows per strip, so block 39 (rows
    // 156-159) reaches into strips 0 and 1.
    const Case cases[] = {
        {"first row", QRect(10, 0, 500, 1)},
        {"the row before a strip boundary", QRect(200, 157, 300, 1)},
        {"the row after a strip boundary", QRect(200, 158, 300, 1)},
        {"a band over several strips", QRect(0, 300, 1100, 250)},
        {"last row", QRect(600, 749, 500, 1)},
        {"one pixel", QRect(1099, 400, 1, 1)},
    };
    const QSize sizes[] = {QSize(40, 27), QSize(137, 93)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PixelCache carried;
        const QImage before = photoLike(1100, 750);
        const PngData original = *carried.encode(before);
        for (const QSize size : sizes)
            ASSERT_TRUE(carried.thumbnail(original, size));

        QImage after = before.copy();
        {
            QPainter painter(&after);
            painter.fillRect(c.painted, QColor(250, 10, 30));
        }
        const PngData edited = *carried.encode(after, original);
        EXPECT_EQ(carried.reducedCount(), 2) << "the edit's copy was made from the original's";

        PixelCache whole;
        for (const QSize size : sizes) {
            SCOPED_TRACE(size.width());
            const std::optional<QImage> fromRows = carried.thumbnail(edited, size);
            const std::optional<QImage> fromWhole = whole.thumbnail(edited, size);
            ASSERT_TRUE(fromRows && fromWhole);
            EXPECT_EQ(*fromRows, *fromWhole);
        }
    }
}

// The reduced copy is written in parallel bands of rows, through one opening made before they
// start, never by each band on its own (a race on the image's count of changes; and an edit's
// copy starts out shared with the original's, so each band would write into a copy of its
// own). A thumbnail of the reduced copy's own size is that copy.
TEST(PixelCacheThumbnails, BandsWriteTheReducedCopyThroughOneOpening)
{
    PixelCache cache;
    const QImage before = photoLike(1100, 750);
    const PngData original = *cache.encode(before);
    const QSize reducedSize(275, 188); // four image pixels a side per reduced pixel
    const QImage reduced = *cache.thumbnail(original, reducedSize);
    ASSERT_EQ(reduced.size(), reducedSize);
    EXPECT_LE(writeOpenings(reduced), 1u);
    const QImage reducedAsItWas = reduced.copy();

    QImage after = before.copy();
    {
        QPainter painter(&after);
        painter.fillRect(QRect(0, 100, 1100, 500), QColor(250, 10, 30));
    }
    const PngData edited = *cache.encode(after, original);
    const QImage carried = *cache.thumbnail(edited, reducedSize);
    EXPECT_LE(writeOpenings(carried), 2u); // copied from the original's, then written
    EXPECT_EQ(carried, *PixelCache().thumbnail(edited, reducedSize));
    EXPECT_EQ(reduced, reducedAsItWas);
    EXPECT_EQ(*cache.thumbnail(original, reducedSize), reducedAsItWas);
}

// Without a copy of the original there is nothing to carry over; with one of another size
// (the image was resized), nothing is carried over either.
TEST(PixelCacheThumbnails, CarriesNothingOverWithoutAFittingCopy)
{
    PixelCache cache;
    const PngData original = *cache.encode(photoLike(1100, 750));
    ASSERT_TRUE(cache.encode(photoLike(1100, 750).copy(0, 0, 1100, 740), original));
    EXPECT_EQ(cache.reducedCount(), 0);

    const PngData small = *cache.encode(photoLike(800, 750));
    ASSERT_TRUE(cache.thumbnail(small, QSize(40, 37)));
    ASSERT_TRUE(cache.encode(photoLike(1100, 750), small));
    EXPECT_EQ(cache.reducedCount(), 1) << "the resized image's copy is made when first asked for";
}

TEST(PixelCacheThumbnails, AnswersNothingForBytesThatDoNotDecodeOrAnEmptySize)
{
    PixelCache cache;
    EXPECT_FALSE(cache.thumbnail(PngData(QByteArray("not a png")), QSize(10, 10)));
    EXPECT_FALSE(cache.thumbnail(PngData(), QSize(10, 10)));
    EXPECT_FALSE(cache.thumbnail(picture(40, 30, qRgb(1, 2, 3)), QSize(0, 10)));
}

}
