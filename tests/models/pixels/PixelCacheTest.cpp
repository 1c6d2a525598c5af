#include "models/pixels/PixelCache.h"

#include "models/png/PngCodec.h"
#include "models/png/PngTestSupport.h"
#include "support/MemoryShortage.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using namespace PngTestSupport;

namespace {

TEST(PixelCache, SameBytesAreDecodedOnceAndShared)
{
    PixelCache pixels;
    const QImage image = randomImage(64, 48, 21);
    const PngData png = *pixels.encode(image);

    // Freshly encoded bytes hand back the very image they were made from.
    const QImage first = *pixels.decode(png);
    EXPECT_EQ(first.cacheKey(), image.cacheKey());
    EXPECT_EQ(pixels.fullDecodeCount(), 0);

    // Other bytes, decoded twice: one decode, one shared image.
    const PngData copy(QByteArray(png.bytes().constData(), png.size()));
    ASSERT_FALSE(copy.sharesBufferWith(png));
    const QImage a = *pixels.decode(copy);
    const QImage b = *pixels.decode(PngData(copy));
    EXPECT_EQ(a, image);
    EXPECT_NE(a.cacheKey(), image.cacheKey());
    EXPECT_EQ(a.cacheKey(), b.cacheKey());
    EXPECT_EQ(pixels.fullDecodeCount(), 1);

    // A caller that paints into its image detaches; the cached pixels stay as they were.
    QImage edited = a;
    edited.setPixel(0, 0, 0xff123456);
    EXPECT_EQ(*pixels.decode(copy), image);

    pixels.clear();
    const QImage fresh = *pixels.decode(copy);
    EXPECT_NE(fresh.cacheKey(), a.cacheKey());
    EXPECT_EQ(fresh, image);
    EXPECT_EQ(pixels.fullDecodeCount(), 2);
}

// The cache holds on to each buffer it is keyed by, so a buffer address freed by one
// value and reused by another can never answer with the old image.
TEST(PixelCache, ReusedBufferAddressesNeverServeStaleImages)
{
    PixelCache pixels;
    for (int i = 0; i < 40; ++i) {
        QImage solid(5, 4, QImage::Format_ARGB32_Premultiplied);
        solid.fill(qRgba(i * 6, 255 - i * 6, 3 * i, 255));
        const QByteArray bytes = pixels.encode(solid)->bytes();
        // A new buffer with the same bytes each time, the previous one released.
        const PngData png(QByteArray(bytes.constData(), bytes.size()));
        EXPECT_EQ(*pixels.decode(png), solid) << i;
    }
}

// Input that is not valid premultiplied data is written clamped; the cache must then
// answer what a fresh decode answers, not the input.
TEST(PixelCache, InvalidPremultipliedInputIsNotKeptAsItsOwnDecode)
{
    PixelCache pixels;
    QImage bad(2, 1, QImage::Format_ARGB32_Premultiplied);
    reinterpret_cast<QRgb*>(bad.scanLine(0))[0] = 0x80ff0000; // red 255 above alpha 128
    reinterpret_cast<QRgb*>(bad.scanLine(0))[1] = 0x80400000;
    const PngData png = *pixels.encode(bad);
    const QImage cached = *pixels.decode(png);
    EXPECT_EQ(cached, *PngCodec::decode(PngData(png.bytes())));
    EXPECT_EQ(reinterpret_cast<const QRgb*>(cached.constScanLine(0))[0], 0x80800000u);
    EXPECT_EQ(reinterpret_cast<const QRgb*>(cached.constScanLine(0))[1], 0x80400000u);
}

// A whole image compressed in the background: its bytes are encode's, made later, and the image
// stands for them meanwhile; pixels that would not come back from bytes as they are (a colour
// above its alpha) are encoded at once and decode as the bytes do.
TEST(PixelCache, AnImageEncodedInTheBackgroundGivesEncodesBytes)
{
    QImage invalid = randomImage(40, 30, 5);
    reinterpret_cast<QRgb*>(invalid.scanLine(29))[39] = 0x80ff0000;
    const struct {
        const char* name;
        QImage image;
        bool later;
    } cases[] = {
        {"valid pixels", randomImage(40, 30, 4), true},
        {"a colour above its alpha", invalid, false},
    };
    for (const auto& c : cases) {
        PixelCache pixels;
        pixels.holdBackground(true);
        const std::optional<PngData> png = pixels.encodeInBackground(c.image);
        ASSERT_TRUE(png) << c.name;
        EXPECT_EQ(!png->isMade(), c.later) << c.name;
        const QImage decoded = *pixels.decode(*png);
        EXPECT_EQ(!png->isMade(), c.later) << c.name; // the image stood for the bytes
        EXPECT_EQ(pixels.fullDecodeCount(), c.later ? 0 : 1) << c.name;
        pixels.holdBackground(false);
        pixels.waitForBackground();
        EXPECT_TRUE(png->isMade()) << c.name;
        EXPECT_EQ(png->bytes(), PngCodec::encode(c.image)->bytes()) << c.name;
        EXPECT_EQ(decoded, *PngCodec::decode(PngData(png->bytes()))) << c.name;
    }
    PixelCache pixels;
    EXPECT_FALSE(pixels.encodeInBackground(QImage()));
}

TEST(PixelCache, ConcurrentDecodesAgree)
{
    PixelCache pixels;
    const QImage image = randomImage(300, 200, 9);
    const PngData png(QByteArray(pixels.encode(image)->bytes()));
    std::vector<std::thread> threads;
    std::vector<int> good(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5; ++i) {
                if (i == 2 && t % 2)
                    pixels.clear();
                const std::optional<QImage> decoded = pixels.decode(png);
                good[size_t(t)] += decoded && *decoded == image;
            }
        });
    for (std::thread& t : threads)
        t.join();
    for (int count : good)
        EXPECT_EQ(count, 5);
}

}

