#include "raster/LayerEdit.h"

#include "models/pixels/CopyOnWriteImage.h"
#include "models/pixels/PixelCache.h"
#include "models/png/PngCodec.h"
#include "models/png/PngTestSupport.h"
#include "raster/RasterTestSupport.h"
#include "support/MemoryShortage.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace LRS = LayerRasterService;

namespace {

using Runs = std::vector<std::pair<int, int>>;

// 1000 pixels a row: 131 rows a strip.
constexpr int stripRows = 131;

}

// An edit of a few rows copies the rows of their strips only: the others are copied in the
// background, after the edit is stored, and the bytes are the encoding of the whole changed layer.
TEST(LayerEdit, AnEditOfSomeRowsCopiesOnlyTheirStrips)
{
    PixelCache pixels;
    const QImage before = PngTestSupport::randomImage(1000, 600, 3);
    PaintLayer layer = RasterTest::layer(before);
    ASSERT_TRUE(pixels.decode(*layer.bitmapPNGData));
    pixels.holdBackground(true);

    LRS::LayerEdit edit(pixels, layer, 1000, 600);
    QImage* image = edit.rows(300, 310);
    ASSERT_TRUE(image);
    QImage expected = before.copy();
    for (QImage* target : {image, &expected}) {
        QPainter painter(target);
        painter.fillRect(QRect(100, 300, 50, 10), Qt::red);
    }
    ASSERT_TRUE(edit.store(layer));
    const std::shared_ptr<const CopyOnWriteImage> completing = pixels.completing(*layer.bitmapPNGData);
    ASSERT_TRUE(completing) << "the rows not taken are copied later";
    EXPECT_EQ(completing->takenRows(), (Runs{{2 * stripRows, 3 * stripRows}}));
    EXPECT_EQ(layer.bitmapPNGData->bytes(), PngCodec::encode(expected)->bytes());
    pixels.waitForBackground();
    EXPECT_EQ(*pixels.decode(*layer.bitmapPNGData), expected);
}

// A change of every row of a large layer, made anew row by row on several threads, is stored at
// once and compressed in the background; its bytes decode to the changed layer. A change that
// asks for no row stores nothing: the layer keeps the very bytes it had.
TEST(LayerEdit, AChangeOfEveryRowIsCompressedLaterAndNoRowsChangeNothing)
{
    PixelCache pixels;
    const QImage before = PngTestSupport::randomImage(1024, 2048, 4); // 8 MiB
    PaintLayer layer = RasterTest::layer(before);
    ASSERT_TRUE(pixels.decode(*layer.bitmapPNGData));

    const PaintLayer unchanged = layer;
    LRS::LayerEdit untouched(pixels, layer, 1024, 2048);
    ASSERT_TRUE(untouched.store(layer));
    ASSERT_TRUE(layer.bitmapPNGData->sharesBufferWith(*unchanged.bitmapPNGData));

    pixels.holdBackground(true); // the bytes are still to be made when looked at below
    LRS::LayerEdit edit(pixels, layer, 1024, 2048);
    std::optional<LRS::LayerEdit::RowsRemade> flipped
        = edit.remakeEveryRow([](int y) { return 2047 - y; }, [](const QRgb* from, QRgb* to, int width) {
              std::memcpy(to, from, size_t(width) * 4);
          });
    ASSERT_TRUE(flipped);
    ASSERT_TRUE(edit.store(layer, std::move(*flipped)));
    EXPECT_FALSE(layer.bitmapPNGData->isMade()) << "compressed in the background";
    EXPECT_EQ(*pixels.decode(*layer.bitmapPNGData), before.mirrored(false, true)) << "its image stands for it";
    pixels.waitForBackground();
    EXPECT_EQ(*PngCodec::decode(PngData(layer.bitmapPNGData->bytes())), before.mirrored(false, true));
}

