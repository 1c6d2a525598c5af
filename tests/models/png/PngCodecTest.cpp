#include "models/png/PngCodec.h"

#include "models/CanvasLimits.h"
#include "models/png/PngTestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cmath>

using namespace PngTestSupport;

namespace {

QString suiteDir()
{
    return QStringLiteral(SABLECREST_TEST_DATA_DIR) + QStringLiteral("/pngsuite");
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::vector<double> readReference(const QString& path)
{
    std::vector<double> values;
    const QJsonArray array = QJsonDocument::fromJson(readFile(path)).array();
    values.reserve(size_t(array.size()));
    for (const QJsonValue& v : array)
        values.push_back(v.toDouble());
    return values;
}

QStringList suiteFiles(bool corrupt)
{
    QStringList names = QDir(suiteDir() + "/png").entryList({"*.png"}, QDir::Files, QDir::Name);
    QStringList picked;
    for (const QString& name : names)
        if (name.startsWith('x') == corrupt)
            picked << name;
    return picked;
}

struct Channels {
    double r, g, b, a;
};

Channels unpack(std::uint32_t px)
{
    return {double((px >> 16) & 0xff), double((px >> 8) & 0xff), double(px & 0xff), double(px >> 24)};
}

}

// The suite must be there: a missing corpus is a failure, never a silent pass.
TEST(PngCodecSuite, CorpusIsPresent)
{
    ASSERT_TRUE(QDir(suiteDir() + "/png").exists()) << qPrintable(suiteDir());
    EXPECT_GT(suiteFiles(false).size(), 150);
    EXPECT_GT(suiteFiles(true).size(), 10);
}

// 8-bit sources decode exactly: the reference's straight samples premultiplied with
// round(c · a / 255). 16-bit sources come within one step of the exact premultiplied value
// of their 16-bit samples; the reference gives those samples at full depth.
TEST(PngCodecSuite, EveryValidFileDecodesToItsReference)
{
    const QStringList files = suiteFiles(false);
    ASSERT_FALSE(files.isEmpty());
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        const QString base = name.chopped(4);
        const bool wide = base.endsWith("16");
        const std::vector<double> reference = readReference(suiteDir() + "/json/" + base + ".json");
        ASSERT_FALSE(reference.empty()) << "no reference for " << name.toStdString();

        const QByteArray bytes = readFile(suiteDir() + "/png/" + name);
        const std::optional<QImage> image = PngCodec::decode(PngData(bytes));
        ASSERT_TRUE(image.has_value());
        ASSERT_EQ(image->format(), QImage::Format_ARGB32_Premultiplied);
        ASSERT_EQ(size_t(image->width()) * size_t(image->height()) * 4, reference.size());
        EXPECT_EQ(PngCodec::imageSize(bytes), image->size());

        int mismatches = 0;
        for (int y = 0; y < image->height() && mismatches < 3; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(image->constScanLine(y));
            for (int x = 0; x < image->width() && mismatches < 3; ++x) {
                const double* ref = &reference[(size_t(y) * size_t(image->width()) + size_t(x)) * 4];
                const Channels got = unpack(row[x]);
                Channels want{};
                double tolerance = 0;
                if (wide) {
                    const double a = ref[3] / 65535.0;
                    want = {ref[0] * a / 257.0, ref[1] * a / 257.0, ref[2] * a / 257.0, ref[3] / 257.0};
                    tolerance = 1.0;
                } else {
                    const auto premultiply = [&](double c) { return double((int(c) * int(ref[3]) + 127) / 255); };
                    want = {premultiply(ref[0]), premultiply(ref[1]), premultiply(ref[2]), ref[3]};
                }
                const bool close = std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance
                    && std::abs(got.b - want.b) <= tolerance && std::abs(got.a - want.a) <= tolerance;
                if (!close) {
                    ++mismatches;
                    ADD_FAILURE() << "pixel " << x << "," << y << ": got " << got.r << " " << got.g << " " << got.b
                                  << " " << got.a << ", want " << want.r << " " << want.g << " " << want.b << " "
                                  << want.a;
                }
            }
        }
    }
}

