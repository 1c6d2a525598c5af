#include "models/png/PngFileEncoder.h"

#include "PngTestSupport.h"
#include "models/png/PngCodec.h"
#include "models/png/PngStripDecoder.h"
#include "models/png/PngStripTrials.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QPainter>

#include <random>

namespace {

using namespace PngTestSupport;

// Lines of coloured text on white: flat, with glyphs that repeat.
QImage textLayer(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font;
    font.setPixelSize(14);
    painter.setFont(font);
    for (int line = 0; line * 18 < height; ++line) {
        painter.setPen(QColor::fromHsv(line * 40 % 360, 200, 150));
        painter.drawText(4, 14 + line * 18, QStringLiteral("layer %1: strips are judged one by one, and kept or deflated again").arg(line));
    }
    return image;
}

// A 48-pixel tile of noise repeated: runs find nothing in it, distance matches everything.
QImage tiledNoise(int width, int height)
{
    const QImage tile = randomImage(48, 48, 31, true);
    return wordsImage(width, height, [&tile](int x, int y) { return tile.pixel(x % 48, y % 48); });
}

// Noise in the top half, text in the bottom: some strips kept, others deflated again.
QImage noiseOverText(int width, int height)
{
    const QImage noise = randomImage(width, height / 2, 32, true);
    const QImage text = textLayer(width, height - height / 2);
    return wordsImage(width, height, [&](int x, int y) { return y < height / 2 ? noise.pixel(x, y) : text.pixel(x, y - height / 2); });
}

// Translucent shapes over transparency, as drawn layers are.
QImage translucentShapes(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(20, 20, 20, 200), 3));
    for (int i = 0; i < 40; ++i) {
        painter.setBrush(QColor::fromHsv(i * 9, 180, 220, 90 + i * 3));
        painter.drawEllipse(QPointF((i * 53) % width, (i * 97) % height), 40, 25);
    }
    return image;
}

struct Case {
    const char* name;
    QImage image;
    double atMost; // of the history's bytes; 1: the very value comes back
    bool someStripsKept; // and others deflated again
};

std::vector<Case> cases()
{
    return {
        {"text", textLayer(700, 500), 0.8, false},
        {"tiled noise", tiledNoise(600, 400), 0.2, false},
        {"noise over text", noiseOverText(640, 900), 0.97, true},
        {"translucent shapes", translucentShapes(900, 700), 0.9, false},
        {"one strip of text", textLayer(120, 60), 0.9, false},
        {"noise", randomImage(500, 400, 33, true), 1, true},
        {"translucent noise", randomImage(300, 300, 34, false), 1, true},
    };
}

// Strips of compacted whose pieces are pieces of png, the same bytes in memory (the header
// before them and the end after them left out).
int sharedStrips(const PngData& compacted, const PngData& png)
{
    int shared = 0;
    const std::vector<QByteArray>& pieces = compacted.pieces();
    for (size_t i = 1; i + 1 < pieces.size(); ++i)
        for (const QByteArray& original : png.pieces())
            shared += pieces[i].constData() == original.constData() && pieces[i].size() == original.size() ? 1 : 0;
    return shared;
}

// The history's pieces (one per strip), and the same bytes in one piece as a file gives them.
std::vector<std::pair<const char*, PngData>> forms(const QImage& image)
{
    const PngData pieces = *PngCodec::encode(image);
    return {{"pieces", pieces}, {"one piece", PngData(pieces.bytes())}};
}

TEST(PngLayerCompaction, LayersReadBackToTheSamePixelsInTheStripLayout)
{
    for (const Case& c : cases()) {
        for (const auto& [form, png] : forms(c.image)) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << form);
            const PngData compacted = PngFileEncoder::compactLayer(png);
            // Our strip decoder reads only its own layout, and checks every strip and the
            // stream's Adler-32: it answers nothing for anything else.
            const std::optional<QImage> fast = PngStripDecoder::decode(compacted);
            ASSERT_TRUE(fast.has_value());
            EXPECT_TRUE(samePixels(*fast, c.image));
            EXPECT_TRUE(samePixels(readByQt(compacted.bytes()), c.image));
            if (c.atMost < 1) {
                EXPECT_LE(double(compacted.size()), c.atMost * double(png.size())) << compacted.size() << " of " << png.size();
            } else {
                EXPECT_TRUE(compacted.sharesBufferWith(png)) << "nothing to gain: the very value";
            }
            // Strips kept are handed on without a copy (the first and last are rewritten whenever
            // any strip is: the zlib header, the trailer).
            if (std::string(form) == "pieces" && c.someStripsKept && c.atMost < 1) {
                EXPECT_GT(sharedStrips(compacted, png), 0);
            }
        }
    }
}

