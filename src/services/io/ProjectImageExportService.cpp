/*
 * Flattens a project and stores the result as a single image file. save() hands the project format
 * on, renders once for all the others, then sends WebP and SVG to writers of their own and the
 * rest through encode(). Each image is fully encoded in memory before detail::writeAtomically
 * opens anything at the path, so an encoder that fails leaves the destination alone. Encoding
 * failures share one general message, while file failures carry the reason reported for the file.
 */
#include "services/io/ProjectImageExportService.h"

#include "models/png/PngFileEncoder.h"
#include "services/io/GifEncoder.h"
#include "services/io/ProjectFileService.h"
#include "services/io/ProjectImageExportWriters.h"
#include "services/io/SaveFileFailure.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>

namespace ProjectImageExportService {

namespace {

// Used for JPEG, HEIC and JPEG 2000, on Qt's scale of 0 to 100. TIFF and BMP pass -1 instead,
// which encodeWithQt takes as "leave the quality unset".
constexpr int lossyQuality = 92;

// A file the user keeps: as small as the pixels allow (see PngFileEncoder).
std::optional<QByteArray> pngBytes(const QImage& image)
{
    if (image.isNull())
        return std::nullopt;
    const std::optional<PngData> png = PngFileEncoder::encode(image);
    if (!png || png->isEmpty())
        return std::nullopt;
    return png->bytes();
}

// The PNG wrapped in an SVG document of the image's size, written atomically: four lines, no
// line feed at the end. Built as bytes: the text is ASCII, and a photo's Base64 runs to tens of
// megabytes.
Status writeSVG(const QImage& image, const QString& path)
{
    const std::optional<QByteArray> png = pngBytes(image);
    if (!png)
        return failure(ExportError::encodingFailed);
    const QByteArray w = QByteArray::number(std::max(image.width(), 1));
    const QByteArray h = QByteArray::number(std::max(image.height(), 1));
    const QByteArray base64 = png->toBase64();
    QByteArray text;
    // Room for the whole document at once, so appending a long Base64 text does not regrow and
    // copy the buffer. The fixed markup is about 230 bytes and the width and height appear three
    // times each; even at ten digits apiece that makes 290, within the 400.
    text.reserve(base64.size() + 400);
    text += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    text += "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"" + w
        + "\" height=\"" + h + "\" viewBox=\"0 0 " + w + " " + h + "\">\n";
    text += "  <image width=\"" + w + "\" height=\"" + h + "\" xlink:href=\"data:image/png;base64,";
    text += base64;
    text += "\"/>\n</svg>";
    return detail::writeAtomically(path, text);
}

// Every format but PNG is flattened over white, so it is written without an alpha channel.
QImage opaque(const QImage& image)
{
    // A null image passes through unchanged, so the encoders that follow can turn it into their
    // usual "nothing".
    return image.isNull() ? image : image.convertToFormat(QImage::Format_RGB32);
}

// Nothing means either that the encoder failed or that the format is not encoded here. save()
// deals with the last three formats before it calls this, so a new format needs a case here or a
// branch there.
std::optional<QByteArray> encode(const QImage& image, SaveFormat format)
{
    switch (format) {
    case SaveFormat::png:
        return pngBytes(image);
    case SaveFormat::jpeg:
        return detail::encodeWithQt(opaque(image), "jpeg", lossyQuality);
    case SaveFormat::heic:
        return detail::encodeWithQt(opaque(image), "heic", lossyQuality);
    case SaveFormat::tiff:
        return detail::encodeWithQt(opaque(image), "tiff", -1);
    case SaveFormat::bmp:
        return detail::encodeWithQt(opaque(image), "bmp", -1);
    case SaveFormat::gif:
        return image.isNull() ? std::nullopt : GifEncoder::encode(opaque(image));
    case SaveFormat::jpeg2000:
        return detail::encodeWithQt(opaque(image), "jp2", lossyQuality);
    case SaveFormat::svg:
    case SaveFormat::webp:
    case SaveFormat::project:
        break;
    }
    return std::nullopt;
}

}

QString errorDescription(ExportError error)
{
    switch (error) {
    case ExportError::encodingFailed:
        return QStringLiteral("The image could not be encoded.");
    case ExportError::webPEncoderUnavailable:
        return QStringLiteral("WebP export requires Qt's WebP image plugin or the cwebp command-line encoder.");
    }
    return {};
}

Failure failure(ExportError error)
{
    return Failure{errorDescription(error)};
}

Status save(const PaintProject& project, const QUrl& url, SaveFormat format, PixelCache* pixels)
{
    // Comes before the local-file check and the rendering because ProjectFileService::save checks
    // the destination with its own message and draws its own previews.
    if (format == SaveFormat::project)
        return ProjectFileService::save(project, url, pixels);
    if (!url.isLocalFile())
        return Failure{QStringLiteral("Images can only be saved to local files.")};
    const QString path = url.toLocalFile();
    // Only PNG asks for a transparent ground. SVG embeds a PNG too, but that one is made from the
    // image flattened over white.
    const QImage image = render(project, format != SaveFormat::png, pixels);
    if (image.isNull())
        return failure(ExportError::encodingFailed);
    if (format == SaveFormat::webp)
        return detail::writeWebP(opaque(image), path);
    if (format == SaveFormat::svg)
        return writeSVG(image, path);
    const std::optional<QByteArray> bytes = encode(image, format);
    if (!bytes || bytes->isEmpty())
        return failure(ExportError::encodingFailed);
    return detail::writeAtomically(path, *bytes);
}

namespace detail {

Status writeAtomically(const QString& path, const QByteArray& bytes)
{
    // Until commit() succeeds the bytes lie in a temporary file, which QSaveFile discards if this
    // returns early.
    QSaveFile file(path);
    const QString name = QFileInfo(path).fileName();
    const auto failed = [&](const QString& reason) {
        return Failure{QStringLiteral("The file “%1” could not be saved: %2").arg(name, reason)};
    };
    if (!file.open(QIODevice::WriteOnly))
        return failed(SaveFileFailure::openFailure(file));
    if (file.write(bytes) != bytes.size()) {
        // Read before cancelWriting(), which sets an error text of its own and would hide the real
        // reason.
        const QString reason = file.errorString();
        file.cancelWriting();
        return failed(reason);
    }
    if (!file.commit())
        return failed(file.errorString());
    return Done{};
}

std::optional<QByteArray> encodeWithQt(const QImage& image, const char* format, int quality)
{
    if (image.isNull())
        return std::nullopt;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (quality >= 0)
        writer.setQuality(quality);
    // Also fails when no installed plugin handles the format, so a missing HEIC or JPEG 2000
    // plugin reaches the user as a general encoding failure.
    if (!writer.write(image))
        return std::nullopt;
    return buffer.data();
}

}
}
