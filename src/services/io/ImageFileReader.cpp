#include "services/io/ImageFileReader.h"

#include "models/CanvasLimits.h"
#include "models/png/PngCodec.h"
#include "models/pixels/PixelCache.h"
#include "services/io/RegularFileReader.h"
#include "support/LargeBuffer.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <new>

namespace ImageFileReader {

namespace {

const QByteArray pngSignature("\x89PNG\r\n\x1a\n", 8);

// Enough for the largest image the program accepts in 32-bit pixels, with room for a
// reader's own conversion buffer.
constexpr int allocationLimitMegabytes = int((CanvasLimits::maxPixels * 4) >> 20) + 64;

// Room for the largest image accepted stored without compression at 16 bits a channel (a
// TIFF can be), with its headers and metadata. A larger file holds no image the program opens.
constexpr qint64 largestImageFile = CanvasLimits::maxPixels * 8 + (qint64(64) << 20);

// Vector markup is text: even with photos embedded as data URLs, a drawing past this is not
// one to rasterize.
constexpr qint64 largestVectorFile = qint64(256) << 20;

Failure unreadable() { return Failure{unreadableDescription()}; }

// A file that is missing or cannot be opened reads as any unreadable image does; a pipe, a
// device or a file too large to be an image is refused by name.
Failure openFailure(const QString& path, qint64 maxSize, const Failure& failure)
{
    const QFileInfo info(path);
    if (!info.exists() || (info.isFile() && info.size() <= maxSize))
        return unreadable();
    return failure;
}

std::optional<Failure> refusedSize(const QSize& size)
{
    if (const std::optional<QString> refusal = CanvasLimits::refusal(size.width(), size.height()))
        return Failure{*refusal};
    return std::nullopt;
}

Result<QImage> checkedImage(QImage image)
{
    if (image.isNull() || image.width() < 1 || image.height() < 1)
        return unreadable();
    if (std::optional<Failure> refused = refusedSize(image.size()))
        return *refused;
    return image;
}

Result<PastedImage> pastedImage(const Result<QImage>& decoded, PixelCache* pixels)
{
    if (!decoded.ok())
        return decoded.failure();
    const QImage& image = *decoded;
    const std::optional<PngData> png = pixels ? pixels->encode(image) : PngCodec::encode(image);
    if (!png)
        return unreadable();
    return PastedImage{*png, double(image.width()), double(image.height()), std::nullopt, std::nullopt};
}

// A PNG is judged by the size its header states, before anything more is read or decoded.
std::optional<Failure> refusedPNG(const QByteArray& start)
{
    const std::optional<QSize> size = PngCodec::imageSize(start);
    if (!size)
        return unreadable();
    return refusedSize(*size);
}

// PNG goes through the program's own codec: Qt's is several times slower on photos.
// The header has been judged already.
Result<QImage> decodeJudgedPNG(const QByteArray& bytes)
{
    std::optional<QImage> image = PngCodec::decode(PngData(bytes));
    if (!image)
        return unreadable();
    return checkedImage(std::move(*image));
}

Result<QImage> decodePNG(const QByteArray& bytes)
{
    if (std::optional<Failure> refused = refusedPNG(bytes.left(64)))
        return *refused;
    return decodeJudgedPNG(bytes);
}

Result<QImage> readPNG(QIODevice& file)
{
    if (std::optional<Failure> refused = refusedPNG(file.peek(64)))
        return *refused;
    // A photo's file is tens of megabytes: read into memory that is ready for it, since fresh
    // memory written page by page costs more than the reading.
    const qint64 left = file.size() - file.pos();
    QByteArray bytes = LargeBuffer::uninitialized(qsizetype(left));
    qsizetype done = 0;
    while (done < bytes.size()) {
        const qint64 n = file.read(bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            break;
        done += qsizetype(n);
    }
    if (auto* onDisk = qobject_cast<QFileDevice*>(&file); onDisk && onDisk->error() != QFileDevice::NoError)
        return Failure{QStringLiteral("The file couldn't be read: %1.").arg(onDisk->errorString())};
    bytes.truncate(done);
    return decodeJudgedPNG(bytes);
}

Result<QImage> readWithImageReader(QIODevice& file)
{
    QImageReader reader(&file);
    reader.setDecideFormatFromContent(true);
    reader.setAllocationLimit(allocationLimitMegabytes);
    // Photos are shown upright, as their camera recorded them.
    reader.setAutoTransform(true);
    // Vector images come in only through the vector import, with its size question and its
    // clean-up of the markup; the image plugin would draw them at whatever size they state.
    if (!reader.canRead() || reader.format().startsWith("svg"))
        return unreadable();
    // A reader that cannot tell the size up front still stays within the allocation limit.
    const QSize declared = reader.size();
    if (declared.isValid()) {
        if (std::optional<Failure> refused = refusedSize(declared))
            return *refused;
    }
    QImage image;
    if (!reader.read(&image))
        return unreadable();
    return checkedImage(std::move(image));
}

Result<QImage> readDevice(QIODevice& device)
{
    try {
        if (device.peek(pngSignature.size()) == pngSignature)
            return readPNG(device);
        return readWithImageReader(device);
    } catch (const std::bad_alloc&) {
        return Failure{QStringLiteral("There is not enough memory to read the image."), FailureKind::outOfMemory};
    }
}

}

QString unreadableDescription() { return QStringLiteral("image could not be read"); }

Result<PastedImage> read(const QString& path, PixelCache* pixels)
{
    const Result<std::unique_ptr<QFile>> file = RegularFileReader::open(path, largestImageFile);
    if (!file)
        return openFailure(path, largestImageFile, file.failure());
    return pastedImage(readDevice(**file), pixels);
}

Result<QByteArray> readVectorMarkup(const QString& path)
{
    Result<QByteArray> markup = RegularFileReader::read(path, largestVectorFile);
    if (!markup)
        return openFailure(path, largestVectorFile, markup.failure());
    return markup;
}

Result<PastedImage> decode(QByteArray bytes)
{
    return pastedImage(decodeImage(std::move(bytes)), nullptr);
}

Result<QImage> decodeImage(QByteArray bytes)
{
    if (bytes.startsWith(pngSignature)) {
        try {
            return decodePNG(bytes);
        } catch (const std::bad_alloc&) {
            return Failure{QStringLiteral("There is not enough memory to read the image."), FailureKind::outOfMemory};
        }
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return readDevice(buffer);
}

}