TEST(PngLayerCompaction, WhatWasCompactedOrIsNotOursIsLeftAlone)
{
    const PngData compacted = PngFileEncoder::compactLayer(*PngCodec::encode(textLayer(300, 200)));
    EXPECT_TRUE(PngFileEncoder::compactLayer(compacted).sharesBufferWith(compacted));
    EXPECT_TRUE(PngFileEncoder::compactLayer(PngData(compacted.bytes())) == compacted);

    QByteArray foreign;
    QBuffer buffer(&foreign);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(textLayer(300, 200).save(&buffer, "PNG"));
    const PngData qtWritten(foreign);
    EXPECT_TRUE(PngFileEncoder::compactLayer(qtWritten).sharesBufferWith(qtWritten));
}

// A damaged layer is not made into a valid one with other pixels: whatever the compaction
// deflates again, a file that was refused is refused still.
TEST(PngLayerCompaction, DamagedStripsAreNotPassedOffAsSound)
{
    const QByteArray sound = PngCodec::encode(textLayer(700, 500))->bytes();
    const auto idats = [](const QByteArray& png) {
        std::vector<qsizetype> at;
        for (qsizetype p = 8; p + 12 <= png.size();) {
            const quint32 length = qFromBigEndian<quint32>(png.constData() + p);
            if (png.mid(p + 4, 4) == "IDAT")
                at.push_back(p);
            p += 12 + qsizetype(length);
        }
        return at;
    };
    const std::vector<qsizetype> chunksAt = idats(sound);
    ASSERT_GT(chunksAt.size(), 2u);
    std::mt19937 rng(5);
    for (int trial = 0; trial < 40; ++trial) {
        QByteArray damaged = sound;
        // A byte of a middle strip's data changed and the chunk's CRC made to match, so that
        // only inflating (or the stream's Adler-32) can tell.
        const qsizetype chunk = chunksAt[1 + rng() % (chunksAt.size() - 2)];
        const quint32 length = qFromBigEndian<quint32>(damaged.constData() + chunk);
        damaged[chunk + 8 + qsizetype(rng() % length)] ^= char(1 + rng() % 255);
        const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(damaged.constData() + chunk + 4), uInt(length + 4));
        qToBigEndian<quint32>(quint32(crc), damaged.data() + chunk + 8 + length);

        const Result<QImage> before = PngCodec::decodeChecked(PngData(damaged));
        const Result<QImage> after = PngCodec::decodeChecked(PngFileEncoder::compactLayer(PngData(damaged)));
        EXPECT_EQ(after.ok(), before.ok()) << "trial " << trial;
        if (before.ok() && after.ok()) {
            EXPECT_TRUE(samePixels(*after, *before)) << "trial " << trial;
        }
    }
}

TEST(PngStripTrials, ReplacingAPartUpdatesTheAdlerSumOfTheWhole)
{
    std::mt19937 rng(9);
    struct Span {
        size_t before, part, after;
    };
    const Span spans[] = {{0, 1000, 0}, {0, 70000, 5}, {5, 9, 200000}, {150000, 65521, 70000}, {3, 100000, 65521 * 3}};
    for (const Span& s : spans) {
        std::vector<std::uint8_t> whole(s.before + s.part + s.after);
        for (auto& b : whole)
            b = std::uint8_t(rng() % 4 == 0 ? rng() : 255); // many 255s: sums wrap the modulus
        const auto sum = [](const std::uint8_t* data, size_t size) { return std::uint32_t(adler32(1, data, uInt(size))); };
        const std::uint32_t oldWhole = sum(whole.data(), whole.size());
        const std::uint32_t oldPart = sum(whole.data() + s.before, s.part);
        for (size_t i = s.before; i < s.before + s.part; ++i)
            whole[i] = std::uint8_t(rng());
        const std::uint32_t newPart = sum(whole.data() + s.before, s.part);
        EXPECT_EQ(PngStripTrials::replacedInAdler(oldWhole, oldPart, newPart, s.after), sum(whole.data(), whole.size()))
            << s.before << " " << s.part << " " << s.after;
    }
}

}