// A change of every row finds, as it writes them, which rows differ from the layer's and whether
// they hold valid premultiplied pixels, and the store goes by that: rows a mirror leaves as they
// were keep their strips' bytes, every other strip is compressed again, and pixels that are not
// valid premultiplied data are stored as an encoding at once stores them, the editor then showing
// what the bytes hold. At a size compressed at once and at one compressed in the background.
TEST(LayerEdit, AChangeOfEveryRowStoresTheRowsItFoundChanged)
{
    // A row the mirror below leaves a pixel brighter than its alpha in, known by its first pixel.
    constexpr QRgb marker = 0x80402010u;
    const auto fixture = [&](int height) {
        QImage image = PngTestSupport::randomImage(1000, height, 8);
        // Rows of the first two strips read the same from either end: mirrored, they stay.
        for (int y = 0; y < 2 * stripRows; ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < 500; ++x)
                row[999 - x] = row[x];
        }
        image.setPixel(0, height / 2, marker);
        return image;
    };
    struct Case {
        const char* name;
        int height;
        bool invalid;
    };
    const Case cases[] = {
        {"compressed at once", 600, false},
        {"compressed in the background", 1500, false},
        {"invalid pixels, at a size compressed at once", 600, true},
        {"invalid pixels, at a size compressed in the background", 1500, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PixelCache pixels;
        const QImage before = fixture(c.height);
        PaintLayer layer = RasterTest::layer(before);
        ASSERT_TRUE(pixels.decode(*layer.bitmapPNGData));
        const PngData basis = *layer.bitmapPNGData;
        const auto make = [&](const QRgb* from, QRgb* to, int width) {
            for (int x = 0; x < width; ++x)
                to[x] = from[width - 1 - x];
            if (c.invalid && from[0] == marker)
                to[1] = 0x10ff0000u;
        };
        QImage expected = before.mirrored(true, false);
        if (c.invalid)
            expected.setPixel(1, c.height / 2, 0x10ff0000u);

        LRS::LayerEdit edit(pixels, layer, 1000, c.height);
        std::optional<LRS::LayerEdit::RowsRemade> remade = edit.remakeEveryRow([](int y) { return y; }, make);
        ASSERT_TRUE(remade);
        ASSERT_TRUE(edit.store(layer, std::move(*remade)));
        pixels.waitForBackground();
        const std::optional<PngData> atOnce = PngCodec::encode(expected);
        ASSERT_TRUE(atOnce);
        EXPECT_EQ(layer.bitmapPNGData->bytes(), atOnce->bytes());
        const QImage stored = *PngCodec::decode(PngData(layer.bitmapPNGData->bytes()));
        EXPECT_EQ(*pixels.decode(*layer.bitmapPNGData), stored) << "what the editor shows is what is stored";
        if (!c.invalid) {
            EXPECT_EQ(stored, expected);
            // The header, then a piece a strip.
            const std::vector<QByteArray>& pieces = layer.bitmapPNGData->pieces();
            ASSERT_EQ(pieces.size(), basis.pieces().size());
            for (const int strip : {0, 1})
                EXPECT_EQ(pieces[size_t(1 + strip)].constData(), basis.pieces()[size_t(1 + strip)].constData())
                    << "strip " << strip << " is as it was";
            EXPECT_NE(pieces[3], basis.pieces()[3]) << "a strip the mirror changed";
        }
    }
}

// A layer without pixels given a large image (a photo's copy dropped on an empty layer) is stored
// as one with pixels is: compressed in the background to the bytes an encode at once gave, its
// image standing for them, and the next edit of it compresses only the strips it changes.
TEST(LayerEdit, ALargeEditOfALayerWithoutPixelsIsCompressedLater)
{
    PixelCache pixels;
    const QImage photo = PngTestSupport::randomImage(1024, 2048, 6); // 8 MiB
    PaintLayer layer = RasterTest::layer(photo);
    layer.bitmapPNGData.reset();

    pixels.holdBackground(true);
    LRS::LayerEdit edit(pixels, layer, 1024, 2048);
    QImage* image = edit.everyRow();
    ASSERT_TRUE(image);
    QPainter(image).drawImage(0, 0, photo);
    ASSERT_TRUE(edit.store(layer));
    ASSERT_TRUE(layer.bitmapPNGData);
    EXPECT_FALSE(layer.bitmapPNGData->isMade()) << "compressed in the background";
    EXPECT_EQ(*pixels.decode(*layer.bitmapPNGData), photo) << "its image stands for it";
    EXPECT_EQ(pixels.fullDecodeCount(), 0);
    pixels.holdBackground(false);
    pixels.waitForBackground();
    EXPECT_EQ(layer.bitmapPNGData->bytes(), PngCodec::encode(photo)->bytes());

    LRS::LayerEdit next(pixels, layer, 1024, 2048);
    QImage* rows = next.rows(10, 12);
    ASSERT_TRUE(rows);
    rows->setPixel(5, 10, 0xff00ff00);
    const PngData basis = *layer.bitmapPNGData;
    ASSERT_TRUE(next.store(layer));
    const std::vector<QByteArray>& pieces = layer.bitmapPNGData->pieces();
    ASSERT_EQ(pieces.size(), basis.pieces().size());
    const size_t middle = pieces.size() / 2;
    EXPECT_EQ(pieces[middle].constData(), basis.pieces()[middle].constData()) << "a strip below is the basis's";
}

