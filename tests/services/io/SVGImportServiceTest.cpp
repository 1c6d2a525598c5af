/*
 * Tests the import of SVG markup as a bitmap and the clean-up of that markup. The import part
 * checks how a natural size is read from the text, proposed through a scripted dialog and turned
 * into a PNG of the chosen size, and when it fails before or after the dialog. The sanitizer part
 * renders markup with QSvgRenderer and looks at pixel colours, so it proves what is really drawn
 * and not just what the text contains. Red stands there for a local file that was read, while blue
 * and green stand for content that has to survive.
 */
#include "services/io/SVGImportService.h"
#include "services/io/SVGMarkupSanitizer.h"
#include "services/platform/ScriptedUserQuestions.h"

#include "models/png/PngCodec.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTemporaryDir>

namespace {

// Wraps a body in a root element that declares both the SVG and the xlink namespace, so that
// bodies may use xlink:href. The default circle gives the drawing an extent even when the
// attributes state no size.
QByteArray svg(const char* attributes, const char* body = "<circle cx='1' cy='1' r='1' fill='#ff0000'/>")
{
    return QByteArray("<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' ") + attributes
        + ">" + body + "</svg>";
}

// Draws the markup directly, without any clean-up of its own, so callers can compare raw and
// cleaned markup. The image starts out transparent, so a pixel that nothing was drawn on keeps
// alpha 0.
QImage rendered(const QByteArray& markup, int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(markup);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(0, 0, side, side));
    return image;
}

TEST(SVGImportServiceNaturalSize, ReadsTheMarkupsNumbersWithoutConvertingUnits)
{
    // No row states this size, so a result of 33 × 44 can only be the fallback.
    const QSizeF fallback(33, 44);
    // Width and height are looked for separately in the text. In the row with the comment, the
    // width 3 is found ahead of the root element, while the height 10 is the root's own.
    const struct {
        QByteArray markup;
        QSizeF expected;
        const char* why;
    } cases[] = {
        {svg("width='100mm' height='50mm'"), QSizeF(100, 50), "units are ignored"},
        {svg("width='100%' height='100%' viewBox='0 0 640 480'"), QSizeF(100, 100), "both attributes win over the view box"},
        {svg("viewBox='-5,-5,24,24'"), QSizeF(24, 24), "view box alone, commas, negative origin"},
        {svg("width='300' viewBox='0 0 64 32'"), QSizeF(64, 32), "a width without a height uses the view box"},
        {svg("width='300'"), fallback, "a width alone and no view box uses the rendered size"},
        {svg("width='0' height='50' viewBox='0 0 8 9'"), QSizeF(8, 9), "a zero width falls through"},
        {svg("WIDTH=\"12.5\" Height = ' 7'"), QSizeF(12.5, 7), "capitals, either quote, spaces"},
        {QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='20' height='10'><path stroke-width='3'/></svg>"),
         QSizeF(20, 10), "the root's own width comes first"},
        {QByteArray("<?xml version='1.0'?><!-- stroke-width='3' --><svg xmlns='http://www.w3.org/2000/svg' width='20' height='10'/>"),
         QSizeF(3, 10), "the first width in the text counts, even a stroke width"},
        {svg(""), fallback, "nothing stated"},
        {QByteArray("<svg width='10' height='10'>\xff\xfe</svg>"), fallback, "neither UTF-8 nor ASCII"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SVGImportService::naturalSize(c.markup, fallback), c.expected) << c.why;
}

class SVGImportServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The lambda reads the answer when the dialog is asked for, not here, so a test sets it
        // after SetUp and may change it between imports.
        questions.svgSizeAnswer = [this](const SVGSizeDialogState& initial) {
            asked.push_back(initial);
            return answer;
        };
    }

    ScriptedUserQuestions questions;
    // One entry for each dialog shown, so its length also tells whether an import got as far as
    // asking.
    std::vector<SVGSizeDialogState> asked;
    // An empty answer plays the user cancelling the dialog.
    std::optional<SVGImportSizeResult> answer;
};

