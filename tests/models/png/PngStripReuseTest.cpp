#include "models/png/PngCodec.h"
#include "models/png/PngEncoder.h"
#include "models/png/PngTestSupport.h"
#include "models/pixels/PixelCache.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

#include <png.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

using namespace PngTestSupport;

namespace {

// Small strips, so that a few rows are a band of several strips among many.
PngEncoder::Options smallStrips()
{
    PngEncoder::Options options;
    options.stripBytes = 4096;
    return options;
}

// The pixels libpng itself reads from the bytes, premultiplied as Qt keeps them.
std::optional<QImage> decodeWithLibpng(const QByteArray& bytes)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.constData(), size_t(bytes.size())))
        return std::nullopt;
    image.format = PNG_FORMAT_BGRA; // little-endian ARGB32 words
    QImage straight(int(image.width), int(image.height), QImage::Format_ARGB32);
    if (!png_image_finish_read(&image, nullptr, straight.bits(), int(straight.bytesPerLine()), nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return straight.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

std::optional<QImage> decodeWithQt(const QByteArray& bytes)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

struct ChangeCase {
    const char* name;
    int width;
    int height;
    bool opaque;
    // Changes the copy of the original; answers the rows it touched, [first, last).
    std::function<std::pair<int, int>(QImage&)> change;
    // When set, makes the original other than a gradient before it is encoded.
    std::function<void(QImage&)> prepare = nullptr;
};

void paintRows(QImage& image, int first, int last, QRgb color)
{
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(QRect(image.width() / 4, first, image.width() / 2, last - first), QColor::fromRgba(color));
}

// A case's original image, its encoding in small strips, and the image the case makes of it, with
// the rows it touched.
struct Changed {
    explicit Changed(const ChangeCase& c) : original(gradientImage(c.width, c.height, c.opaque))
    {
        if (c.prepare)
            c.prepare(original);
        basis = PngEncoder::encode(original, smallStrips());
        edited = original.copy();
        rows = c.change(edited);
    }
    QImage original;
    std::optional<PngEncoder::Encoded> basis;
    QImage edited;
    std::pair<int, int> rows;
};

// Changes of an image encoded in small strips, from a strip to all, some of them changing the
// pixel layout between RGB and RGBA.
const std::vector<ChangeCase>& changeCases()
{
    static const std::vector<ChangeCase> cases = {
        {"first strip", 160, 120, true, [](QImage& i) { paintRows(i, 0, 3, 0xff204080); return std::pair(0, 3); }},
        {"last strip", 160, 120, true, [](QImage& i) { paintRows(i, 117, 120, 0xff204080); return std::pair(117, 120); }},
        {"middle band", 160, 120, false, [](QImage& i) { paintRows(i, 50, 71, 0x80402010); return std::pair(50, 71); }},
        {"whole image", 160, 120, false, [](QImage& i) { i.invertPixels(); return std::pair(0, 120); }},
        {"one-row image", 300, 1, true, [](QImage& i) { i.setPixel(17, 0, 0xff00ff00); return std::pair(0, 1); }},
        {"one pixel", 160, 120, false, [](QImage& i) { i.setPixel(3, 64, 0xff00ff00); return std::pair(64, 65); }},
        // Painting transparency into an opaque image, and covering the only translucent
        // rows: the file changes between RGB and RGBA, every strip with it.
        {"becomes translucent", 160, 120, true, [](QImage& i) { paintRows(i, 40, 45, 0x00000000); return std::pair(0, 120); }},
        {"becomes opaque", 160, 120, true, [](QImage& i) { paintRows(i, 40, 45, 0xff204080); return std::pair(0, 120); },
         [](QImage& i) { paintRows(i, 40, 45, 0x80402010); }},
        // Noise leaves nothing for run-length matching, flat paint little else: strips of both
        // join into one stream that every reader takes.
        {"band of paint on noise", 160, 120, true, [](QImage& i) { paintRows(i, 50, 71, 0xff204080); return std::pair(50, 71); },
         [](QImage& i) { i = randomImage(i.width(), i.height(), 11, true); }},
    };
    return cases;
}

}

// An edit re-encodes the strips whose rows it changed and copies every other strip's
// compressed bytes; the file is byte for byte what a whole encoding makes, and our decoder,
// Qt's reader and libpng all read the edited pixels from it.
TEST(PngStripReuse, EditedBandsGiveTheWholeEncodingsBytesAndPixels)
{
    const std::vector<ChangeCase>& cases = changeCases();
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Changed changed(c);
        const QImage& original = changed.original;
        const QImage& edited = changed.edited;
        const std::optional<PngEncoder::Encoded>& basis = changed.basis;
        ASSERT_TRUE(basis && basis->index);
        const auto [first, last] = changed.rows;

        const std::optional<PngEncoder::Encoded> reused
            = PngEncoder::encode(edited, PngEncoder::Basis{*basis->index, original}, smallStrips());
        const std::optional<PngEncoder::Encoded> whole = PngEncoder::encode(edited, smallStrips());
        ASSERT_TRUE(reused && whole);
        EXPECT_EQ(reused->png.bytes(), whole->png.bytes());
        // A change of layout (RGB to RGBA) cuts the image into other strips: all are new.
        const int rowsPerStrip = basis->index->rowsPerStrip;
        const int touched = first == 0 && last == c.height ? reused->stripCount
                                                           : (last - 1) / rowsPerStrip - first / rowsPerStrip + 1;
        EXPECT_EQ(int(reused->stripsEncoded.size()), touched) << "of " << reused->stripCount;

        for (const auto& [reader, decoded] : {std::pair("ours", PngCodec::decode(PngData(reused->png.bytes()))),
                                              std::pair("Qt", decodeWithQt(reused->png.bytes())),
                                              std::pair("libpng", decodeWithLibpng(reused->png.bytes()))}) {
            SCOPED_TRACE(reader);
            ASSERT_TRUE(decoded.has_value());
            EXPECT_EQ(*decoded, edited);
        }

        // A second edit starts from the first one's index, which must describe its bytes.
        QImage again = edited.copy();
        again.setPixel(c.width - 1, c.height - 1, 0xff123456);
        const std::optional<PngEncoder::Encoded> chained
            = PngEncoder::encode(again, PngEncoder::Basis{*reused->index, edited}, smallStrips());
        ASSERT_TRUE(chained);
        EXPECT_EQ(chained->png.bytes(), PngEncoder::encode(again, smallStrips())->png.bytes());
        EXPECT_EQ(chained->stripsEncoded.size(), 1u);
    }
}

