/*
 * Follows dropped data from the mime object to the delivered image. DroppedImageService::items
 * turns the mime data into items, choose picks one item and the kind to read it as, and loadImage
 * reads it and hands the result to a callback. The first tests check the choice and the item list
 * without loading anything. The fixture then loads real bytes, answers the SVG size question from
 * a script, and checks that a drop that was taken gets one callback and a refused one gets none.
 */
#include "services/io/DroppedImageService.h"
#include "common/EventLoopWait.h"
#include "services/platform/ScriptedUserQuestions.h"

#include "models/png/PngCodec.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QMimeData>
#include <QObject>
#include <QTemporaryDir>
#include <QUrl>

#include <zlib.h>

namespace {

using DroppedImageService::DroppedItem;
using DroppedImageService::Kind;

// Its own size is 8 × 4, unlike the 40 × 20 the fixture answers with, so a result's size shows
// which of the two was used.
const QByteArray svgMarkup("<svg xmlns='http://www.w3.org/2000/svg' width='8' height='4'>"
                           "<rect width='8' height='4' fill='#00ff00'/></svg>");

QImage solid(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

QByteArray pngBytes(const QImage& image) { return PngCodec::encode(image)->bytes(); }

// Gives an empty array when the writer fails, which the loading tests would then report as a file
// without an image.
QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    return writer.write(image) ? bytes : QByteArray();
}

// A PNG whose header claims a huge image; a decoder that believed it would allocate gigabytes.
QByteArray hugePNGHeader()
{
    // The chunk type opens this array because the checksum further down covers the type and the
    // data together.
    QByteArray ihdr("IHDR");
    const quint32 side = 40000;
    // PNG numbers are big-endian, so the highest byte goes first: 40000 is 0x9C40 and becomes 00
    // 00 9C 40. At four bytes a pixel, 40000 × 40000 would need 6.4 GB.
    for (int shift : {24, 16, 8, 0})
        ihdr.append(char((side >> shift) & 0xFF));
    for (int shift : {24, 16, 8, 0})
        ihdr.append(char((side >> shift) & 0xFF));
    // The length is given because the literal contains zero bytes; without it the append would
    // stop at the first one.
    ihdr.append("\x08\x06\x00\x00\x00", 5);
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    // The chunk length counts the data without the type: 4 + 4 + 5 = 13.
    png.append("\x00\x00\x00\x0d", 4);
    png.append(ihdr);
    // With a correct checksum the header cannot be turned down as damaged on that account.
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(ihdr.constData()), uInt(ihdr.size()));
    for (int shift : {24, 16, 8, 0})
        png.append(char((crc >> shift) & 0xFF));
    return png;
}

DroppedItem inlineItem(std::vector<std::pair<QString, QByteArray>> forms) { return DroppedItem{std::move(forms), {}, {}}; }

DroppedItem fileItem(const QString& path, const QString& type) { return DroppedItem{{}, path, type}; }