// An edit whose layer's pixels cannot be had stops: it writes nothing, stores nothing and says
// why, whichever way it asked for rows.
TEST(LayerEdit, AnEditWithoutTheLayersPixelsSaysWhyAndStoresNothing)
{
    const QImage image = PngTestSupport::randomImage(1000, 600, 5);
    // A strip in the middle damaged: the header and the layout are read, its rows are not.
    QByteArray damaged = PngCodec::encode(image)->bytes();
    for (qsizetype i = damaged.size() / 2; i < damaged.size() / 2 + 64; ++i)
        damaged[i] = char(~damaged[i]);
    struct Case {
        const char* name;
        std::optional<PngData> png;
        bool memoryRunsOut;
        Failure failure;
    };
    const Case cases[] = {
        {"bytes that are no PNG", RasterTest::undecodableLayer().bitmapPNGData, false, LRS::EditOutcome::unreadable()},
        {"a damaged strip", PngData(damaged), false, LRS::EditOutcome::unreadable()},
        {"memory runs out", RasterTest::png(image), true, LRS::EditOutcome::outOfMemory()},
    };
    using Ask = std::function<bool(LRS::LayerEdit&)>;
    const std::pair<const char*, Ask> asks[] = {
        {"some rows", [](LRS::LayerEdit& edit) { return edit.rows(280, 300) != nullptr; }},
        {"every row", [](LRS::LayerEdit& edit) { return edit.everyRow() != nullptr; }},
        {"every row anew", [](LRS::LayerEdit& edit) {
             return edit.remakeEveryRow([](int y) { return y; }, [](const QRgb*, QRgb*, int) {}).has_value();
         }},
    };
    for (const Case& c : cases) {
        for (const auto& [how, ask] : asks) {
            SCOPED_TRACE(std::string(c.name) + ", " + how);
            PixelCache pixels;
            PaintLayer layer = RasterTest::layer(std::nullopt);
            layer.bitmapPNGData = c.png;
            const PaintLayer before = layer;
            std::optional<MemoryShortage::Simulation> shortage;
            if (c.memoryRunsOut)
                shortage.emplace();
            LRS::LayerEdit edit(pixels, layer, 1000, 600);
            EXPECT_FALSE(ask(edit));
            const LRS::EditOutcome outcome = edit.store(layer);
            EXPECT_FALSE(outcome);
            ASSERT_TRUE(outcome.failure());
            EXPECT_EQ(*outcome.failure(), c.failure);
            EXPECT_EQ(layer, before);
        }
    }
}

// Painting through the edit's image while something shares it goes to a copy of the image (a
// QImage copies shared pixels on its first write), not to the edit's rows: the edit says it could
// not be stored rather than that it was done, and the layer keeps its bytes. A few rows taken or
// every row alike.
TEST(LayerEdit, PaintingThroughASharedImageIsNeverStoredAsDone)
{
    PixelCache pixels;
    const PaintLayer original = RasterTest::layer(RasterTest::filled(64, 48, Qt::blue));
    for (const bool everyRow : {false, true}) {
        SCOPED_TRACE(everyRow ? "every row" : "a few rows");
        PaintLayer layer = original;
        LRS::LayerEdit edit(pixels, layer, 64, 48);
        QImage* image = everyRow ? edit.everyRow() : edit.rows(10, 20);
        ASSERT_TRUE(image);
        const QImage shared = *image;
        QPainter(image).fillRect(QRect(0, 10, 64, 10), Qt::red);
        ASSERT_NE(shared, *image);

        const LRS::EditOutcome stored = edit.store(layer);
        EXPECT_FALSE(stored);
        ASSERT_TRUE(stored.failure());
        EXPECT_EQ(stored.failure()->description, LRS::EditOutcome::notStored().description);
        EXPECT_EQ(layer, original);
    }
}