// Written a strip at a time, in any order and some strips twice (as threads that take over one
// another's work do), an encoding gives the whole encoding's bytes: when a strip's rows want
// another layout (a translucent pixel in RGB) or every strip is opaque in RGBA, the work says so,
// and the work of every strip in that layout does it.
TEST(PngStripReuse, AnEncodingWrittenAStripAtATimeInAnyOrderGivesTheWholeEncodingsBytes)
{
    const std::vector<ChangeCase>& cases = changeCases();
    // Every strip of the work, last first, each written again beside the first writing.
    const auto writeAll = [](const PngEncoder::StripWork& work) -> std::optional<std::vector<PngEncoder::WrittenStrip>> {
        std::vector<PngEncoder::WrittenStrip> strips(size_t(work.count()));
        for (int k = work.count() - 1; k >= 0; --k) {
            PngEncoder::WrittenStrip again;
            std::thread twice([&] { work.write(k, again); });
            const PngEncoder::StripWork::Outcome outcome = work.write(k, strips[size_t(k)]);
            twice.join();
            if (outcome == PngEncoder::StripWork::Outcome::needsAlpha)
                return std::nullopt;
            EXPECT_EQ(outcome, PngEncoder::StripWork::Outcome::written);
            EXPECT_EQ(again.chunk, strips[size_t(k)].chunk) << "a strip written twice";
        }
        return strips;
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Changed changed(c);
        const QImage& edited = changed.edited;
        const std::optional<PngEncoder::Encoded>& basis = changed.basis;
        ASSERT_TRUE(basis && basis->index);
        const auto [first, last] = changed.rows;

        std::optional<PngEncoder::StripWork> work
            = PngEncoder::StripWork::over(edited, basis->index, {{first, last}}, smallStrips());
        ASSERT_TRUE(work);
        std::optional<PngEncoder::Encoded> encoded;
        bool opaque = basis->index->bpp == 3;
        for (int layouts = 0; !encoded && layouts < 3; ++layouts) {
            std::optional<std::vector<PngEncoder::WrittenStrip>> strips = writeAll(*work);
            if (!strips) {
                ASSERT_TRUE(opaque) << "only RGB asks for alpha";
                opaque = false;
            } else if (!(encoded = work->assemble(*strips))) {
                ASSERT_FALSE(opaque) << "only RGBA asks to be RGB";
                opaque = true;
            }
            if (!encoded)
                work = PngEncoder::StripWork::whole(edited, opaque, smallStrips());
        }
        ASSERT_TRUE(encoded);
        EXPECT_EQ(encoded->png.bytes(), PngEncoder::encode(edited, smallStrips())->png.bytes());
        ASSERT_TRUE(encoded->index);
        EXPECT_EQ(encoded->index->bpp, opaque ? 3 : 4);
    }
    const QImage other = gradientImage(160, 121, true);
    const std::optional<PngEncoder::Encoded> basis = PngEncoder::encode(gradientImage(160, 120, true), smallStrips());
    EXPECT_FALSE(PngEncoder::StripWork::over(other, basis->index, {{0, 1}}, smallStrips())) << "another size";
    EXPECT_FALSE(PngEncoder::StripWork::over(gradientImage(160, 120, true), basis->index, {{0, 1}}))
        << "other options";
}