namespace {

// With a budget that holds nothing, what is shown is still decoded once; an edit of a shown
// layer is kept without a decode, shown in its basis's place.
TEST(PixelCache, WhatIsShownIsDecodedOnceWhateverTheBudget)
{
    PixelCache pixels(PixelCache::Limits{.decodedBytes = 1});
    std::vector<PngData> layers;
    for (int i = 0; i < 3; ++i)
        layers.push_back(*PngCodec::encode(randomImage(120, 80, 30 + i, true)));
    const int canvas = 0;
    pixels.show(&canvas, layers);
    for (int round = 0; round < 3; ++round) {
        for (const PngData& layer : layers)
            ASSERT_TRUE(pixels.decode(layer));
        // Something else decoded in between, as another tab's thumbnails are.
        ASSERT_TRUE(pixels.decode(*PngCodec::encode(randomImage(120, 80, 40 + round, true))));
    }
    EXPECT_EQ(pixels.fullDecodeCount(), 3 + 3);

    QImage edited = *pixels.decode(layers[1]);
    edited.setPixel(5, 5, 0xff102030);
    const PngData edit = *pixels.encode(edited, layers[1]);
    ASSERT_TRUE(pixels.decode(edit));
    EXPECT_EQ(pixels.fullDecodeCount(), 6) << "the edit's image is kept as its decode";
    pixels.show(&canvas, {layers[0], edit, layers[2]});
    EXPECT_FALSE(pixels.holdsDecoded(layers[1]));
    for (const PngData& shown : {layers[0], edit, layers[2]})
        EXPECT_TRUE(pixels.decode(shown));
    EXPECT_EQ(pixels.fullDecodeCount(), 6);

    pixels.forget(&canvas);
    EXPECT_EQ(pixels.decodedCount(), 0) << "nothing is shown any more";
}

// Memory that could not be had says nothing about the bytes: that refusal is not kept, and the
// next decode (the next paint) tries again and gets the pixels. Damaged bytes stay refused
// without being decoded again.
TEST(PixelCache, ADecodeThatRanOutOfMemoryIsTriedAgain)
{
    const QImage image = randomImage(64, 48, 5);
    QByteArray written;
    QBuffer buffer(&written);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    ASSERT_TRUE(image.save(&buffer, "PNG"));
    const struct {
        const char* name;
        std::function<PngData()> bytes; // in a buffer of their own, not held by the cache
    } cases[] = {
        {"our own strips", [&] { return PngData(PngCodec::encode(image)->bytes()); }},
        {"another writer's PNG", [&] { return PngData(QByteArray(written.constData(), written.size())); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PixelCache pixels;
        const PngData png = c.bytes();
        const QImage expected = *PngCodec::decode(png);
        {
            const MemoryShortage::Simulation noMemory;
            const Result<QImage> failed = pixels.decodeChecked(png);
            EXPECT_FALSE(failed);
            EXPECT_TRUE(!failed && failed.failure().kind == FailureKind::outOfMemory) << "not taken for damage";
        }
        const Result<QImage> again = pixels.decodeChecked(png);
        EXPECT_TRUE(again) << again.error().toStdString();
        EXPECT_EQ(again.toOptional().value_or(QImage()), expected);
    }

    PixelCache pixels;
    QByteArray damaged = PngCodec::encode(image)->bytes();
    damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x10);
    const PngData png(damaged);
    EXPECT_FALSE(pixels.decode(png));
    const qint64 decodes = pixels.fullDecodeCount();
    EXPECT_TRUE(pixels.refusal(png));
    EXPECT_FALSE(pixels.decode(png));
    EXPECT_EQ(pixels.fullDecodeCount(), decodes) << "refused without decoding again";
}

}

namespace {

// Where the pixels of an image were let go of.
struct DroppedOn {
    std::mutex mutex;
    std::vector<std::thread::id> threads;
};

void noteDrop(void* info)
{
    auto* dropped = static_cast<std::pair<DroppedOn*, uchar*>*>(info);
    {
        const std::lock_guard lock(dropped->first->mutex);
        dropped->first->threads.push_back(std::this_thread::get_id());
    }
    delete[] dropped->second;
    delete dropped;
}

// A copy of image whose pixels say, as they go, on which thread.
QImage tracked(const QImage& image, DroppedOn& dropped)
{
    const qsizetype bytes = image.sizeInBytes();
    auto* bits = new uchar[size_t(bytes)];
    std::memcpy(bits, image.constBits(), size_t(bytes));
    return QImage(bits, image.width(), image.height(), image.bytesPerLine(), image.format(), noteDrop,
                  new std::pair<DroppedOn*, uchar*>(&dropped, bits));
}

}

// An edit's commit lets go of the image before the one it started from: returning a large
// image's memory is done on the cache's background thread, not on the thread that commits.
TEST(PixelCache, ImagesLetGoOfAreDroppedInTheBackground)
{
    DroppedOn dropped;
    PixelCache pixels;
    QImage image = randomImage(64, 48, 3).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    std::optional<PngData> png = pixels.encode(tracked(image, dropped));
    ASSERT_TRUE(png);
    for (int edit = 1; edit <= 2; ++edit) {
        image.setPixel(edit, edit, 0xff000000);
        png = pixels.encode(image.copy(), *png);
        ASSERT_TRUE(png);
    }
    pixels.waitForBackground();
    const std::lock_guard lock(dropped.mutex);
    ASSERT_EQ(dropped.threads.size(), 1u) << "the first image is let go of once a later edit supersedes its successor";
    EXPECT_NE(dropped.threads.front(), std::this_thread::get_id());
}
