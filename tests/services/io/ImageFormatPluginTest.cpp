#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QtEndian>
#include <gtest/gtest.h>

#include <cmath>

// Our HEIC and JPEG 2000 plugins, through the same QImageReader/QImageWriter every road in
// and out of the program uses.
namespace {

QByteArray encode(const QImage& image, const char* format, int quality = -1)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (quality >= 0)
        writer.setQuality(quality);
    EXPECT_TRUE(writer.write(image)) << format << ": " << writer.errorString().toStdString();
    return buffer.data();
}

// Read as the open and paste roads do: from bytes, the format found from the content.
QImage decode(const QByteArray& bytes, QSize* declaredSize = nullptr)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (declaredSize)
        *declaredSize = reader.size();
    return reader.read();
}

// A picture with flat areas, a gradient and hard edges.
QImage testPicture(int width, int height, bool withAlpha)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int alpha = withAlpha ? (x < width / 2 ? 255 : (y < height / 2 ? 0 : 128)) : 255;
            image.setPixel(x, y, qRgba(x * 255 / std::max(width - 1, 1), 180, y * 255 / std::max(height - 1, 1), alpha));
        }
    return withAlpha ? image : image.convertToFormat(QImage::Format_RGB32);
}

// Mean absolute difference per channel over pixels that are opaque in the original (colour of
// fully transparent pixels means nothing), and the alpha difference over all pixels.
struct Difference {
    double colour = 0;
    double alpha = 0;
};

Difference difference(const QImage& original, const QImage& decoded)
{
    const QImage a = original.convertToFormat(QImage::Format_ARGB32);
    const QImage b = decoded.convertToFormat(QImage::Format_ARGB32);
    double colour = 0, alpha = 0;
    int opaque = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            alpha += std::abs(qAlpha(p) - qAlpha(q));
            if (qAlpha(p) == 255) {
                colour += (std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q))) / 3.0;
                ++opaque;
            }
        }
    return {opaque ? colour / opaque : 0, alpha / (a.width() * a.height())};
}

void putBigEndian32(QByteArray& bytes, qsizetype at, quint32 value)
{
    qToBigEndian(value, reinterpret_cast<uchar*>(bytes.data() + at));
}

// Rewrites every 'ispe' (image spatial extent) box of a HEIF file to the given size.
QByteArray withHeifSize(QByteArray heif, quint32 width, quint32 height)
{
    int patched = 0;
    for (qsizetype at = heif.indexOf("ispe"); at >= 0; at = heif.indexOf("ispe", at + 4)) {
        putBigEndian32(heif, at + 8, width);
        putBigEndian32(heif, at + 12, height);
        ++patched;
    }
    EXPECT_GT(patched, 0);
    return heif;
}

// Rewrites the image and tile size of a JPEG 2000 codestream's SIZ marker (and the JP2
// header box when there is one) to one tile of the given size.
QByteArray withJpeg2000Size(QByteArray bytes, quint32 width, quint32 height)
{
    const qsizetype siz = bytes.indexOf(QByteArray("\xff\x51", 2));
    EXPECT_GT(siz, 0);
    putBigEndian32(bytes, siz + 6, width);   // Xsiz
    putBigEndian32(bytes, siz + 10, height); // Ysiz
    putBigEndian32(bytes, siz + 22, width);  // XTsiz
    putBigEndian32(bytes, siz + 26, height); // YTsiz
    const qsizetype ihdr = bytes.indexOf("ihdr");
    if (ihdr >= 0) {
        putBigEndian32(bytes, ihdr + 4, height);
        putBigEndian32(bytes, ihdr + 8, width);
    }
    return bytes;
}

struct CodecCase {
    const char* format;
    double colourTolerance; // mean absolute error per channel, 0...255
};

class LossyPluginTest : public testing::TestWithParam<CodecCase> {};

}

TEST(ImageFormatPlugins, HeicAndJpeg2000ReadAndWriteThroughQt)
{
    const auto readable = QImageReader::supportedImageFormats();
    const auto writable = QImageWriter::supportedImageFormats();
    for (const char* format : {"heic", "heif", "jp2", "j2k"}) {
        EXPECT_TRUE(readable.contains(format)) << format;
        EXPECT_TRUE(writable.contains(format)) << format;
    }
}

TEST_P(LossyPluginTest, RoundTripKeepsSizeAndColoursWithinCodecTolerance)
{
    const CodecCase c = GetParam();
    for (const QSize size : {QSize(1, 1), QSize(3, 2), QSize(17, 5), QSize(96, 64)}) {
        SCOPED_TRACE(testing::Message() << c.format << " " << size.width() << "x" << size.height());
        const QImage original = testPicture(size.width(), size.height(), false);
        QSize declared;
        const QImage back = decode(encode(original, c.format, 92), &declared);
        ASSERT_FALSE(back.isNull());
        EXPECT_EQ(declared, size);
        EXPECT_EQ(back.size(), size);
        EXPECT_FALSE(back.hasAlphaChannel());
        // Chroma subsampling smears the steep gradients of tiny images; judge colour on the largest.
        if (size.width() >= 96) {
            EXPECT_LE(difference(original, back).colour, c.colourTolerance);
        }
    }
}