// A basis that does not describe the image (another size, other options) is not used.
TEST(PngStripReuse, ABasisThatDoesNotFitFallsBackToAWholeEncoding)
{
    const QImage original = gradientImage(120, 90, true);
    const std::optional<PngEncoder::Encoded> basis = PngEncoder::encode(original, smallStrips());
    ASSERT_TRUE(basis);
    const QImage taller = gradientImage(120, 91, true);
    const std::optional<PngEncoder::Encoded> encoded
        = PngEncoder::encode(taller, PngEncoder::Basis{*basis->index, original}, smallStrips());
    ASSERT_TRUE(encoded);
    EXPECT_EQ(int(encoded->stripsEncoded.size()), encoded->stripCount);
    EXPECT_EQ(encoded->png.bytes(), PngEncoder::encode(taller, smallStrips())->png.bytes());

    PngEncoder::Options otherStrips = smallStrips();
    otherStrips.stripBytes = 8192;
    const std::optional<PngEncoder::Encoded> withOtherOptions
        = PngEncoder::encode(original, PngEncoder::Basis{*basis->index, original}, otherStrips);
    ASSERT_TRUE(withOtherOptions);
    EXPECT_EQ(withOtherOptions->png.bytes(), PngEncoder::encode(original, otherStrips)->png.bytes());
}

// Through the pixel cache: an image edited from a layer's PNG reuses that PNG's strips; the
// untouched pixels of an encoding are that encoding; an image painted on is encoded anew.
TEST(PngStripReuse, ThePixelCacheReusesItsOwnEncodingsOnly)
{
    PixelCache pixels;
    const QImage original = gradientImage(2000, 300, true);
    const std::optional<PngData> layer = pixels.encode(original);
    ASSERT_TRUE(layer);

    const std::optional<QImage> shown = pixels.decode(*layer);
    ASSERT_TRUE(shown);
    const std::optional<PngData> untouched = pixels.encode(*shown, layer);
    ASSERT_TRUE(untouched);
    EXPECT_TRUE(untouched->sharesBufferWith(*layer));
    EXPECT_TRUE(pixels.encode(*shown)->sharesBufferWith(*layer)) << "no basis needed for untouched pixels";

    QImage stroke = *shown;
    paintRows(stroke, 120, 130, 0xffff0000);
    const std::optional<PngData> edited = pixels.encode(stroke, layer);
    ASSERT_TRUE(edited);
    EXPECT_FALSE(edited->sharesBufferWith(*layer));
    EXPECT_EQ(edited->bytes(), PngCodec::encode(stroke.copy())->bytes());
    EXPECT_EQ(PngCodec::decode(PngData(edited->bytes())), stroke);
    EXPECT_EQ(*pixels.decode(*layer), original) << "the basis's own pixels are untouched";

    // Bytes from elsewhere (here: the same file read back) carry no strip index.
    pixels.clear();
    const PngData fromDisk(layer->bytes() + QByteArray());
    ASSERT_TRUE(pixels.decode(fromDisk));
    const std::optional<PngData> fromForeignBasis = pixels.encode(stroke, fromDisk);
    ASSERT_TRUE(fromForeignBasis);
    EXPECT_EQ(fromForeignBasis->bytes(), edited->bytes());
}

