#include "services/io/ImageFileReader.h"

#include "models/CanvasLimits.h"
#include "models/codecs/PngCodec.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

namespace ImageFileReader {

namespace {

const QByteArray pngSignature("\x89PNG\r\n\x1a\n", 8);

// Enough for the largest image the program accepts in 32-bit pixels, with room for a
// reader's own conversion buffer.
constexpr int allocationLimitMegabytes = int((CanvasLimits::maxPixels * 4) >> 20) + 64;

Failure unreadable() { return Failure{unreadableDescription()}; }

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

Result<PastedImage> pastedImage(const Result<QImage>& decoded)
{
    if (!decoded.ok())
        return decoded.failure();
    const QImage& image = *decoded;
    const std::optional<PngData> png = PngCodec::encode(image);
    if (!png)
        return unreadable();
    return PastedImage{*png, double(image.width()), double(image.height()), std::nullopt, std::nullopt};
}

// PNG goes through the program's own codec: Qt's is several times slower on photos.
Result<QImage> readPNG(QIODevice& file)
{
    const std::optional<QSize> size = PngCodec::imageSize(file.peek(64));
    if (!size)
        return unreadable();
    if (std::optional<Failure> refused = refusedSize(*size))
        return *refused;
    const QByteArray bytes = file.readAll();
    if (auto* onDisk = qobject_cast<QFileDevice*>(&file); onDisk && onDisk->error() != QFileDevice::NoError)
        return Failure{QStringLiteral("The file couldn't be read: %1.").arg(onDisk->errorString())};
    std::optional<QImage> image = PngCodec::decodeUncached(bytes);
    if (!image)
        return unreadable();
    return checkedImage(std::move(*image));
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
    if (device.peek(pngSignature.size()) == pngSignature)
        return readPNG(device);
    return readWithImageReader(device);
}

}

QString unreadableDescription() { return QStringLiteral("image could not be read"); }

Result<PastedImage> read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Failure{QStringLiteral("The file couldn't be opened: %1.").arg(file.errorString())};
    return pastedImage(readDevice(file));
}

Result<PastedImage> decode(QByteArray bytes)
{
    return pastedImage(decodeImage(std::move(bytes)));
}

Result<QImage> decodeImage(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return readDevice(buffer);
}

}
