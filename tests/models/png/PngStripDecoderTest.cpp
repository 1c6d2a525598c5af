#include "models/png/PngCodec.h"
#include "models/png/PngEncoder.h"
#include "models/png/PngStripDecoder.h"
#include "models/png/PngTestSupport.h"

#include <QBuffer>

#include <gtest/gtest.h>

using namespace PngTestSupport;

namespace {

// Straight RGB scanlines of an opaque image, each with the given filter byte. Only None
// and Up are needed here; Up is computed against the row above.
std::vector<QByteArray> scanlines(const QImage& image, std::uint8_t filter)
{
    std::vector<QByteArray> lines;
    QByteArray previous(image.width() * 3, '\0');
    for (int y = 0; y < image.height(); ++y) {
        QByteArray row(image.width() * 3, '\0');
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = image.pixel(x, y);
            row[x * 3] = char(qRed(px));
            row[x * 3 + 1] = char(qGreen(px));
            row[x * 3 + 2] = char(qBlue(px));
        }
        QByteArray line(1, char(filter));
        for (int i = 0; i < row.size(); ++i)
            line += char(filter == 2 ? char(row[i] - previous[i]) : row[i]);
        lines.push_back(line);
        previous = row;
    }
    return lines;
}

QByteArray stripChunk(quint32 rowsPerStrip)
{
    QByteArray data(5, '\0');
    data[0] = 1;
    qToBigEndian<quint32>(rowsPerStrip, data.data() + 1);
    return chunk("stRP", data);
}

enum class Joins { Independent, PrimedWithPreviousStrip, NotByteAligned };

// A file laid out as our encoder lays it out, strip by strip, written here by hand.
QByteArray handMadeFile(const QImage& image, int rowsPerStrip, std::uint8_t filter, Joins joins)
{
    const std::vector<QByteArray> lines = scanlines(image, filter);
    QByteArray file = signature() + ihdr(quint32(image.width()), quint32(image.height()), 8, 2) + stripChunk(quint32(rowsPerStrip));
    uLong adler = adler32(0, nullptr, 0);
    QByteArray previousRaw;
    for (int first = 0; first < image.height(); first += rowsPerStrip) {
        QByteArray raw;
        for (int y = first; y < std::min(image.height(), first + rowsPerStrip); ++y)
            raw += lines[size_t(y)];
        adler = adler32(adler, reinterpret_cast<const Bytef*>(raw.constData()), uInt(raw.size()));
        z_stream z{};
        deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        if (joins == Joins::PrimedWithPreviousStrip && !previousRaw.isEmpty())
            deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(previousRaw.constData()), uInt(previousRaw.size()));
        QByteArray out(int(deflateBound(&z, uLong(raw.size())) + 64), '\0');
        z.next_in = reinterpret_cast<Bytef*>(raw.data());
        z.avail_in = uInt(raw.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = uInt(out.size());
        const bool last = first + rowsPerStrip >= image.height();
        deflate(&z, last ? Z_FINISH : joins == Joins::NotByteAligned ? Z_PARTIAL_FLUSH : Z_SYNC_FLUSH);
        out.resize(int(z.total_out));
        deflateEnd(&z);
        if (first == 0)
            out.prepend("\x78\x01", 2);
        if (last) {
            QByteArray trailer(4, '\0');
            qToBigEndian<quint32>(quint32(adler), trailer.data());
            out += trailer;
        }
        file += chunk("IDAT", out);
        previousRaw = raw;
    }
    return file + chunk("IEND", {});
}

// One ordinary zlib stream cut into pieces at arbitrary bytes, with our layout chunk.
QByteArray splitStreamFile(const QImage& image, int pieces)
{
    QByteArray raw;
    for (const QByteArray& line : scanlines(image, 0))
        raw += line;
    const QByteArray stream = qCompress(raw, 6).mid(4); // qCompress prefixes the length
    QByteArray file = signature() + ihdr(quint32(image.width()), quint32(image.height()), 8, 2)
        + stripChunk(quint32((image.height() + pieces - 1) / pieces));
    const int step = int(stream.size()) / pieces + 1;
    for (int i = 0; i < pieces; ++i)
        file += chunk("IDAT", stream.mid(i * step, i + 1 == pieces ? -1 : step));
    return file + chunk("IEND", {});
}

}

TEST(PngStripDecoder, ReadsWhatOurEncoderWrites)
{
    for (bool opaque : {false, true}) {
        for (int stripBytes : {1, 5000, 1 << 20}) {
            SCOPED_TRACE(testing::Message() << (opaque ? "opaque" : "translucent") << " strip " << stripBytes);
            const QImage image = randomImage(123, 45, 31, opaque);
            PngEncoder::Options options;
            options.stripBytes = stripBytes;
            const QByteArray bytes = PngEncoder::encode(image, options)->png.bytes();
            const std::optional<QImage> decoded = PngStripDecoder::decode(PngData(bytes));
            ASSERT_TRUE(decoded.has_value());
            EXPECT_EQ(*decoded, image);
        }
    }
}