// What an edit changed is found without compressing: the rows of the strips whose pixels differ
// from the basis's (however the file's layout changes with them), and whether those pixels are
// valid premultiplied data, as the encoding then finds them.
TEST(PngStripReuse, AnEditsChangesAreTheStripsWhosePixelsDiffer)
{
    struct Case {
        const char* name;
        std::function<void(QImage&)> change;
        std::vector<std::pair<int, int>> painted; // the rows changed
        bool exact = true;
    };
    const Case cases[] = {
        {"nothing", [](QImage&) {}, {}},
        {"one pixel", [](QImage& i) { i.setPixel(3, 64, 0xff00ff00); }, {{64, 65}}},
        {"two bands", [](QImage& i) { paintRows(i, 2, 5, 0xff204080); paintRows(i, 90, 91, 0x80402010); },
         {{2, 5}, {90, 91}}},
        {"the same colour again", [](QImage& i) { i.setPixel(5, 30, i.pixel(5, 30)); }, {}},
        {"becomes translucent", [](QImage& i) { paintRows(i, 40, 45, 0x00000000); }, {{40, 45}}},
        {"a colour above its alpha", [](QImage& i) { reinterpret_cast<QRgb*>(i.scanLine(70))[9] = 0x40ff0000; },
         {{70, 71}}, false},
        {"every row", [](QImage& i) { i.invertPixels(); }, {{0, 120}}},
    };
    const QImage original = gradientImage(160, 120, true);
    const std::optional<PngEncoder::Encoded> basis = PngEncoder::encode(original, smallStrips());
    ASSERT_TRUE(basis && basis->index);
    const int rowsPerStrip = basis->index->rowsPerStrip;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage edited = original.copy();
        c.change(edited);
        std::vector<std::pair<int, int>> strips;
        for (const auto& [first, last] : c.painted) {
            const std::pair<int, int> run{first / rowsPerStrip * rowsPerStrip,
                                          std::min(120, (last + rowsPerStrip - 1) / rowsPerStrip * rowsPerStrip)};
            if (!strips.empty() && strips.back().second >= run.first) {
                strips.back().second = run.second;
            } else {
                strips.push_back(run);
            }
        }
        const std::optional<PngEncoder::Changes> changes
            = PngEncoder::changes(edited, PngEncoder::Basis{*basis->index, original}, smallStrips());
        ASSERT_TRUE(changes);
        EXPECT_EQ(changes->rows, strips);
        EXPECT_EQ(changes->exact, c.exact);
        EXPECT_EQ(changes->exact, PngEncoder::encode(edited, smallStrips())->exact);

        // Rows the edit cannot have changed are not looked at.
        PngEncoder::Basis elsewhere{*basis->index, original};
        elsewhere.rowsMayDiffer = std::vector<std::pair<int, int>>{{110, 120}};
        const bool changesThere = std::string(c.name) == "every row";
        using Rows = std::vector<std::pair<int, int>>;
        const Rows there = changesThere ? Rows{{110 / rowsPerStrip * rowsPerStrip, 120}} : Rows{};
        EXPECT_EQ(PngEncoder::changes(edited, elsewhere, smallStrips())->rows, there);
    }
    // A basis of another size or other options does not say what changed.
    EXPECT_FALSE(PngEncoder::changes(original.copy(0, 0, 160, 119), PngEncoder::Basis{*basis->index, original},
                                     smallStrips()));
    EXPECT_FALSE(PngEncoder::changes(original, PngEncoder::Basis{*basis->index, original}));
}
