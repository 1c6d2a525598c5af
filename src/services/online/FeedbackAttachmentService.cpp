/*
 * Turns a picture file into a JPEG small enough to attach to feedback. readImage() picks the
 * decoding path by content: PNG through the program's codec, SVG from cleaned markup, the rest
 * through Qt, with the canvas limits applied on the way. prepare() then tries every quality at one
 * size before it shrinks the picture and starts over, and takes the first result within
 * acceptedSize. ScalingJpegEncoder keeps the scaled picture between those tries. Failures come
 * back as the FeedbackAttachmentError texts.
 */
#include "services/online/FeedbackAttachmentService.h"

#include "models/CanvasLimits.h"
#include "models/png/PngCodec.h"
#include "services/io/RegularFileReader.h"
#include "services/io/SVGMarkupSanitizer.h"
#include "support/BackgroundTasks.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTextBoundaryFinder>

#include <cmath>
#include <memory>
#include <new>

namespace {

// Past this a file is no picture anyone means to attach (and reading it whole would hurt).
constexpr qint64 largestReadableFile = qint64(1) << 30;

bool hasPngSignature(const QByteArray& head)
{
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    return head.startsWith(signature);
}

// Rounds halves away from zero, at least 1.
int wholePixels(double value)
{
    // Infinity and NaN also become 1. They must not reach the conversion to int below, which is
    // undefined for values int cannot hold; the upper bound there serves the same end.
    if (!std::isfinite(value) || value < 1)
        return 1;
    return int(std::min(std::round(value), double(CanvasLimits::maxSide)));
}

// The default encoder: the five qualities of a pass share one scaled picture.
class ScalingJpegEncoder {
public:
    std::optional<QByteArray> operator()(const QImage& image, double maximumDimension, double quality)
    {
        // The cache is keyed by the dimension alone and does not notice a different image, so an
        // encoder must serve one picture only. Comparing doubles exactly works because a pass
        // hands in the same value each time.
        if (!scaled_ || dimension_ != maximumDimension) {
            // Frees the previous size before the next is built, so that two scaled pictures are
            // not held at once. After a failure this stays empty and the next call tries again.
            scaled_.reset();
            if (std::optional<QImage> flat = flattenedOnWhite(image, maximumDimension))
                scaled_ = std::move(*flat);
            dimension_ = maximumDimension;
        }
        if (!scaled_)
            return std::nullopt;
        return encode(*scaled_, quality);
    }

    static std::optional<QImage> flattenedOnWhite(const QImage& image, double maximumDimension)
    {
        if (image.isNull())
            return std::nullopt;
        const QSize size = FeedbackAttachmentService::targetSize(image.size(), maximumDimension);
        // JPEG has no transparency, hence the white ground below. Premultiplied colour matters for
        // the scaling: transparent pixels then add no colour of their own to the average at soft
        // edges.
        QImage source = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                       : QImage::Format_RGB32);
        if (source.isNull())
            return std::nullopt;
        // Area-averaging downscale; a bilinear draw would alias at these factors.
        if (source.size() != size)
            source = source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QImage flat(size, QImage::Format_RGB32);
        if (flat.isNull() || source.isNull())
            return std::nullopt;
        flat.fill(Qt::white);
        QPainter painter;
        if (!painter.begin(&flat))
            return std::nullopt;
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawImage(QPoint(0, 0), source);
        painter.end();
        return flat;
    }

    static std::optional<QByteArray> encode(const QImage& image, double quality)
    {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        // Maps 0 to 1 onto Qt's 0 to 100. Rounding matters because 0.29 * 100 comes out just under
        // 29 in floating point, and a plain cast would give 28.
        writer.setQuality(int(std::lround(std::clamp(quality, 0.0, 1.0) * 100)));
        if (!writer.write(image) || bytes.isEmpty())
            return std::nullopt;
        return bytes;
    }

private:
    std::optional<QImage> scaled_;
    double dimension_ = 0;
};

}

QString FeedbackAttachmentError::unreadableImage()
{
    return QStringLiteral("That image could not be opened. Try a PNG, JPEG, HEIC, or another common image format.");
}

QString FeedbackAttachmentError::compressionFailed()
{
    return QStringLiteral("That image could not be compressed. Please try another image.");
}