// The 8-bit variants of 16-bit references agree with the decode too, for opaque pixels
// where no premultiplication is involved.
TEST(PngCodecSuite, SixteenBitFilesMatchTheirEightBitReferences)
{
    int compared = 0;
    for (const QString& name : suiteFiles(false)) {
        const QString base = name.chopped(4);
        const QString to8 = suiteDir() + "/json/" + base + "_to8.json";
        if (!QFile::exists(to8))
            continue;
        SCOPED_TRACE(name.toStdString());
        const std::vector<double> reference = readReference(to8);
        const std::optional<QImage> image = PngCodec::decode(PngData(readFile(suiteDir() + "/png/" + name)));
        ASSERT_TRUE(image.has_value());
        ASSERT_EQ(size_t(image->width()) * size_t(image->height()) * 4, reference.size());
        for (int i = 0; i < image->width() * image->height(); ++i) {
            const Channels got = unpack(image->pixel(i % image->width(), i / image->width()));
            const double* ref = &reference[size_t(i) * 4];
            if (ref[3] != 255)
                continue;
            ASSERT_LE(std::abs(got.r - ref[0]), 1.0) << i;
            ASSERT_LE(std::abs(got.g - ref[1]), 1.0) << i;
            ASSERT_LE(std::abs(got.b - ref[2]), 1.0) << i;
            ASSERT_EQ(got.a, 255.0) << i;
        }
        ++compared;
    }
    EXPECT_GT(compared, 20);
}

TEST(PngCodecSuite, EveryCorruptFileIsRefused)
{
    const QStringList files = suiteFiles(true);
    ASSERT_FALSE(files.isEmpty());
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        const PngData png(readFile(suiteDir() + "/png/" + name));
        ASSERT_FALSE(png.isEmpty());
        const Result<QImage> decoded = PngCodec::decodeChecked(png);
        ASSERT_FALSE(decoded.ok());
        EXPECT_FALSE(decoded.error().isEmpty());
        EXPECT_FALSE(PngCodec::decode(png).has_value());
    }
}

TEST(PngCodecRoundTrip, RandomPremultipliedPixelsSurviveExactly)
{
    struct Case {
        int width, height;
        bool opaque;
    };
    // 700 × 500 spans several strips of the encoder; opaque images are written as RGB.
    const Case cases[] = {{1, 1, false}, {1, 1, true}, {3, 7, false}, {3, 7, true}, {7, 3, false},
                          {700, 500, false}, {700, 500, true}, {1, 300, false}, {300, 1, false}};
    std::uint32_t seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << (c.opaque ? " opaque" : ""));
        const QImage image = randomImage(c.width, c.height, seed++, c.opaque);
        const std::optional<PngData> png = PngCodec::encode(image);
        ASSERT_TRUE(png.has_value());
        const std::optional<QImage> decoded = PngCodec::decode(PngData(png->bytes()));
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, image);
        EXPECT_EQ(PngCodec::imageSize(png->bytes()), image.size());
    }
}

// Qt's own reader sees the same pixels: our files are plain PNG.
TEST(PngCodecRoundTrip, QtReadsOurOutputIdentically)
{
    for (bool opaque : {false, true}) {
        const QImage image = randomImage(257, 300, opaque ? 11 : 12, opaque);
        const std::optional<PngData> png = PngCodec::encode(image);
        ASSERT_TRUE(png.has_value());
        EXPECT_EQ(readByQt(png->bytes()), image);
    }
}