TEST_F(SVGImportServiceTest, RasterisesAtTheChosenSizeStretched)
{
    answer = SVGImportSizeResult{40, 20};
    const Result<std::optional<PastedImage>> result =
        SVGImportService::pastedImage(svg("width='100mm' height='50mm' viewBox='0 0 10 10'",
                                          "<rect x='0' y='0' width='5' height='10' fill='#0000ff'/>"
                                          "<rect x='5' y='0' width='5' height='10' fill='#00ff00'/>"), questions);
    ASSERT_TRUE(result.ok());
    ASSERT_TRUE(result.value().has_value());
    const PastedImage& image = *result.value();
    EXPECT_EQ(image.width, 40);
    EXPECT_EQ(image.height, 20);
    EXPECT_FALSE(image.sourceX);
    EXPECT_FALSE(image.sourceY);
    ASSERT_EQ(asked.size(), 1u);
    // The proposal comes from the width and height attributes with their units dropped, not from
    // the 10 × 10 view box.
    EXPECT_EQ(asked.front().naturalWidth, 100);
    EXPECT_EQ(asked.front().naturalHeight, 50);

    // The colours meet at x = 20 in the 40 pixel wide result, so samples at 5 and 35 lie well away
    // from any blending at the edge.
    const std::optional<QImage> pixels = PngCodec::decode(image.pngData);
    ASSERT_TRUE(pixels);
    ASSERT_EQ(pixels->size(), QSize(40, 20));
    // The square view box is stretched to 2 : 1: the left half blue, the right half green.
    EXPECT_EQ(pixels->pixel(5, 10), qRgba(0, 0, 255, 255));
    EXPECT_EQ(pixels->pixel(35, 10), qRgba(0, 255, 0, 255));
}

TEST_F(SVGImportServiceTest, ChosenSizesAreMadeWhole)
{
    const struct {
        double width, height;
        // 99.5 rounds up to 100 and 10.4 down to 10; 0.3 would round to 0 and is raised to 1.
        QSize expected;
    } cases[] = {{99.5, 10.4, QSize(100, 10)}, {0.3, 0.3, QSize(1, 1)}};
    for (const auto& c : cases) {
        const std::optional<PastedImage> image = SVGImportService::rasterizedPastedImage(svg("width='8' height='8'"), c.width, c.height);
        ASSERT_TRUE(image);
        EXPECT_EQ(QSizeF(image->width, image->height), QSizeF(c.expected));
        // The size stated beside the PNG and the size of the PNG itself have to agree, so both are
        // compared.
        EXPECT_EQ(PngCodec::decode(image->pngData)->size(), c.expected);
    }
}