QString FeedbackAttachmentError::imageTooLarge()
{
    return QStringLiteral("That image is too large to attach, even after compression.");
}

QSize FeedbackAttachmentService::targetSize(QSize source, double maximumDimension)
{
    const double larger = std::max(source.width(), source.height());
    // The cap of 1.0 means a picture is never enlarged. A 4000 x 3000 source with a maximum of
    // 1600 gets the scale 0.4 and becomes 1600 x 1200; a 5000 x 3 one at 1000 becomes 1000 x 1,
    // since 0.6 is raised to a whole pixel.
    const double scale = larger > 0 ? std::min(maximumDimension / larger, 1.0) : 1.0;
    return QSize(wholePixels(source.width() * scale), wholePixels(source.height() * scale));
}

std::optional<QByteArray> FeedbackAttachmentService::jpegData(const QImage& image, double maximumDimension,
                                                              double compressionFactor)
{
    const std::optional<QImage> flat = ScalingJpegEncoder::flattenedOnWhite(image, maximumDimension);
    if (!flat)
        return std::nullopt;
    return ScalingJpegEncoder::encode(*flat, compressionFactor);
}

// Keeps letters, digits, marks, "-" and "_" and replaces the rest: "My photo (1).png" becomes
// "My-photo--1.jpg". The ending is always ".jpg", because the attachment is a JPEG whatever the
// source was.
QString FeedbackAttachmentService::attachmentFilename(const QString& sourceFilename)
{
    QString name = QFileInfo(sourceFilename).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at the very start is not taken for an extension, so ".png" keeps its text and ends up
    // as "png.jpg". Only the last extension goes: "a.tar.gz" becomes "a-tar.jpg".
    if (dot > 0)
        name.truncate(dot);

    // One Unicode scalar at a time: a letter outside the basic plane stays whole, and an
    // emoji of two UTF-16 units becomes one "-".
    QString safe;
    safe.reserve(name.size());
    for (const char32_t c : name.toUcs4()) {
        const bool keep = QChar::isLetterOrNumber(c) || QChar::isMark(c) || c == U'-' || c == U'_';
        if (keep)
            safe += QString::fromUcs4(&c, 1);
        else
            safe += QLatin1Char('-');
    }

    // The first 80 user-perceived characters.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, safe);
    qsizetype count = 0;
    while (count < fileNameLength && graphemes.toNextBoundary() >= 0)
        ++count;
    // A shorter name ends the loop with position -1 and stays whole. Cutting at a grapheme
    // boundary keeps a letter together with its combining marks.
    if (count == fileNameLength && graphemes.position() >= 0)
        safe.truncate(graphemes.position());

    qsizetype start = 0;
    qsizetype end = safe.size();
    while (start < end && safe.at(start) == QLatin1Char('-'))
        ++start;
    while (end > start && safe.at(end - 1) == QLatin1Char('-'))
        --end;
    safe = safe.mid(start, end - start);
    if (safe.isEmpty())
        safe = QStringLiteral("feedback-image");
    return safe + QStringLiteral(".jpg");
}

Result<FeedbackImageAttachment> FeedbackAttachmentService::prepare(const QImage& image, const QString& sourceFilename,
                                                                   const JpegEncoder& encode)
{
    if (image.isNull() || image.width() < 1 || image.height() < 1)
        return Failure{FeedbackAttachmentError::unreadableImage()};
    // Starts at the picture's own longer side when that is below the cap, so the first pass does
    // not claim a size the picture lacks.
    double side = std::min<double>(std::max(image.width(), image.height()), largestStartingSide);
    // The first pass runs whatever the size; 480 pixels only decides whether another follows.
    while (true) {
        for (const double quality : qualitySteps) {
            std::optional<QByteArray> jpeg = encode(image, side, quality);
            // An encoder failure ends the whole attempt; only a result that is too big leads to
            // another quality or size.
            if (!jpeg)
                return Failure{FeedbackAttachmentError::compressionFailed()};
            if (jpeg->size() <= acceptedSize)
                return FeedbackImageAttachment{std::move(*jpeg), attachmentFilename(sourceFilename), sourceFilename};
        }
        // Reached only when no quality of this pass fitted. The limit is tested on the reduced
        // side, so a further pass never runs below smallestSideForFurtherPass.
        side *= shrinkFactor;
        if (side < smallestSideForFurtherPass)
            return Failure{FeedbackAttachmentError::imageTooLarge()};
    }
}

