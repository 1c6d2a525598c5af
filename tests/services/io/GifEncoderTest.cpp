/*
 * Reduces images to a GIF palette, encodes them, and reads them back with Qt's GIF reader. The
 * quantizer is checked on its own first: few colours stay exact, many are merged into near ones,
 * and transparency takes one index of its own. The encoder is then judged by what its bytes decode
 * to, using the same two pictures. The last test damages encoded files to see how the reader
 * copes.
 */
#include "services/io/ColorQuantizer.h"
#include "services/io/GifEncoder.h"

#include <QBuffer>
#include <QImageReader>
#include <QSet>
#include <QtEndian>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// A failed read gives a null image, and converting that keeps it null, so callers can test isNull.
// ARGB32 holds straight colour, which lets pixels be compared directly with the source.
QImage decodeGif(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "gif");
    return reader.read().convertToFormat(QImage::Format_ARGB32);
}

// Four flat, unrelated colours in quarters, with a transparent and a half-transparent stripe.
QImage flatPicture()
{
    // Straight alpha, so the grey stripes keep (90, 90, 90) whatever their alpha.
    QImage image(40, 20, QImage::Format_ARGB32);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) {
            QRgb c = x < 20 ? (y < 10 ? qRgb(12, 34, 56) : qRgb(250, 251, 252)) : (y < 10 ? qRgb(200, 0, 100) : qRgb(1, 2, 3));
            if (x == 39)
                c = qRgba(90, 90, 90, 127); // below half: transparent
            if (x == 38)
                c = qRgba(90, 90, 90, 128); // half and above: kept, opaque
            image.setPixel(x, y, c);
        }
    return image;
}

// A smooth photo-like gradient with far more than 256 colours.
QImage gradientPicture()
{
    // Red follows x and blue follows y, so no two pixels are alike: 256 × 128 = 32768 colours.
    // Green stays at or below (255 + 254) / 3 = 169, and blue ends at 1, so no channel overflows.
    QImage image(256, 128, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x, (x + 2 * y) / 3, 255 - 2 * y));
    return image;
}

}

TEST(ColorQuantizer, FewColoursAreKeptExactlyAndLowAlphaBecomesTheTransparentIndex)
{
    const QImage image = flatPicture();
    const ColorQuantizer::IndexedImage indexed = ColorQuantizer::quantize(image);
    ASSERT_EQ(indexed.width, 40);
    ASSERT_EQ(indexed.height, 20);
    // Compared as a set because the order of the palette does not matter. Grey is there on account
    // of column 38 alone, since column 39 is transparent.
    const QSet<QRgb> palette(indexed.palette.begin(), indexed.palette.end());
    EXPECT_EQ(palette, (QSet<QRgb>{qRgb(12, 34, 56), qRgb(250, 251, 252), qRgb(200, 0, 100), qRgb(1, 2, 3), qRgb(90, 90, 90)}));
    ASSERT_TRUE(indexed.transparentIndex.has_value());
    // The transparent index is the first one after the colours, 5 here, so the palette itself has
    // no entry for it.
    EXPECT_EQ(*indexed.transparentIndex, int(indexed.palette.size()));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) {
            const int index = indexed.indexes[size_t(y * 40 + x)];
            if (x == 39) {
                EXPECT_EQ(index, *indexed.transparentIndex);
            } else {
                // Fatal, since the index is used on the palette in the next step and the
                // transparent one would be out of range.
                ASSERT_LT(index, int(indexed.palette.size()));
                // Alpha 128 in column 38 is raised to 255 before comparing, because a kept pixel
                // becomes fully opaque.
                EXPECT_EQ(indexed.palette[size_t(index)], image.pixel(x, y) | 0xff000000u) << x << "," << y;
            }
        }
}

TEST(ColorQuantizer, ManyColoursAreCutToAPaletteThatStaysClose)
{
    const QImage image = gradientPicture();
    const ColorQuantizer::IndexedImage indexed = ColorQuantizer::quantize(image);
    EXPECT_FALSE(indexed.transparentIndex.has_value());
    EXPECT_LE(indexed.palette.size(), 256u);
    // A lower limit as well, so that a result wasting much of the palette fails even if its
    // colours are fairly close.
    EXPECT_GE(indexed.palette.size(), 200u);
    double total = 0;
    int worst = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb a = image.pixel(x, y);
            const QRgb b = indexed.palette[indexed.indexes[size_t(y * image.width() + x)]];
            // The error of a pixel is its largest difference in any one channel, not the sum of
            // the three.
            const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
            total += d;
            worst = std::max(worst, d);
        }
    // 32768 colours in 256 entries: about 32 colours per entry, a few levels apart each way.
    EXPECT_LE(total / (image.width() * image.height()), 6.0);
    EXPECT_LE(worst, 16);
}

