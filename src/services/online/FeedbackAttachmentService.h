#pragma once

#include "models/Result.h"
#include "services/online/FeedbackImageAttachment.h"

#include <QFuture>
#include <QImage>
#include <QSize>
#include <QString>

#include <array>
#include <functional>
#include <optional>

// Turns the image the user picked into a feedback attachment: flattened onto white, scaled
// down (never up) and encoded as JPEG, stepping down in quality and then in size until the
// file is at most 1,500,000 bytes, with a file name that is safe to send.

namespace FeedbackAttachmentError {
QString unreadableImage();   // "That image could not be opened. Try a PNG, JPEG, HEIC, or another common image format."
QString compressionFailed(); // "That image could not be compressed. Please try another image."
QString imageTooLarge();     // "That image is too large to attach, even after compression."
}

namespace FeedbackAttachmentService {

inline constexpr double largestStartingSide = 1800;
inline constexpr std::array<double, 5> qualitySteps{0.82, 0.72, 0.62, 0.52, 0.42};
inline constexpr qsizetype acceptedSize = 1'500'000;
inline constexpr double shrinkFactor = 0.75;
inline constexpr double smallestSideForFurtherPass = 480;
inline constexpr qsizetype fileNameLength = 80;

// Reads the file and prepares it on one of the program's own threads (BackgroundTasks); the
// caller's thread never waits, and the future ends on the application's thread. The failure
// descriptions are the ones above.
QFuture<Result<FeedbackImageAttachment>> prepare(const QString& filePath);

// The ladder itself, on the calling thread.
Result<FeedbackImageAttachment> prepare(const QImage& image, const QString& sourceFilename);

// Encodes the image with its larger side at most maximumDimension pixels at a JPEG quality
// from 0 to 1; nothing when drawing or encoding fails.
using JpegEncoder = std::function<std::optional<QByteArray>(const QImage& image, double maximumDimension, double quality)>;
Result<FeedbackImageAttachment> prepare(const QImage& image, const QString& sourceFilename, const JpegEncoder& encode);

// One JPEG: the image scaled to targetSize, transparent areas white.
std::optional<QByteArray> jpegData(const QImage& image, double maximumDimension, double compressionFactor);

// The size an image of `source` pixels is encoded at for a largest side: scaled down to fit,
// never enlarged, each side rounded (halves away from zero) and at least 1.
QSize targetSize(QSize source, double maximumDimension);

// The name sent with the attachment: the source's base name (last extension removed) with
// every character but letters, marks, digits, "-" and "_" made "-", cut to 80 characters,
// without "-" at either end, "feedback-image" when nothing is left, then ".jpg".
QString attachmentFilename(const QString& sourceFilename);

// The picture in a file: PNG through the program's codec, other formats through the image
// plugins (turned upright by their orientation tag); refused past the canvas size limit.
Result<QImage> readImage(const QString& filePath);

}