TEST_F(SVGImportServiceTest, CancellingGivesNothingAndUnreadableBytesAFailure)
{
    // Cancelling is a success that holds no image, which keeps it apart from the failures below.
    answer = std::nullopt;
    const Result<std::optional<PastedImage>> cancelled = SVGImportService::pastedImage(svg("width='10' height='10'"), questions);
    ASSERT_TRUE(cancelled.ok());
    EXPECT_FALSE(cancelled.value());
    EXPECT_EQ(asked.size(), 1u);

    // A usable answer is ready, so the failures below cannot be mistaken for a cancelled dialog.
    answer = SVGImportSizeResult{10, 10};
    // Chopping three characters cuts the closing tag down to "</s", which leaves markup that is
    // complete except for its end.
    const QByteArray unreadable[] = {QByteArray("not an image"), QByteArray("<svg"), QByteArray("<html><body/></html>"),
                                     QByteArray("\x89PNG\r\n\x1a\n"), svg("width='10' height='10'").chopped(3),
                                     QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='0' height='0'/>")};
    for (const QByteArray& bytes : unreadable) {
        const Result<std::optional<PastedImage>> result = SVGImportService::pastedImage(bytes, questions);
        ASSERT_FALSE(result.ok()) << bytes.constData();
        // Undecodable markup reads as any unreadable image; a drawing without a size says so.
        EXPECT_TRUE(result.error() == QStringLiteral("image could not be read") || result.error().startsWith(QStringLiteral("The SVG image")))
            << result.error().toStdString();
    }
    // The one entry is from the cancelled import above.
    EXPECT_EQ(asked.size(), 1u) << "no dialog for bytes that make no image";
}

TEST_F(SVGImportServiceTest, HugeSizesAreRefusedWithAMessageBeforeAnyBitmap)
{
    answer = SVGImportSizeResult{10, 10};
    // 100000 × 10000 is a billion pixels, refused on the declared size alone.
    const Result<std::optional<PastedImage>> declared = SVGImportService::pastedImage(svg("width='100000' height='10000'"), questions);
    ASSERT_FALSE(declared.ok());
    EXPECT_TRUE(declared.error().contains(QStringLiteral("too large"))) << declared.error().toStdString();
    EXPECT_TRUE(asked.empty()) << "a billion-pixel natural size is not proposed";

    // Here the natural size of 40 × 30 is acceptable and the dialog is answered; it is the chosen
    // 40000 × 30000, 1.2 billion pixels, that is refused.
    answer = SVGImportSizeResult{40000, 30000};
    const Result<std::optional<PastedImage>> chosen = SVGImportService::pastedImage(svg("width='40' height='30'"), questions);
    ASSERT_FALSE(chosen.ok());
    EXPECT_TRUE(chosen.error().contains(QStringLiteral("too large")));
    // This call has no error text to give, so a refusal shows as an empty optional.
    EXPECT_FALSE(SVGImportService::rasterizedPastedImage(svg("width='4' height='3'"), 1e9, 1e9));
}

// Provides two local files that turn a drawing red if they are read: a picture, and a style sheet
// that fills rectangles.
class SVGMarkupSanitizerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        QImage red(4, 4, QImage::Format_ARGB32);
        red.fill(Qt::red);
        ASSERT_TRUE(red.save(folder.filePath(QStringLiteral("red.png"))));
        QFile css(folder.filePath(QStringLiteral("red.css")));
        ASSERT_TRUE(css.open(QIODevice::WriteOnly));
        // The file object closes when SetUp returns, which writes out the buffered text before a
        // test body starts.
        css.write("rect { fill: #ff0000; }");
    }

    QTemporaryDir folder;
};

TEST_F(SVGMarkupSanitizerTest, LocalFilesNamedByTheMarkupAreNeverRead)
{
    const QByteArray picturePath = QFile::encodeName(folder.filePath(QStringLiteral("red.png")));
    const QByteArray withPicture =
        svg("width='10' height='10'", "<image x='0' y='0' width='10' height='10' xlink:href='" + picturePath + "'/>");
    // This variant differs in several ways at once: a file URL, href without the xlink prefix, an
    // image inside a group, and an image with a child element.
    const QByteArray withFileURL =
        svg("width='10' height='10'", "<g><image width='10' height='10' href='file://" + picturePath + "'><title>t</title></image></g>");
    const QByteArray cssPath = QFile::encodeName(folder.filePath(QStringLiteral("red.css")));
    const QByteArray withStyleSheet = "<?xml-stylesheet type=\"text/css\" href=\"" + cssPath + "\"?>"
        + svg("width='10' height='10'", "<rect width='10' height='10'/>");

    // The renderer on its own reads the picture: this is what is being kept out.
    EXPECT_EQ(rendered(withPicture, 10).pixel(5, 5), qRgba(255, 0, 0, 255));

    for (const QByteArray& markup : {withPicture, withFileURL, withStyleSheet}) {
        const std::optional<QByteArray> clean = SVGMarkupSanitizer::sanitized(markup);
        ASSERT_TRUE(clean) << markup.constData();
        EXPECT_FALSE(clean->contains(picturePath)) << clean->constData();
        EXPECT_FALSE(clean->contains(cssPath)) << clean->constData();
        // A pixel left transparent and the rectangle's default black both have a red value of 0,
        // so dropping the picture and ignoring the style sheet both pass.
        EXPECT_NE(qRed(rendered(*clean, 10).pixel(5, 5)), 255) << clean->constData();
    }
}

