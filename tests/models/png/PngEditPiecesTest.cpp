#include "models/codecs/JsonWriter.h"
#include "models/png/PngCodec.h"
#include "models/png/PngDecoder.h"
#include "models/png/PngTestSupport.h"
#include "models/pixels/PixelCache.h"

#include <QBuffer>
#include <QPainter>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace PngTestSupport;

namespace {

// Rows per strip, as the layout chunk of a PNG our encoder wrote states it.
int rowsPerStrip(const QByteArray& png)
{
    const qsizetype at = png.indexOf("stRP");
    return at < 0 ? 0 : int(qFromBigEndian<quint32>(png.constData() + at + 5));
}

struct EditCase {
    const char* name;
    int width;
    int height;
    // Changes the image; answers the rows it touched, [first, last).
    std::function<std::pair<int, int>(QImage&)> change;
};

std::pair<int, int> fillRows(QImage& image, int first, int last, QColor color)
{
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(QRect(image.width() / 5, first, image.width() / 2, last - first), color);
    return {first, last};
}

}

// The canvas's road for an edit: the layer's PNG as the basis, the edited pixels encoded from
// it. The new PNG holds the very pieces of every strip the edit left alone, and whatever leaves
// memory (its joined bytes, Base64 text, a file, equality and hashing) is exactly that of a
// PNG encoded whole from the edited pixels.
TEST(PngEditPieces, AnEditSharesUntouchedStripsAndLeavesMemoryAsAWholeEncoding)
{
    const EditCase cases[] = {
        {"first band", 1000, 1200, [](QImage& i) { return fillRows(i, 0, 20, QColor(200, 30, 30)); }},
        {"last band", 1000, 1200, [](QImage& i) { return fillRows(i, 1180, 1200, QColor(30, 200, 30)); }},
        {"middle band", 1000, 1200, [](QImage& i) { return fillRows(i, 500, 700, QColor(30, 30, 200)); }},
        {"whole layer", 1000, 1200, [](QImage& i) { return fillRows(i, 0, 1200, QColor(90, 90, 90)); }},
        {"one pixel", 1000, 1200, [](QImage& i) { i.setPixel(3, 777, 0xff123456); return std::pair(777, 778); }},
        {"one-row image", 3000, 1, [](QImage& i) { i.setPixel(1500, 0, 0xff00ff00); return std::pair(0, 1); }},
        {"opaque to translucent", 1000, 1200, [](QImage& i) { return fillRows(i, 600, 610, QColor(10, 20, 30, 128)); }},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        PixelCache pixels;
        const QImage original = gradientImage(c.width, c.height, true);
        const std::optional<PngData> basis = pixels.encode(original);
        ASSERT_TRUE(basis);
        QImage edited = original.copy();
        const auto [first, last] = c.change(edited);
        const std::optional<PngData> png = pixels.encode(edited, basis);
        ASSERT_TRUE(png);

        const std::optional<PngData> whole = PngCodec::encode(edited.copy());
        ASSERT_TRUE(whole);
        const QByteArray contiguous = whole->bytes();
        EXPECT_EQ(png->bytes(), contiguous);
        EXPECT_EQ(png->size(), contiguous.size());
        EXPECT_TRUE(*png == PngData(contiguous) && PngData(contiguous) == *png);
        EXPECT_EQ(qHash(*png, 5), qHash(PngData(contiguous), 5));
        EXPECT_FALSE(*png == *basis);
        // History keeps these pieces: each holds no more memory than its bytes, whatever room
        // its compression was given.
        for (const PngData* kept : {&*basis, &*png}) {
            for (const QByteArray& piece : kept->pieces())
                EXPECT_EQ(piece.capacity(), piece.size());
        }

        QBuffer file;
        file.open(QIODevice::WriteOnly);
        ASSERT_TRUE(png->writeTo(file));
        EXPECT_EQ(file.data(), contiguous);
        JsonWriter text(QStringLiteral("test"), 64, JsonWriter::Style::message);
        text.bytes(*png);
        EXPECT_EQ(*text.finish(), '"' + contiguous.toBase64() + '"');

        const Result<QImage> decoded = PngDecoder::decode(*png);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(*decoded, edited);

        // Strips whose rows the edit left alone are shared with the basis, piece for piece;
        // going from RGB to RGBA rewrites every strip.
        std::set<const char*> basisPieces;
        for (const QByteArray& piece : basis->pieces())
            basisPieces.insert(piece.constData());
        qsizetype sharedBytes = 0;
        int sharedPieces = 0;
        for (const QByteArray& piece : png->pieces()) {
            if (basisPieces.count(piece.constData())) {
                sharedBytes += piece.size();
                ++sharedPieces;
            }
        }
        const int rows = rowsPerStrip(contiguous);
        ASSERT_GT(rows, 0);
        const int strips = (c.height + rows - 1) / rows;
        const int touched = (last - 1) / rows - first / rows + 1;
        const bool rewritesAll = basis->bytes().mid(25, 1) != contiguous.mid(25, 1); // the colour type changed
        EXPECT_EQ(sharedPieces, rewritesAll ? 0 : strips - touched);
        if (!rewritesAll && touched < strips) {
            EXPECT_GT(sharedBytes, contiguous.size() / strips * (strips - touched) / 2);
        }
    }
}