Result<FeedbackImageAttachment> FeedbackAttachmentService::prepare(const QImage& image, const QString& sourceFilename)
{
    // A new encoder for each call keeps its cached picture from being used for another image. The
    // shared pointer lets copies of the callable work on the same cache.
    auto encoder = std::make_shared<ScalingJpegEncoder>();
    return prepare(image, sourceFilename,
                   [encoder](const QImage& i, double side, double quality) { return (*encoder)(i, side, quality); });
}

Result<QImage> FeedbackAttachmentService::readImage(const QString& filePath)
{
    const Failure unreadable{FeedbackAttachmentError::unreadableImage()};
    // Only a regular file: a pipe or a device would block the read or never end.
    const Result<std::unique_ptr<QFile>> opened = RegularFileReader::open(filePath, largestReadableFile);
    if (!opened)
        return unreadable;
    QFile& file = **opened;
    // peek() leaves the position at the start, so whichever decoder follows sees the whole file.
    if (hasPngSignature(file.peek(8))) {
        QByteArray bytes;
        try {
            bytes = file.readAll();
        } catch (const std::bad_alloc&) {
            return unreadable;
        }
        std::optional<QImage> image = PngCodec::decode(PngData(bytes));
        if (image)
            return std::move(*image);
        // Decoding has failed by now; the size is read only to choose the message, so that an
        // oversized PNG is reported as too large and not as unreadable.
        const std::optional<QSize> size = PngCodec::imageSize(bytes);
        if (size && !CanvasLimits::accepts(size->width(), size->height()))
            return Failure{FeedbackAttachmentError::imageTooLarge()};
        return unreadable;
    }
    QImageReader reader(&file);
    // The content decides, not the file name, so a renamed SVG still takes the SVG branch below.
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    // A PNG goes through the program's own codec only, above.
    if (reader.format().isEmpty() || reader.format() == "png")
        return unreadable;
    // SVG is drawn from its cleaned markup only: as it stands it could pull local pictures
    // into what is sent.
    QByteArray cleanedMarkup;
    // The reader keeps only a pointer to this buffer, so buffer and markup are declared outside
    // the branch to last until read().
    QBuffer cleaned(&cleanedMarkup);
    if (reader.format().startsWith("svg")) {
        // Accepts plain "svg" only; compressed "svgz" is turned away. The seek makes the sanitizer
        // get the file from its first byte, even if format detection has moved the position.
        if (reader.format() != "svg" || !file.seek(0))
            return unreadable;
        const std::optional<QByteArray> markup = SVGMarkupSanitizer::sanitized(file.readAll());
        if (!markup)
            return unreadable;
        cleanedMarkup = *markup;
        cleaned.open(QIODevice::ReadOnly);
        reader.setDevice(&cleaned);
        reader.setFormat("svg");
    }
    // Refused before a single pixel is allocated.
    const QSize size = reader.size();
    if (size.isValid() && !CanvasLimits::accepts(size.width(), size.height()))
        return Failure{FeedbackAttachmentError::imageTooLarge()};
    // Qt takes this limit in megabytes, and four bytes are counted per pixel: 1,048,576 pixels
    // make 4. It bounds the decoder where the size was not known beforehand.
    reader.setAllocationLimit(int(CanvasLimits::maxPixels * 4 / (1 << 20)));
    QImage image = reader.read();
    if (image.isNull())
        return unreadable;
    // Some formats do not tell their size before decoding and so pass the earlier check; the
    // finished picture is measured again here.
    if (!CanvasLimits::accepts(image.width(), image.height()))
        return Failure{FeedbackAttachmentError::imageTooLarge()};
    return image;
}

QFuture<Result<FeedbackImageAttachment>> FeedbackAttachmentService::prepare(const QString& filePath)
{
    // The path is captured by value because the task can outlive the caller's string. Reading,
    // scaling and compressing all happen inside the task, and a read failure is passed on
    // unchanged.
    return BackgroundTasks::future([filePath]() -> Result<FeedbackImageAttachment> {
        const Result<QImage> image = readImage(filePath);
        if (!image)
            return image.failure();
        return prepare(image.value(), QFileInfo(filePath).fileName());
    });
}