TEST_F(SVGMarkupSanitizerTest, EmbeddedPicturesAndInternalEntitiesStay)
{
    QImage blue(2, 2, QImage::Format_ARGB32);
    blue.fill(Qt::blue);
    const QByteArray png = PngCodec::encode(blue)->bytes();
    const QByteArray embedded = svg("width='10' height='10'",
                                    "<image width='10' height='10' xlink:href='data:image/png;base64," + png.toBase64() + "'/>");
    const std::optional<QByteArray> clean = SVGMarkupSanitizer::sanitized(embedded);
    ASSERT_TRUE(clean);
    EXPECT_EQ(rendered(*clean, 10).pixel(5, 5), qRgba(0, 0, 255, 255));

    // The way some illustration programs write namespaces: through entities of the document type.
    const QByteArray withEntities =
        "<?xml version='1.0'?><!DOCTYPE svg [<!ENTITY ns_svg 'http://www.w3.org/2000/svg'><!ENTITY green '#00ff00'>]>"
        "<svg xmlns='&ns_svg;' width='10' height='10'><!-- a comment --><rect width='10' height='10' fill='&green;'/></svg>";
    const std::optional<QByteArray> expanded = SVGMarkupSanitizer::sanitized(withEntities);
    ASSERT_TRUE(expanded);
    // The declarations are gone from the output, so the entity values must already stand in the
    // text for the green below to appear.
    EXPECT_FALSE(expanded->contains("ENTITY"));
    EXPECT_EQ(rendered(*expanded, 10).pixel(5, 5), qRgba(0, 255, 0, 255));
}

// A picture embedded as SVG is drawn by the renderer's own SVG reader: without the clean-up
// it would read the local files its markup names. However the URL is written, the nested
// markup is cleaned like the outer one, and what it may draw still shows.
TEST_F(SVGMarkupSanitizerTest, EmbeddedSvgPicturesAreCleanedToo)
{
    const QByteArray picturePath = QFile::encodeName(folder.filePath(QStringLiteral("red.png")));
    const QByteArray reading =
        svg("width='10' height='10'", "<image width='10' height='10' xlink:href='" + picturePath + "'/>");
    const QByteArray blue = svg("width='10' height='10'", "<rect width='10' height='10' fill='#0000ff'/>");
    // Puts a whole SVG document into an image element as base64 behind a prefix of the caller's
    // choice.
    const auto embedding = [](const QByteArray& inner, const QByteArray& prefix) {
        return svg("width='10' height='10'",
                   "<image width='10' height='10' xlink:href='" + prefix + inner.toBase64() + "'/>");
    };

    // The renderer on its own reads the file through the nested picture.
    ASSERT_EQ(rendered(embedding(reading, "data:image/svg+xml;base64,"), 10).pixel(5, 5), qRgba(255, 0, 0, 255));

    // The prefixes vary the stated type, letter case, leading spaces and the number of base64
    // markers. In the last one the picture starts after the second marker.
    const QByteArray prefixes[] = {"data:image/svg+xml;base64,", "data:image/png;base64,", "  DATA:;base64,",
                                   "data:text/plain;base64,x;base64,"};
    for (const QByteArray& prefix : prefixes) {
        SCOPED_TRACE(prefix.constData());
        const std::optional<QByteArray> clean = SVGMarkupSanitizer::sanitized(embedding(reading, prefix));
        ASSERT_TRUE(clean);
        EXPECT_NE(qRed(rendered(*clean, 10).pixel(5, 5)), 255);
        // The harmless twin goes through the same prefix, so removing every nested picture would
        // not pass.
        const std::optional<QByteArray> kept = SVGMarkupSanitizer::sanitized(embedding(blue, prefix));
        ASSERT_TRUE(kept);
        EXPECT_EQ(rendered(*kept, 10).pixel(5, 5), qRgba(0, 0, 255, 255));
    }

    // Two levels deep the cleaned picture still shows; past the nesting limit it is left out.
    QByteArray nested = blue;
    // The loop wraps the blue drawing exactly as often as the limit allows; the extra wrapping
    // below goes one past it.
    for (int level = 0; level < SVGMarkupSanitizer::maxNestedPictures; ++level)
        nested = embedding(nested, "data:image/svg+xml;base64,");
    ASSERT_TRUE(SVGMarkupSanitizer::sanitized(nested));
    EXPECT_EQ(rendered(*SVGMarkupSanitizer::sanitized(nested), 10).pixel(5, 5), qRgba(0, 0, 255, 255));
    const QByteArray tooDeep = embedding(nested, "data:image/svg+xml;base64,");
    // Too much nesting does not make the whole document fail: markup still comes back, and only
    // the innermost picture is missing, which leaves the pixel transparent.
    ASSERT_TRUE(SVGMarkupSanitizer::sanitized(tooDeep));
    EXPECT_EQ(qAlpha(rendered(*SVGMarkupSanitizer::sanitized(tooDeep), 10).pixel(5, 5)), 0);
}