// Any input format is written as what it looks like once premultiplied.
TEST(PngCodecRoundTrip, OtherFormatsAreConvertedFirst)
{
    const QImage source = randomImage(19, 11, 5);
    for (QImage::Format format : {QImage::Format_ARGB32, QImage::Format_RGB32, QImage::Format_RGBA8888,
                                  QImage::Format_Grayscale8, QImage::Format_RGB888, QImage::Format_RGBA64}) {
        SCOPED_TRACE(int(format));
        const QImage input = source.convertToFormat(format);
        const std::optional<PngData> png = PngCodec::encode(input);
        ASSERT_TRUE(png.has_value());
        const std::optional<QImage> decoded = PngCodec::decode(PngData(png->bytes()));
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, input.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
    EXPECT_FALSE(PngCodec::encode(QImage()).has_value());
}

TEST(PngCodecLimits, OversizedHeaderIsRefusedBeforeReadingPixels)
{
    struct Case {
        quint32 width, height;
    };
    // Each has a valid header and a scrap of image data: only the size speaks in the refusal.
    const QByteArray scrap = chunk("IDAT", qCompress(QByteArray(64, '\0')).mid(4));
    const Case cases[] = {{32769, 1}, {1, 40000}, {20000, 20000}, {16385, 16384}, {0x7fffffff, 0x7fffffff}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        const QByteArray bytes = signature() + ihdr(c.width, c.height) + scrap + chunk("IEND", {});
        const Result<QImage> decoded = PngCodec::decodeChecked(PngData(bytes));
        ASSERT_FALSE(decoded.ok());
        const std::optional<QString> refusal = CanvasLimits::refusal(c.width, c.height);
        ASSERT_TRUE(refusal.has_value());
        EXPECT_EQ(decoded.error().toStdString(), refusal->toStdString());
        EXPECT_EQ(PngCodec::imageSize(bytes), QSize(int(c.width), int(c.height)));
    }
    // At the limit the size is accepted, and the missing data is what refuses the file.
    const QByteArray atLimit = signature() + ihdr(32768, 1) + scrap + chunk("IEND", {});
    const Result<QImage> decoded = PngCodec::decodeChecked(PngData(atLimit));
    ASSERT_FALSE(decoded.ok());
    EXPECT_FALSE(CanvasLimits::refusal(32768, 1).has_value());
    EXPECT_FALSE(decoded.error().contains("too large")) << decoded.error().toStdString();
}

TEST(PngCodecLimits, ImageSizeNeedsAWellFormedHeader)
{
    const QByteArray good = signature() + ihdr(640, 480);
    EXPECT_EQ(PngCodec::imageSize(good), QSize(640, 480));
    QByteArray badCrc = good;
    badCrc[badCrc.size() - 1] = char(badCrc.at(badCrc.size() - 1) ^ 1);
    EXPECT_FALSE(PngCodec::imageSize(badCrc).has_value());
    EXPECT_FALSE(PngCodec::imageSize(good.left(20)).has_value());
    EXPECT_FALSE(PngCodec::imageSize(signature() + ihdr(0, 480)).has_value());
    EXPECT_FALSE(PngCodec::imageSize(QByteArray("GIF89a") + good.mid(6)).has_value());
    EXPECT_FALSE(PngCodec::imageSize({}).has_value());
}

// Damage anywhere in the image data refuses the whole file; nothing partial comes back.
TEST(PngCodecDamage, DamagedOrTruncatedDataIsRefused)
{
    const QImage image = randomImage(120, 90, 3);
    const QByteArray good = PngCodec::encode(image)->bytes();
    ASSERT_TRUE(PngCodec::decode(PngData(good)).has_value());

    // Moves the Adler-32 that ends the zlib stream into an IDAT chunk of its own (as some
    // writers do) and spoils it: the pixel rows all read fine, only the check fails.
    const qsizetype idat = good.lastIndexOf("IDAT");
    const quint32 length = qFromBigEndian<quint32>(good.constData() + idat - 4);
    const QByteArray data = good.mid(idat + 4, length);
    QByteArray adler = data.right(4);
    adler[3] = char(adler.at(3) ^ 0x10);
    const QByteArray badAdler = good.left(idat - 4) + chunk("IDAT", data.chopped(4)) + chunk("IDAT", adler) + good.right(12);
    const QByteArray splitGood = good.left(idat - 4) + chunk("IDAT", data.chopped(4)) + chunk("IDAT", data.right(4)) + good.right(12);
    ASSERT_TRUE(PngCodec::decode(PngData(splitGood)).has_value());

    QByteArray badCrc = good;
    badCrc[idat + 10] = char(badCrc.at(idat + 10) ^ 0x01);

    const QByteArray cases[] = {badAdler, badCrc, good.left(good.size() / 2), good.left(good.size() - 12),
                                good.left(40), QByteArray("not a png at all")};
    for (const QByteArray& bytes : cases)
        EXPECT_FALSE(PngCodec::decodeChecked(PngData(bytes)).ok()) << bytes.size();
}

namespace {

// Filter-0 scanlines of opaque RGBA noise, row by row or in the seven Adam7 passes, with the
// image they decode to.
struct RawImage {
    QByteArray scanlines;
    QImage pixels;
};

RawImage opaqueNoise(int width, int height, bool interlaced, std::uint32_t seed)
{
    RawImage raw;
    raw.pixels = randomImage(width, height, seed, true);
    struct Pass {
        int x0, y0, dx, dy;
    };
    const std::vector<Pass> passes = interlaced
        ? std::vector<Pass>{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}
        : std::vector<Pass>{{0, 0, 1, 1}};
    for (const Pass& p : passes) {
        if (p.x0 >= width)
            continue;
        for (int y = p.y0; y < height; y += p.dy) {
            raw.scanlines += '\0';
            for (int x = p.x0; x < width; x += p.dx) {
                const QRgb c = raw.pixels.pixel(x, y);
                raw.scanlines += char(qRed(c));
                raw.scanlines += char(qGreen(c));
                raw.scanlines += char(qBlue(c));
                raw.scanlines += char(255);
            }
        }
    }
    return raw;
}

}

// Compressed data that goes on after the image's last row could only inflate to surplus, up
// to a thousand times its size: it is refused without being inflated (a 1 × 1 image trailed
// by gigabytes of it once took seconds per decode, and a layer was decoded on every paint).
TEST(PngCodecSurplus, DataPastTheLastRowIsRefusedWithoutInflatingIt)
{
    struct Case {
        const char* name;
        int width, height;
        bool interlaced;
        qsizetype chunkSize;
    };
    const Case cases[] = {
        {"1x1, one IDAT", 1, 1, false, 1 << 30},
        {"1x1, 8 KiB IDATs", 1, 1, false, 8192},
        {"1x1, interlaced", 1, 1, true, 1 << 30},
        {"5x9, interlaced, 1 KiB IDATs", 5, 9, true, 1024},
        {"300x2", 300, 2, false, 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RawImage raw = opaqueNoise(c.width, c.height, c.interlaced, 5);
        const QByteArray bytes = signature() + ihdr(c.width, c.height, 8, 6, c.interlaced ? 1 : 0)
            + idats(streamWithSurplus(raw.scanlines, 256), c.chunkSize) + chunk("IEND", {});
        EXPECT_LT(bytes.size(), 600 * 1024);
        const Result<QImage> decoded = PngCodec::decodeChecked(PngData(bytes));
        ASSERT_FALSE(decoded.ok());
        EXPECT_TRUE(decoded.error().contains("more image data")) << decoded.error().toStdString();

        // Without the surplus the same stream is a good image.
        const QByteArray sound = signature() + ihdr(c.width, c.height, 8, 6, c.interlaced ? 1 : 0)
            + idats(streamWithSurplus(raw.scanlines, 0), c.chunkSize) + chunk("IEND", {});
        const std::optional<QImage> image = PngCodec::decode(PngData(sound));
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(*image, raw.pixels);
    }
}

// The check starts only once the last row is in: rows whose compressed data is far larger
// than the allowance after it still read, interlaced or not, in one chunk or many.
TEST(PngCodecSurplus, LargeLastRowsStillDecode)
{
    for (const bool interlaced : {false, true}) {
        for (const qsizetype chunkSize : {qsizetype(8192), qsizetype(1) << 30}) {
            SCOPED_TRACE(testing::Message() << "interlaced " << interlaced << ", chunks of " << chunkSize);
            const RawImage raw = opaqueNoise(30000, 3, interlaced, 11);
            const QByteArray bytes = signature() + ihdr(30000, 3, 8, 6, interlaced ? 1 : 0)
                + idats(qCompress(raw.scanlines, 9).mid(4), chunkSize) + chunk("IEND", {});
            const Result<QImage> decoded = PngCodec::decodeChecked(PngData(bytes));
            ASSERT_TRUE(decoded.ok()) << decoded.error().toStdString();
            EXPECT_EQ(*decoded, raw.pixels);
        }
    }
}