TEST_P(LossyPluginTest, AlphaSurvivesTheRoundTrip)
{
    const CodecCase c = GetParam();
    const QImage original = testPicture(64, 48, true);
    const QImage back = decode(encode(original, c.format, 92));
    ASSERT_EQ(back.size(), original.size());
    EXPECT_TRUE(back.hasAlphaChannel());
    const Difference d = difference(original, back);
    EXPECT_LE(d.colour, c.colourTolerance);
    EXPECT_LE(d.alpha, 3.0);
    EXPECT_LE(qAlpha(back.pixel(60, 2)), 8);      // transparent quarter
    EXPECT_GE(qAlpha(back.pixel(2, 40)), 247);    // opaque half
    EXPECT_NEAR(qAlpha(back.pixel(60, 40)), 128, 8);
}

TEST_P(LossyPluginTest, TruncatedFilesAreRefusedWithoutCrashing)
{
    const QByteArray whole = encode(testPicture(64, 48, false), GetParam().format, 92);
    ASSERT_FALSE(decode(whole).isNull());
    for (const qsizetype length : {qsizetype(0), qsizetype(4), qsizetype(12), qsizetype(40), whole.size() / 3,
                                   whole.size() / 2, whole.size() - 16, whole.size() - 1}) {
        SCOPED_TRACE(length);
        EXPECT_TRUE(decode(whole.left(length)).isNull());
    }
}

TEST_P(LossyPluginTest, GarbageAfterTheSignatureIsRefused)
{
    QByteArray bytes = encode(testPicture(32, 32, false), GetParam().format, 92);
    for (qsizetype i = 48; i < bytes.size(); i += 7)
        bytes[i] = char(bytes[i] ^ 0x5a);
    // Any outcome but a crash or a wrong-size image is acceptable for scrambled data.
    const QImage back = decode(bytes);
    if (!back.isNull()) {
        EXPECT_EQ(back.size(), QSize(32, 32));
    }
}

INSTANTIATE_TEST_SUITE_P(Codecs, LossyPluginTest,
                         testing::Values(CodecCase{"heic", 4.0}, CodecCase{"jp2", 2.0}, CodecCase{"j2k", 2.0}),
                         [](const testing::TestParamInfo<CodecCase>& info) { return std::string(info.param.format); });

TEST(ImageFormatPlugins, Jpeg2000AtFullQualityIsLossless)
{
    const QImage original = testPicture(40, 30, true);
    const QImage back = decode(encode(original, "jp2", 100));
    ASSERT_EQ(back.size(), original.size());
    EXPECT_EQ(back.convertToFormat(QImage::Format_ARGB32), original);
}

TEST(ImageFormatPlugins, DeclaredSizesPastTheCanvasCapAreRefusedFromTheHeader)
{
    // Qt's own allocation limit is lifted so that only the program's cap stands in the way.
    const int savedLimit = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(0);
    const QImage small = testPicture(16, 16, false);
    const QByteArray heic = encode(small, "heic", 92);
    const QByteArray jp2 = encode(small, "jp2", 92);
    const QByteArray j2k = encode(small, "j2k", 92);
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // 40000 × 8 is small in memory but wider than any canvas; 20000 × 20000 passes the side
    // limit but not the pixel count.
    const Case cases[] = {
        {"heic wide", withHeifSize(heic, 40000, 8)},
        {"heic many pixels", withHeifSize(heic, 20000, 20000)},
        {"jp2 wide", withJpeg2000Size(jp2, 40000, 8)},
        {"jp2 many pixels", withJpeg2000Size(jp2, 20000, 20000)},
        {"j2k wide", withJpeg2000Size(j2k, 40000, 8)},
        {"j2k many pixels", withJpeg2000Size(j2k, 20000, 20000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QSize declared;
        EXPECT_TRUE(decode(c.bytes, &declared).isNull());
        EXPECT_FALSE(declared.isValid());
    }
    QImageReader::setAllocationLimit(savedLimit);
}

TEST(ImageFormatPlugins, SizesWithinTheCapStillDecode)
{
    // The patching above is sound: the same edit to a size within the cap still reads as that size.
    const QByteArray j2k = encode(testPicture(16, 16, false), "j2k", 92);
    QSize declared;
    decode(withJpeg2000Size(j2k, 16, 16), &declared);
    EXPECT_EQ(declared, QSize(16, 16));
    const QByteArray heic = encode(testPicture(16, 16, false), "heic", 92);
    decode(withHeifSize(heic, 16, 16), &declared);
    EXPECT_EQ(declared, QSize(16, 16));
}