// <use> of a group of two <use>s of the level below doubles the elements the renderer walks
// with every level; without a stated size it walks them all just to size the image.
TEST_F(SVGMarkupSanitizerTest, ReferencesThatMultiplyPastTheBoundAreRefused)
{
    // Each group uses the one below it twice, so level n stands for 2^n rectangles while the
    // markup grows by just one group a level. Level 12 gives 4096 copies, level 30 more than a
    // billion.
    const auto doubling = [](int levels, const char* attributes) {
        QByteArray body = "<defs><rect id='l0' width='1' height='1' fill='#00ff00'/>";
        for (int i = 1; i <= levels; ++i) {
            const QByteArray below = "#l" + QByteArray::number(i - 1);
            body += "<g id='l" + QByteArray::number(i) + "'><use xlink:href='" + below + "'/><use xlink:href='" + below
                + "'/></g>";
        }
        body += "</defs><use xlink:href='#l" + QByteArray::number(levels) + "'/>";
        return svg(attributes, body.constData());
    };
    // 2^12 copies are fine and draw.
    const std::optional<QByteArray> modest = SVGMarkupSanitizer::sanitized(doubling(12, "width='10' height='10'"));
    ASSERT_TRUE(modest);
    EXPECT_EQ(rendered(*modest, 10).pixel(0, 0), qRgba(0, 255, 0, 255));

    // 2^30 copies are refused, before the renderer sees them, with or without a stated size.
    ASSERT_FALSE(SVGMarkupSanitizer::sanitized(doubling(30, "")));
    ASSERT_FALSE(SVGMarkupSanitizer::sanitized(doubling(30, "width='10' height='10'")));
    UnansweredQuestions nobody;
    // The refusal has to reach the caller of the import as a failed result as well.
    const Result<std::optional<PastedImage>> imported = SVGImportService::pastedImage(doubling(30, ""), nobody);
    EXPECT_FALSE(imported.ok());

    // Many plain uses of one shape stay within the bound; a reference into its own ancestry
    // never ends and is refused.
    QByteArray many = "<defs><rect id='dot' width='1' height='1'/></defs>";
    // 2000 references to a single shape add up to 2000 copies, fewer than the 4096 accepted above.
    // What counts is how references multiply, not that there are many.
    for (int i = 0; i < 2000; ++i)
        many += "<use xlink:href='#dot' x='" + QByteArray::number(i % 10) + "'/>";
    EXPECT_TRUE(SVGMarkupSanitizer::sanitized(svg("width='10' height='10'", many.constData())));
    EXPECT_FALSE(SVGMarkupSanitizer::sanitized(svg("", "<g id='loop'><rect width='1' height='1'/><use xlink:href='#loop'/></g>")));
    // Neither group refers to itself here, so the loop shows only when references are followed
    // from a to b and back.
    EXPECT_FALSE(SVGMarkupSanitizer::sanitized(
        svg("", "<g id='a'><use xlink:href='#b'/></g><g id='b'><use xlink:href='#a'/></g>")));
}

TEST_F(SVGMarkupSanitizerTest, EntityBombsAndBrokenMarkupAreRefused)
{
    QByteArray bomb = "<?xml version='1.0'?><!DOCTYPE svg [<!ENTITY a0 'lollollollollollollollollollol'>";
    // Every entity repeats the one before it ten times, so a9 would expand to 10^9 copies of the
    // text in a0, although the document itself stays small.
    for (int i = 1; i < 10; ++i)
        bomb += "<!ENTITY a" + QByteArray::number(i) + " '" + QByteArray("&a" + QByteArray::number(i - 1) + ";").repeated(10) + "'>";
    bomb += "]><svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><text>&a9;</text></svg>";
    EXPECT_FALSE(SVGMarkupSanitizer::sanitized(bomb));
    // The group is never closed, so the end tag of the root does not match the element that is
    // open.
    EXPECT_FALSE(SVGMarkupSanitizer::sanitized("<svg><g></svg>"));
    EXPECT_FALSE(SVGMarkupSanitizer::sanitized(""));
}

}