// Files that only look like ours are left to libpng, which reads them correctly.
TEST(PngStripDecoder, LeavesEveryOtherLayoutToTheOrdinaryReader)
{
    const QImage image = gradientImage(90, 40, true);
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"strips whose first row looks at the previous strip", handMadeFile(image, 7, 2, Joins::Independent)},
        {"strips that reach back into the previous strip", handMadeFile(image, 7, 0, Joins::PrimedWithPreviousStrip)},
        {"one stream cut at arbitrary bytes", splitStreamFile(image, 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(PngStripDecoder::decode(PngData(c.bytes)).has_value());
        const std::optional<QImage> decoded = PngCodec::decode(PngData(c.bytes));
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, image);
    }
    // Strips that end between bits rather than bytes are not one stream; whatever the
    // ordinary reader makes of them, this path must not answer for them.
    const QByteArray unaligned = handMadeFile(image, 7, 0, Joins::NotByteAligned);
    EXPECT_FALSE(PngStripDecoder::decode(PngData(unaligned)).has_value());
    const std::optional<QImage> unalignedDecoded = PngCodec::decode(PngData(unaligned));
    EXPECT_FALSE(unalignedDecoded.has_value());

    // The hand-made writer itself is sound: independent strips are taken.
    const std::optional<QImage> independent = PngStripDecoder::decode(PngData(handMadeFile(image, 7, 0, Joins::Independent)));
    ASSERT_TRUE(independent.has_value());
    EXPECT_EQ(*independent, image);

    QByteArray qtFile;
    QBuffer buffer(&qtFile);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "PNG"));
    EXPECT_FALSE(PngStripDecoder::decode(PngData(qtFile)).has_value());
}

TEST(PngStripDecoder, DamageIsNeverDecodedHere)
{
    PngEncoder::Options options;
    options.stripBytes = 2000;
    const QImage image = randomImage(60, 50, 8);
    const QByteArray good = PngEncoder::encode(image, options)->png.bytes();
    ASSERT_TRUE(PngStripDecoder::decode(PngData(good)).has_value());
    // Flip one bit in each byte of the second IDAT chunk's data in turn: a CRC catches it.
    const qsizetype second = good.indexOf("IDAT", good.indexOf("IDAT") + 4);
    for (qsizetype i = second + 4; i < second + 40; ++i) {
        QByteArray bad = good;
        bad[i] = char(bad.at(i) ^ 0x04);
        EXPECT_FALSE(PngStripDecoder::decode(PngData(bad)).has_value()) << i;
        EXPECT_FALSE(PngCodec::decode(PngData(bad)).has_value()) << i;
    }
    EXPECT_FALSE(PngStripDecoder::decode(PngData(good.left(good.size() - 20))).has_value());
}

// Layers of canvas size take the large-allocation road on both readers; the images are
// ordinary QImages afterwards: shared on copy, detached on write.
TEST(PngLargeImages, DecodeOnBothRoadsAndBehaveAsOrdinaryImages)
{
    const QImage image = gradientImage(1700, 1300, false); // 8.8 MB of pixels
    const QByteArray ours = PngCodec::encode(image)->bytes();
    // Without the layout chunk the file goes to libpng.
    const qsizetype layout = ours.indexOf("stRP") - 4;
    ASSERT_GT(layout, 0);
    const QByteArray plain = ours.left(layout) + ours.mid(layout + 12 + 5);
    ASSERT_FALSE(PngStripDecoder::decode(PngData(plain)).has_value());

    for (const QByteArray& bytes : {ours, plain}) {
        std::optional<QImage> decoded = PngCodec::decode(PngData(bytes));
        ASSERT_TRUE(decoded.has_value());
        ASSERT_EQ(*decoded, image);
        EXPECT_EQ(decoded->bytesPerLine(), 1700 * 4);
        QImage copy = *decoded;
        EXPECT_EQ(copy.constBits(), decoded->constBits());
        copy.setPixel(0, 0, 0xff000000);
        EXPECT_NE(copy.constBits(), decoded->constBits());
        EXPECT_EQ(*decoded, image);
        decoded->setPixel(5, 5, 0xffffffff); // sole owner: written in place
        EXPECT_EQ(decoded->pixel(5, 5), 0xffffffffu);
    }
}

namespace {

// Rewrites every chunk's CRC so that damage reaches past the CRC checks into the
// header, inflate and unfiltering code.
QByteArray withFreshCrcs(QByteArray bytes)
{
    qsizetype at = 8;
    while (at + 12 <= bytes.size()) {
        const quint32 length = qFromBigEndian<quint32>(bytes.constData() + at);
        if (length > quint32(bytes.size() - at - 12))
            break;
        const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(bytes.constData() + at + 4), length + 4));
        qToBigEndian<quint32>(crc, bytes.data() + at + 8 + length);
        at += 12 + qsizetype(length);
    }
    return bytes;
}

}

// Damage that the CRCs cannot see: each decode either refuses or yields a whole image of
// the size the header gives, on both roads, and never crashes.
TEST(PngDamage, MutatedFilesWithValidCrcsAreHandledCleanly)
{
    PngEncoder::Options options;
    options.stripBytes = 3000;
    const QByteArray ours = PngEncoder::encode(gradientImage(50, 40, false), options)->png.bytes();
    const qsizetype layout = ours.indexOf("stRP") - 4;
    const QByteArray plain = ours.left(layout) + ours.mid(layout + 12 + 5);
    std::mt19937 rng(2024);
    int refused = 0;
    for (const QByteArray& original : {ours, plain}) {
        for (int round = 0; round < 400; ++round) {
            QByteArray bytes = original;
            const int changes = 1 + int(rng() % 3);
            for (int c = 0; c < changes; ++c) {
                const qsizetype at = 8 + qsizetype(rng() % quint32(bytes.size() - 8));
                bytes[at] = char(rng() % 256);
            }
            bytes = withFreshCrcs(bytes);
            const std::optional<QImage> decoded = PngCodec::decode(PngData(bytes));
            if (!decoded) {
                ++refused;
                continue;
            }
            const std::optional<QSize> size = PngCodec::imageSize(bytes);
            ASSERT_TRUE(size.has_value());
            ASSERT_EQ(decoded->size(), *size);
            ASSERT_EQ(decoded->format(), QImage::Format_ARGB32_Premultiplied);
        }
    }
    EXPECT_GT(refused, 100);
}