TEST(DroppedImageChoice, FollowsTheOrderOfPreferenceAcrossItems)
{
    // One-letter payloads are enough because the choice goes by type and never needs a valid
    // image.
    const auto png = std::pair<QString, QByteArray>{"image/png", "p"};
    const auto webp = std::pair<QString, QByteArray>{"image/webp", "w"};
    const auto svg = std::pair<QString, QByteArray>{"image/svg+xml", "s"};
    const auto text = std::pair<QString, QByteArray>{"text/plain", "t"};
    struct Case {
        const char* why;
        std::vector<DroppedItem> items;
        std::optional<std::pair<size_t, Kind>> expected;
        // Tells inline data from a file: it holds the chosen form's type, and stays empty when the
        // item's file was chosen. In the case with both a PNG form and a path, "image/png" proves
        // that the data won.
        QString contentType;
    };
    const Case cases[] = {
        {"a later item's SVG beats an earlier item's PNG", {inlineItem({png}), inlineItem({svg})}, {{1, Kind::svg}}, "image/svg+xml"},
        {"text comes before bitmaps", {inlineItem({png}), inlineItem({text})}, {{1, Kind::text}}, "text/plain"},
        {"WebP anywhere beats an earlier generic image", {inlineItem({png}), inlineItem({webp})}, {{1, Kind::webp}}, "image/webp"},
        {"bitmap data beats the item's own file", {DroppedItem{{png}, "/tmp/a.png", "image/png"}}, {{0, Kind::image}}, "image/png"},
        {"an SVG file by its capitalised name", {fileItem("/tmp/a.png", "image/png"), fileItem("/tmp/b.SVG", "image/svg+xml")},
         {{1, Kind::svg}}, ""},
        {"an image file is read as an image", {fileItem("/tmp/a.jpg", "image/jpeg")}, {{0, Kind::image}}, ""},
        {"any other file is still a file", {fileItem("/tmp/notes.txt", "text/plain")}, {{0, Kind::fileURL}}, ""},
        {"nothing usable", {inlineItem({{"application/octet-stream", "x"}})}, std::nullopt, ""},
        {"no items at all", {}, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        const auto choice = DroppedImageService::choose(c.items);
        // Fatal, because the lines below read through both optionals. If the two agree and choice
        // is empty, there is nothing more to compare.
        ASSERT_EQ(choice.has_value(), c.expected.has_value()) << c.why;
        if (!choice)
            continue;
        EXPECT_EQ(choice->itemIndex, c.expected->first) << c.why;
        EXPECT_EQ(choice->kind, c.expected->second) << c.why;
        EXPECT_EQ(choice->contentType, c.contentType) << c.why;
    }
}

TEST(DroppedImageItems, KeepsLocalFilesAndLeavesWebAddressesAndTheirTextOut)
{
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile("/tmp/drop/a.png"), QUrl("https://example.com/b.png"),
                   QUrl::fromLocalFile("/tmp/drop/c.SVG")});
    // Kept beside the addresses as a separate plain-text form, as a file manager may send it. It
    // would make a third item if it were not left out.
    files.setText("/tmp/drop/a.png\n/tmp/drop/c.SVG");
    const std::vector<DroppedItem> items = DroppedImageService::items(files);
    ASSERT_EQ(items.size(), 2u) << "one item per local file, and no text item for the addresses";
    EXPECT_EQ(items[0].localFilePath, "/tmp/drop/a.png");
    // The test writes no such files, so the types have to come from the names, capitals included.
    EXPECT_EQ(items[0].fileContentType, "image/png");
    EXPECT_EQ(items[1].fileContentType, "image/svg+xml");
    EXPECT_TRUE(DroppedImageService::offersAcceptedType(files));

    QMimeData web;
    web.setUrls({QUrl("https://example.com/b.png")});
    EXPECT_TRUE(DroppedImageService::items(web).empty());
    EXPECT_FALSE(DroppedImageService::offersAcceptedType(web)) << "a web address is never fetched";

    // Without any address, the same plain-text form does count and makes an item.
    QMimeData text;
    text.setText(QString::fromUtf8(svgMarkup));
    ASSERT_EQ(DroppedImageService::items(text).size(), 1u);
    EXPECT_EQ(DroppedImageService::items(text)[0].forms[0].first, "text/plain");
    EXPECT_TRUE(DroppedImageService::offersAcceptedType(text)) << "SVG markup dragged as plain text";
    QMimeData webWithText;
    webWithText.setUrls({QUrl("https://example.com/b.png")});
    webWithText.setText("https://example.com/b.png");
    EXPECT_FALSE(DroppedImageService::offersAcceptedType(webWithText)) << "the text only names the address";

    QMimeData bitmap;
    bitmap.setData("image/png", pngBytes(solid(2, 2, Qt::red)));
    EXPECT_TRUE(DroppedImageService::offersAcceptedType(bitmap));
}

// Gives each test a fresh folder, a scripted answer to the size question and a count of how often
// it was asked. The tests go through load, which turns the callback into a return value.
class DroppedImageLoading : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // Reads svgAnswer when the question is asked, so a test can change the answer after SetUp
        // has run.
        questions->svgSizeAnswer = [this](const SVGSizeDialogState&) -> std::optional<SVGImportSizeResult> {
            ++sizeQuestions;
            return svgAnswer;
        };
    }

    // The file is closed when the function returns, so its bytes are on disk before anyone opens
    // the returned path.
    QString write(const QString& name, const QByteArray& bytes)
    {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    // Loads and waits for the one delivery; `started` tells whether the drop was taken.
    std::optional<PastedImage> load(const std::vector<DroppedItem>& items, bool* started = nullptr)
    {
        // The callback holds references to these locals, so load must not return while a delivery
        // is still due.
        int calls = 0;
        std::optional<PastedImage> delivered;
        const bool taken = DroppedImageService::loadImage(items, questions, &context, [&](std::optional<PastedImage> image) {
            ++calls;
            delivered = std::move(image);
        });
        if (started)
            *started = taken;
        // A refused drop gets no callback, so waiting for one would only run into the time limit.
        if (taken)
            waitUntil([&] { return calls > 0; });
        // Anything that would deliver twice has had its chance by now.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        // An empty return can mean a refused drop or a failed load; this count and `started` keep
        // the two apart.
        EXPECT_EQ(calls, taken ? 1 : 0);
        return delivered;
    }

    // Starts from a file address, so the step from mime data to items is covered as well.
    std::optional<PastedImage> loadFile(const QString& path)
    {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        return load(DroppedImageService::items(data));
    }

    QTemporaryDir folder;
    QObject context;
    std::shared_ptr<ScriptedUserQuestions> questions = std::make_shared<ScriptedUserQuestions>();
    std::optional<SVGImportSizeResult> svgAnswer = SVGImportSizeResult{40, 20};
    int sizeQuestions = 0;
};

