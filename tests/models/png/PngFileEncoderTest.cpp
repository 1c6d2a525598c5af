#include "models/png/PngFileEncoder.h"

#include "PngTestSupport.h"
#include "models/png/PngCodec.h"
#include "models/png/PngColorTypes.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <functional>
#include <random>

namespace {

using namespace PngTestSupport;

std::uint32_t opaqueGrey(std::uint32_t v) { return 0xff000000u | (v << 16) | (v << 8) | v; }

// Colour n of a few hundred distinct opaque colours.
std::uint32_t colour(int n) { return 0xff000000u | std::uint32_t((n * 37) % 256) << 16 | std::uint32_t((n * 11) % 256) << 8 | std::uint32_t(n / 2); }

struct Header {
    int depth = 0;
    int colorType = -1;
    qsizetype paletteEntries = 0;
    qsizetype transparencyEntries = 0;
};

Header headerOf(const QByteArray& png)
{
    Header h;
    for (const auto& [type, data] : chunks(png)) {
        if (type == "IHDR") {
            h.depth = std::uint8_t(data[8]);
            h.colorType = std::uint8_t(data[9]);
        } else if (type == "PLTE") {
            h.paletteEntries = data.size() / 3;
        } else if (type == "tRNS") {
            h.transparencyEntries = data.size();
        }
    }
    return h;
}

struct LayoutCase {
    const char* name;
    std::function<QImage()> image;
    int colorType;
    int depth;
    qsizetype paletteEntries;
    qsizetype transparencyEntries;
};

// Images whose pixels allow each colour type and bit depth the encoder writes. Widths that are
// not a multiple of eight leave the last byte of a packed row partly filled.
const std::vector<LayoutCase>& layoutCases()
{
    static const std::vector<LayoutCase> cases = {
        {"one black pixel", [] { return wordsImage(1, 1, [](int, int) { return opaqueGrey(0); }); }, 0, 1, 0, 0},
        {"one transparent pixel", [] { return wordsImage(1, 1, [](int, int) { return 0u; }); }, 3, 1, 1, 1},
        {"black and white", [] { return wordsImage(37, 20, [](int x, int y) { return opaqueGrey((x + y) % 3 ? 0 : 255); }); }, 0, 1, 0, 0},
        {"four greys", [] { return wordsImage(29, 9, [](int x, int) { return opaqueGrey(85u * std::uint32_t(x % 4)); }); }, 0, 2, 0, 0},
        {"sixteen greys", [] { return wordsImage(33, 7, [](int x, int y) { return opaqueGrey(17u * std::uint32_t((x + y) % 16)); }); }, 0, 4, 0, 0},
        {"every grey", [] { return wordsImage(256, 3, [](int x, int y) { return opaqueGrey(std::uint32_t((x + y) % 256)); }); }, 0, 8, 0, 0},
        // Two greys a 4-bit grey image could hold, but a 1-bit palette holds them in fewer bits.
        {"two light greys", [] { return wordsImage(41, 13, [](int x, int y) { return opaqueGrey(((x / 4 + y / 4) % 2) ? 204 : 255); }); }, 3, 1, 2, 0},
        {"three colours", [] { return wordsImage(23, 5, [](int x, int) { return colour(x % 3); }); }, 3, 2, 3, 0},
        {"twelve colours", [] { return wordsImage(31, 11, [](int x, int y) { return colour((x + y) % 12); }); }, 3, 4, 12, 0},
        {"two hundred colours", [] { return wordsImage(200, 4, [](int x, int y) { return colour((x + y) % 200); }); }, 3, 8, 200, 0},
        // Transparent, half-transparent and opaque entries: the transparency chunk stops after
        // the translucent ones, which come first.
        {"colours and transparency", [] {
             const std::uint32_t words[] = {0, 0x80402010, 0xff00ff00, 0x40404040, colour(5)};
             return wordsImage(19, 17, [&](int x, int y) { return words[(x * 3 + y) % 5]; });
         }, 3, 4, 5, 3},
        // More than 256 grey and alpha pairs.
        {"translucent greys", [] { return wordsImage(300, 3, [](int x, int y) {
             const std::uint32_t a = std::uint32_t(x % 251) + 5, g = std::uint32_t(x * 7 + y) % (a + 1);
             return (a << 24) | (g << 16) | (g << 8) | g; }); }, 4, 8, 0, 0},
        {"many colours", [] { return randomImage(97, 41, 3, true); }, 2, 8, 0, 0},
        {"many colours, translucent", [] { return randomImage(97, 41, 4, false); }, 6, 8, 0, 0},
        // Each band of rows that the colours are counted on holds a hundred of them, the image
        // more than 256: no palette, however few each band has.
        {"colours spread over the rows", [] { return wordsImage(100, 600, [](int x, int y) { return colour(y / 100 * 100 + x) | 0xff000000u; }); }, 2, 8, 0, 0},
        {"few colours spread over the rows", [] { return wordsImage(50, 600, [](int x, int y) { return colour(y / 150 * 50 + x); }); }, 3, 8, 200, 0},
    };
    return cases;
}

TEST(PngFileEncoder, EachColourTypeReadsBackToTheVeryPixels)
{
    for (const LayoutCase& c : layoutCases()) {
        const QImage image = c.image();
        // Small strips cut every image into many IDAT chunks of one stream.
        for (const int stripBytes : {64, 512 * 1024}) {
            SCOPED_TRACE(testing::Message() << c.name << ", strips of " << stripBytes << " bytes");
            PngFileEncoder::Options options;
            options.stripBytes = stripBytes;
            const std::optional<PngData> png = PngFileEncoder::encode(image, options);
            ASSERT_TRUE(png.has_value());
            const Header header = headerOf(png->bytes());
            EXPECT_EQ(header.colorType, c.colorType);
            EXPECT_EQ(header.depth, c.depth);
            EXPECT_EQ(header.paletteEntries, c.paletteEntries);
            EXPECT_EQ(header.transparencyEntries, c.transparencyEntries);
            const std::optional<QImage> decoded = PngCodec::decode(*png);
            ASSERT_TRUE(decoded.has_value());
            EXPECT_TRUE(samePixels(*decoded, image));
            EXPECT_TRUE(samePixels(readByQt(png->bytes()), image)) << "another reader sees the same pixels";
        }
    }
}

// Strips split only the deflating: each strip's first row is filtered against the row above
// it, so rows that differ little from the ones above (wide photographs, wood, fabric) cost as
// little at a strip's start as anywhere, however small the strips.
TEST(PngFileEncoder, AStripsFirstRowIsFilteredAgainstTheRowAbove)
{
    // Every row the one above with a step of at most one in each channel: noise across, smooth
    // down, and no row repeated.
    std::mt19937 rng(12);
    QImage image = randomImage(1000, 60, 13, true);
    for (int y = 1; y < image.height(); ++y) {
        const auto* above = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y - 1));
        auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const auto step = [&](int shift) {
                const int c = int((above[x] >> shift) & 0xff) + int(rng() % 3) - 1;
                return std::uint32_t(std::clamp(c, 0, 255)) << shift;
            };
            row[x] = 0xff000000u | step(16) | step(8) | step(0);
        }
    }
    PngFileEncoder::Options oneRowStrips;
    oneRowStrips.stripBytes = 1;
    PngFileEncoder::Options oneStrip;
    oneStrip.stripBytes = 1 << 24;
    const std::optional<PngData> many = PngFileEncoder::encode(image, oneRowStrips);
    const std::optional<PngData> one = PngFileEncoder::encode(image, oneStrip);
    ASSERT_TRUE(many && one);
    EXPECT_TRUE(samePixels(*PngCodec::decode(*many), image));
    EXPECT_TRUE(samePixels(readByQt(many->bytes()), image));
    EXPECT_LT(double(many->size()), 1.3 * double(one->size())) << many->size() << " vs " << one->size();
}

