#include "models/ImageContentTypes.h"

#include "models/png/PngCodec.h"
#include "models/pixels/PixelCache.h"
#include "services/io/DroppedImageService.h"
#include "services/platform/ClipboardImageService.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QMimeData>

namespace {

enum class Taken { none, svg, bitmap };

const char* name(Taken taken)
{
    switch (taken) {
    case Taken::none:
        return "nothing";
    case Taken::svg:
        return "SVG";
    case Taken::bitmap:
        return "a bitmap";
    }
    return "?";
}

QMimeData* offering(const QString& type, const QByteArray& bytes)
{
    auto* data = new QMimeData;
    data->setData(type, bytes);
    return data;
}

// What Paste makes of a clipboard holding only this form: vector markup for the size question,
// a bitmap, or nothing.
Taken pasted(const QString& type, const QByteArray& bytes)
{
    QGuiApplication::clipboard()->setMimeData(offering(type, bytes));
    if (ClipboardImageService::svgMarkup())
        return Taken::svg;
    PixelCache pixels;
    const Result<std::optional<PastedImage>> image = ClipboardImageService::pastedImage(pixels);
    return image.ok() && image.value() ? Taken::bitmap : Taken::none;
}

// What a drop carrying only this form is taken as.
Taken dropped(const QString& type, const QByteArray& bytes)
{
    const std::unique_ptr<QMimeData> data(offering(type, bytes));
    const std::optional<DroppedImageService::Choice> choice = DroppedImageService::choose(DroppedImageService::items(*data));
    EXPECT_EQ(choice.has_value(), DroppedImageService::offersAcceptedType(*data)) << "the drag's answer and the drop's differ";
    if (!choice)
        return Taken::none;
    switch (choice->kind) {
    case DroppedImageService::Kind::svg:
        return Taken::svg;
    case DroppedImageService::Kind::webp:
    case DroppedImageService::Kind::image:
        return Taken::bitmap;
    case DroppedImageService::Kind::text:
    case DroppedImageService::Kind::fileURL:
        break;
    }
    return Taken::none;
}

}

// Paste and a drop onto the canvas take the same types as SVG and as bitmaps. The SVG type is
// matched in any letter case, as content types are; a type that names SVG otherwise (compressed
// SVG, an editor's own) is vector content but not the SVG type, so it is neither, whatever its
// bytes hold: vector content is drawn only by the vector import, after its size question.
TEST(ImageContentTypes, PasteAndDropTakeTheSameTypes)
{
    QImage picture(3, 2, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::darkCyan);
    const QByteArray png = PngCodec::encode(picture)->bytes();
    QByteArray webp;
    QBuffer buffer(&webp);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(QImageWriter(&buffer, "webp").write(picture));
    const QByteArray markup("<svg xmlns='http://www.w3.org/2000/svg' width='4' height='2'/>");
    struct Case {
        const char* type;
        QByteArray bytes;
        Taken expected;
    };
    const Case cases[] = {
        {"image/svg+xml", markup, Taken::svg},
        {"image/SVG+XML", markup, Taken::svg},
        {"image/png", png, Taken::bitmap},
        {"image/webp", webp, Taken::bitmap},
        {"image/x-unlisted", png, Taken::bitmap},
        {"image/svg+xml-compressed", png, Taken::none},
        {"image/x-inkscape-svg", png, Taken::none},
        {"image/svg", png, Taken::none},
        {"application/octet-stream", png, Taken::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const QString type = QString::fromLatin1(c.type);
        EXPECT_STREQ(name(pasted(type, c.bytes)), name(c.expected)) << "pasted";
        EXPECT_STREQ(name(dropped(type, c.bytes)), name(c.expected)) << "dropped";
    }
}