TEST(ColorQuantizer, WithTransparencyAtMost255ColoursRemain)
{
    // RGB32 has no alpha to store, so the picture is converted before one pixel is made clear.
    QImage image = gradientPicture().convertToFormat(QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(0, 0, 0, 0));
    const ColorQuantizer::IndexedImage indexed = ColorQuantizer::quantize(image);
    ASSERT_TRUE(indexed.transparentIndex.has_value());
    // With 255 colours the transparent index is at most 255, the last value that fits in a byte.
    EXPECT_LE(indexed.palette.size(), 255u);
    EXPECT_EQ(*indexed.transparentIndex, int(indexed.palette.size()));
    EXPECT_EQ(indexed.indexes[0], *indexed.transparentIndex);
    // Starts at 1 because pixel 0 is the transparent one; no opaque pixel may share its index.
    for (size_t i = 1; i < indexed.indexes.size(); ++i)
        ASSERT_NE(indexed.indexes[i], *indexed.transparentIndex) << i;
}

TEST(ColorQuantizer, ExactlyTwoHundredFiftySixColoursWithoutTransparencyStayExact)
{
    QImage image(16, 16, QImage::Format_RGB32);
    // Red alone makes all 256 colours different, so blue may wrap around. The count sits exactly
    // on the limit, where merging must not start yet.
    for (int i = 0; i < 256; ++i)
        image.setPixel(i % 16, i / 16, qRgb(i, 255 - i, (i * 7) % 256));
    const ColorQuantizer::IndexedImage indexed = ColorQuantizer::quantize(image);
    ASSERT_EQ(indexed.palette.size(), 256u);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(indexed.palette[indexed.indexes[size_t(i)]], image.pixel(i % 16, i / 16));
}

TEST(GifEncoder, FlatColoursAndTransparencyDecodeBackExactly)
{
    const QImage image = flatPicture();
    const std::optional<QByteArray> gif = GifEncoder::encode(image);
    ASSERT_TRUE(gif.has_value());
    EXPECT_TRUE(gif->startsWith("GIF89a"));
    const QImage back = decodeGif(*gif);
    ASSERT_EQ(back.size(), image.size());
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) {
            // Only alpha is compared here, since the colour behind a transparent pixel does not
            // matter.
            if (x == 39)
                EXPECT_EQ(qAlpha(back.pixel(x, y)), 0);
            else
                EXPECT_EQ(back.pixel(x, y), image.pixel(x, y) | 0xff000000u) << x << "," << y;
        }
}

TEST(GifEncoder, OpaqueImagesHaveNoTransparentIndex)
{
    const std::optional<QByteArray> gif = GifEncoder::encode(gradientPicture());
    ASSERT_TRUE(gif.has_value());
    const QImage back = decodeGif(*gif);
    ASSERT_EQ(back.size(), QSize(256, 128));
    for (int y = 0; y < back.height(); ++y)
        for (int x = 0; x < back.width(); ++x)
            ASSERT_EQ(qAlpha(back.pixel(x, y)), 255);
}

TEST(GifEncoder, RefusesWhatGifCannotHold)
{
    const auto filled = [](int width, int height) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(qRgb(10, 20, 30));
        return image;
    };
    EXPECT_FALSE(GifEncoder::encode(QImage()).has_value());
    // GIF stores each side in 16 bits, so 65535 is the most it can hold and 70000 would wrap.
    EXPECT_FALSE(GifEncoder::encode(filled(70000, 1)).has_value());
    const std::optional<QByteArray> single = GifEncoder::encode(filled(1, 1));
    ASSERT_TRUE(single.has_value());
    EXPECT_EQ(decodeGif(*single).pixel(0, 0), qRgb(10, 20, 30));
}

// Reading GIF is Qt's own; what the program needs of it is that damaged files never crash
// it and that a header declaring a huge screen is refused before allocating.
TEST(GifReading, TruncatedAndOversizedFilesDoNotCrash)
{
    const QByteArray gif = GifEncoder::encode(gradientPicture()).value();
    // Nothing at all, the 6-byte signature, the signature with the 7-byte screen descriptor, and a
    // cut before the pixels: a palette of 200 or more colours alone takes at least 600 bytes.
    for (const qsizetype length : {qsizetype(0), qsizetype(6), qsizetype(13), qsizetype(100)}) {
        SCOPED_TRACE(length);
        EXPECT_TRUE(decodeGif(gif.left(length)).isNull());
    }
    // Cut inside the pixel data, Qt's reader fills in the rest: never more than declared.
    for (const qsizetype length : {gif.size() / 2, gif.size() - 1}) {
        const QImage back = decodeGif(gif.left(length));
        // Either outcome is accepted, no image or one of the declared size.
        if (!back.isNull()) {
            EXPECT_EQ(back.size(), QSize(256, 128));
        }
    }
    // Bytes 6 to 9 hold the screen width and height, low byte first. Writing through data()
    // detaches the copy, so gif keeps its own header.
    QByteArray huge = gif;
    qToLittleEndian<quint16>(65535, huge.data() + 6);
    qToLittleEndian<quint16>(65535, huge.data() + 8);
    EXPECT_TRUE(decodeGif(huge).isNull());
}