TEST(PngFileEncoder, WithoutReductionEveryImageIsTruecolour)
{
    PngFileEncoder::Options options;
    options.reduceColorType = false;
    for (const LayoutCase& c : layoutCases()) {
        SCOPED_TRACE(c.name);
        const QImage image = c.image();
        const std::optional<PngData> png = PngFileEncoder::encode(image, options);
        ASSERT_TRUE(png.has_value());
        const int colorType = headerOf(png->bytes()).colorType;
        EXPECT_TRUE(colorType == 2 || colorType == 6) << colorType;
        EXPECT_EQ(colorType == 2, image.convertToFormat(QImage::Format_RGB32).convertToFormat(QImage::Format_ARGB32_Premultiplied) == image);
        EXPECT_TRUE(samePixels(*PngCodec::decode(*png), image));
    }
}

// What a file gains over the history's fast encoding: flat artwork and text much less, and a
// photograph never more.
TEST(PngFileEncoder, FlatContentShrinksAndNoisyContentNeverGrows)
{
    QImage text(600, 400, QImage::Format_ARGB32_Premultiplied);
    text.fill(Qt::white);
    {
        QPainter painter(&text);
        painter.setRenderHint(QPainter::Antialiasing);
        QFont font;
        font.setPixelSize(15);
        painter.setFont(font);
        painter.setPen(QColor(20, 60, 160));
        for (int line = 0; line < 20; ++line)
            painter.drawText(10, 20 + line * 19, QStringLiteral("for (int line = %1; line < rows; ++line) total += width;").arg(line));
    }
    PngFileEncoder::Options truecolour;
    truecolour.reduceColorType = false;
    struct Case {
        const char* name;
        QImage image;
        PngFileEncoder::Options options;
        double atMost; // of the history's encoding
    };
    const Case cases[] = {
        {"text", text, {}, 0.2},
        {"text as truecolour", text, truecolour, 0.7},
        {"checkerboard", wordsImage(512, 512, [](int x, int y) { return ((x / 16 + y / 16) % 2) ? 0xffccccccu : 0xffffffffu; }), {}, 0.2},
        {"checkerboard as truecolour", wordsImage(512, 512, [](int x, int y) { return ((x / 16 + y / 16) % 2) ? 0xffccccccu : 0xffffffffu; }), truecolour, 0.6},
        {"noise", randomImage(400, 300, 21, true), {}, 1.0},
        {"translucent noise", randomImage(400, 300, 22, false), {}, 1.0},
        {"gradient with noise", gradientImage(500, 300, true), {}, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<PngData> ours = PngFileEncoder::encode(c.image, c.options);
        const std::optional<PngData> history = PngCodec::encode(c.image);
        ASSERT_TRUE(ours && history);
        EXPECT_LE(double(ours->size()), c.atMost * double(history->size())) << ours->size() << " vs " << history->size();
        EXPECT_TRUE(samePixels(*PngCodec::decode(*ours), c.image));
    }
}

TEST(PngFileEncoder, OtherFormatsAreConvertedAndNullIsRefused)
{
    const QImage source = randomImage(21, 13, 5);
    for (const QImage::Format format : {QImage::Format_ARGB32, QImage::Format_RGB32, QImage::Format_Grayscale8}) {
        SCOPED_TRACE(int(format));
        const QImage input = source.convertToFormat(format);
        const std::optional<PngData> png = PngFileEncoder::encode(input);
        ASSERT_TRUE(png.has_value());
        EXPECT_TRUE(samePixels(*PngCodec::decode(*png), input.convertToFormat(QImage::Format_ARGB32_Premultiplied)));
    }
    EXPECT_FALSE(PngFileEncoder::encode(QImage()).has_value());
}

}