TEST_F(DroppedImageLoading, FilesBecomeImagesOnlyWhenTheyHoldAnAcceptableImage)
{
    const QImage picture = solid(3, 2, QColor(10, 200, 30));
    struct Case {
        const char* name;
        QByteArray bytes;
        std::optional<QSize> expected;
    };
    const Case cases[] = {
        {"picture.png", pngBytes(picture), QSize(3, 2)},
        {"picture.bmp", encoded(picture, "bmp"), QSize(3, 2)},
        {"PICTURE.SVG", svgMarkup, QSize(40, 20)},
        {"notes.txt", "just some words", std::nullopt},
        {"huge.png", hugePNGHeader(), std::nullopt},
        // Vector markup under a bitmap's name is never drawn behind the size question's back.
        {"disguised.png", svgMarkup, std::nullopt},
    };
    for (const Case& c : cases) {
        // All cases share one fixture and its counter, so each compares with the count before its
        // own load.
        const int questionsBefore = sizeQuestions;
        const std::optional<PastedImage> image = loadFile(write(QString::fromLatin1(c.name), c.bytes));
        ASSERT_EQ(image.has_value(), c.expected.has_value()) << c.name;
        // The comparison is case-sensitive and matches only PICTURE.SVG.
        if (QByteArray(c.name).endsWith(".SVG")) {
            EXPECT_EQ(sizeQuestions, questionsBefore + 1) << "an SVG file asks for its raster size";
        }
        if (!image)
            continue;
        EXPECT_EQ(QSize(int(image->width), int(image->height)), *c.expected) << c.name;
        EXPECT_FALSE(image->sourceX.has_value()) << c.name;
        // The reported width and height are separate from the PNG bytes, so both are checked. A
        // BMP or SVG also arrives as PNG data.
        const std::optional<QImage> pixels = PngCodec::decode(image->pngData);
        ASSERT_TRUE(pixels) << c.name;
        EXPECT_EQ(pixels->size(), *c.expected) << c.name;
    }
}

TEST_F(DroppedImageLoading, InlineDataAndTextFollowTheirKind)
{
    const QImage picture = solid(5, 4, Qt::blue);
    std::optional<PastedImage> image = load({inlineItem({{"image/png", pngBytes(picture)}})});
    ASSERT_TRUE(image);
    EXPECT_EQ(PngCodec::decode(image->pngData)->pixel(2, 2), picture.pixel(2, 2));

    // The XML declaration moves <svg away from the start, so looking only at the first characters
    // would miss it.
    image = load({inlineItem({{"text/plain", QByteArray("<?xml version='1.0'?>\n") + svgMarkup}})});
    ASSERT_TRUE(image) << "text holding <svg is vector markup";
    EXPECT_EQ(image->width, 40);

    bool started = false;
    image = load({inlineItem({{"text/plain", "a caption"}}), inlineItem({{"image/png", pngBytes(picture)}})}, &started);
    EXPECT_TRUE(started) << "text is taken first";
    EXPECT_FALSE(image) << "and text that is no SVG is not tried as anything else";

    // The declared type is enough for the drop to be taken; the bad bytes only show when decoding,
    // and the callback then gets an empty optional.
    image = load({inlineItem({{"image/png", "not a png at all"}})}, &started);
    EXPECT_TRUE(started);
    EXPECT_FALSE(image);
}

TEST_F(DroppedImageLoading, ACancelledSizeQuestionDeliversNothing)
{
    // Cancelling still ends in one callback, with an empty optional: load would fail its count if
    // none came.
    svgAnswer = std::nullopt;
    EXPECT_FALSE(load({inlineItem({{"image/svg+xml", svgMarkup}})}));
    EXPECT_EQ(sizeQuestions, 1);
}

TEST_F(DroppedImageLoading, ADropWithNothingUsableIsRefusedWithoutACall)
{
    // Starts as true, so the check below passes only if load really stored false.
    bool started = true;
    EXPECT_FALSE(load({}, &started));
    EXPECT_FALSE(started);
    EXPECT_FALSE(load({inlineItem({{"application/zip", "PK"}})}, &started));
    EXPECT_FALSE(started);
}

}
