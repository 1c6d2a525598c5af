#pragma once

#include <QByteArray>
#include <QImage>
#include <QtEndian>

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

// Small helpers for the PNG tests: chunk assembly and random premultiplied images.
namespace PngTestSupport {

inline QByteArray chunk(const char* type, const QByteArray& data)
{
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), out.data());
    const QByteArray body = QByteArray(type, 4) + data;
    out += body;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))), crc.data());
    return out + crc;
}

inline QByteArray ihdr(quint32 width, quint32 height, quint8 depth = 8, quint8 colorType = 6, quint8 interlace = 0)
{
    QByteArray data(13, '\0');
    qToBigEndian<quint32>(width, data.data());
    qToBigEndian<quint32>(height, data.data() + 4);
    data[8] = char(depth);
    data[9] = char(colorType);
    data[12] = char(interlace);
    return chunk("IHDR", data);
}

inline QByteArray signature() { return QByteArray("\x89PNG\r\n\x1a\n", 8); }

// The zlib stream split into IDAT chunks of at most chunkSize bytes.
inline QByteArray idats(const QByteArray& stream, qsizetype chunkSize)
{
    QByteArray out;
    for (qsizetype at = 0; at < stream.size(); at += chunkSize)
        out += chunk("IDAT", stream.mid(at, chunkSize));
    return out;
}

// A zlib stream that inflates to `raw` followed by surplusMiB mebibytes of zeros. The surplus is
// one compressed mebibyte repeated (each copy stands alone after a full flush), so a few hundred
// kilobytes of stream inflate to hundreds of megabytes without the test ever holding them.
inline QByteArray streamWithSurplus(const QByteArray& raw, int surplusMiB)
{
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    const auto run = [&z](const QByteArray& input, int flush) {
        QByteArray out(qsizetype(deflateBound(&z, uLong(input.size())) + 64), '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.constData()));
        z.avail_in = uInt(input.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = uInt(out.size());
        deflate(&z, flush);
        out.truncate(out.size() - qsizetype(z.avail_out));
        return out;
    };
    const QByteArray zeros(1 << 20, '\0');
    const QByteArray rows = run(raw, Z_FULL_FLUSH);
    const QByteArray mebibyte = run(zeros, Z_FULL_FLUSH);
    const QByteArray end = run({}, Z_FINISH);
    deflateEnd(&z);

    QByteArray stream = QByteArray("\x78\xda", 2) + rows;
    uLong adler = adler32(1, reinterpret_cast<const Bytef*>(raw.constData()), uInt(raw.size()));
    const uLong zerosAdler = adler32(1, reinterpret_cast<const Bytef*>(zeros.constData()), uInt(zeros.size()));
    for (int i = 0; i < surplusMiB; ++i) {
        stream += mebibyte;
        adler = adler32_combine(adler, zerosAdler, z_off_t(zeros.size()));
    }
    QByteArray check(4, '\0');
    qToBigEndian<quint32>(quint32(adler), check.data());
    return stream + end + check;
}

// A valid premultiplied pixel: alpha 0 and 255 come up often, colours never exceed alpha.
inline std::uint32_t randomPremultiplied(std::mt19937& rng, bool opaque)
{
    const std::uint32_t pick = rng() % 8;
    const std::uint32_t a = opaque || pick == 0 ? 255 : pick == 1 ? 0 : rng() % 256;
    const auto channel = [&] { return a == 0 ? 0u : std::uint32_t(rng() % (a + 1)); };
    return (a << 24) | (channel() << 16) | (channel() << 8) | channel();
}

inline QImage randomImage(int width, int height, std::uint32_t seed, bool opaque = false)
{
    std::mt19937 rng(seed);
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = randomPremultiplied(rng, opaque);
    }
    return image;
}

// Smooth content with a little noise, so that every filter has rows it wins on.
inline QImage gradientImage(int width, int height, bool opaque)
{
    std::mt19937 rng(7);
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const std::uint32_t a = opaque ? 255 : std::uint32_t((x * 3 + y) % 256);
            const auto c = [&](int v) { return std::uint32_t(std::clamp(v + int(rng() % 5) - 2, 0, 255)) * a / 255; };
            row[x] = (a << 24) | (c(x % 256) << 16) | (c(y % 256) << 8) | c((x + y) % 256);
        }
    }
    return image;
}

// Equal images, or where they first differ.
inline ::testing::AssertionResult samePixels(const QImage& actual, const QImage& expected)
{
    if (actual == expected)
        return ::testing::AssertionSuccess();
    if (actual.size() != expected.size() || actual.format() != expected.format())
        return ::testing::AssertionFailure() << "size or format differs: " << actual.width() << "x" << actual.height()
                                             << " format " << int(actual.format()) << " vs " << expected.width() << "x"
                                             << expected.height() << " format " << int(expected.format());
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < actual.width(); ++x)
            if (actual.pixel(x, y) != expected.pixel(x, y))
                return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is " << std::hex << actual.pixel(x, y)
                                                     << ", not " << expected.pixel(x, y);
    return ::testing::AssertionFailure() << "the images differ in something other than their pixels";
}

// An image of the premultiplied word pixel(x, y) at every pixel.
template <typename Pixel>
QImage wordsImage(int width, int height, Pixel pixel)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = pixel(x, y);
    }
    return image;
}

// What Qt's own reader sees in a PNG, premultiplied as our decoder premultiplies (rounded to
// nearest): Qt hands straight colour back, as the file holds it.
inline QImage readByQt(const QByteArray& png)
{
    const QImage straight = QImage::fromData(png, "PNG").convertToFormat(QImage::Format_ARGB32);
    if (straight.isNull())
        return straight;
    return wordsImage(straight.width(), straight.height(), [&straight](int x, int y) {
        const QRgb c = reinterpret_cast<const QRgb*>(straight.constScanLine(y))[x];
        const std::uint32_t a = qAlpha(c);
        const auto p = [a](std::uint32_t v) { return (v * a + 127) / 255; };
        return (a << 24) | (p(qRed(c)) << 16) | (p(qGreen(c)) << 8) | p(qBlue(c));
    });
}

// The chunks of a PNG, by type, in order (data only).
inline std::vector<std::pair<QByteArray, QByteArray>> chunks(const QByteArray& png)
{
    std::vector<std::pair<QByteArray, QByteArray>> out;
    for (qsizetype p = 8; p + 12 <= png.size();) {
        const quint32 length = qFromBigEndian<quint32>(png.constData() + p);
        out.emplace_back(png.mid(p + 4, 4), png.mid(p + 8, qsizetype(length)));
        p += 12 + qsizetype(length);
    }
    return out;
}

}
