#pragma once

#include "models/GenerativeFillRequest.h"
#include "models/Result.h"
#include "services/online/OnlineNetwork.h"

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QUrl>

#include <utility>
#include <vector>

// The client of the OpenAI image-edit web API: one multipart POST with the user's key as
// bearer token, the model, the prompt and two PNGs (the image and its mask); the answer is
// the first returned image's bytes. Stateless apart from the process-wide configuration.

// One file part of a form.
struct MultipartFile {
    QString name;
    QString filename;
    QString mimeType;
    QByteArray data;

    friend bool operator==(const MultipartFile&, const MultipartFile&) = default;
};

// The client's own failures (their user-facing descriptions).
namespace OpenAIImageEditError {
QString invalidURL();       // "The OpenAI image edit URL is invalid."
QString invalidResponse();  // "OpenAI returned an invalid response."
QString missingImageData(); // "OpenAI did not return image data."
// An error status without a readable message: "OpenAI returned HTTP 502."
QString httpStatus(int status);
// A key that cannot go into a request header (control characters).
QString unsendableKey();
}

namespace OpenAIImageEditService {

inline constexpr const char* defaultBaseAddress = "https://api.openai.com";
inline constexpr const char* editPath = "/v1/images/edits";
// Appended to the prompt, after two line feeds, when the whole canvas is sent as context.
inline constexpr const char* canvasContextInstruction
    = "Use the unmasked parts of the image as visual context. Only change the transparent masked area. "
      "Continue visible objects naturally into the masked area, preserving the existing scale, lighting, "
      "perspective, texture, and background.";

struct Configuration {
    // The service's address; the path above is appended to it.
    QUrl baseURL = QUrl(QString::fromLatin1(defaultBaseAddress));
    // The request ends after this long without progress.
    int timeoutMilliseconds = 180'000;
    // Image answers are Base64 inside JSON; past this the answer is refused.
    qint64 maxReplyBytes = qint64(64) << 20;

    friend bool operator==(const Configuration&, const Configuration&) = default;
};

// The process-wide configuration editImage uses (the public service unless changed).
Configuration configuration();
void setConfiguration(const Configuration& configuration);

// Returns at once; the work (building the body, the exchange, decoding the answer) runs off
// the caller's thread. The future ends with the returned image's bytes (not checked to be an
// image) or a failure whose description can be shown as it is; the key never appears in it.
QFuture<Result<QByteArray>> editImage(const QString& apiKey, const GenerativeFillRequest& request,
                                      const QByteArray& imagePNGData, const QByteArray& maskPNGData);
QFuture<Result<QByteArray>> editImage(const QString& apiKey, const GenerativeFillRequest& request,
                                      const QByteArray& imagePNGData, const QByteArray& maskPNGData,
                                      const Configuration& configuration);

// The building blocks, each usable alone.

// base + editPath, or nothing when that is not a permitted address.
std::optional<QUrl> endpointURL(const QUrl& baseURL);
// "Sablecrest-" and a new random UUID, upper-case.
QByteArray newBoundary();
// The prompt as sent: trimmed, and followed by the context instruction when asked for.
QString promptText(const GenerativeFillRequest& request);
// The form body: the text fields in the given order, then the files, each line ending in CR LF.
QByteArray multipartBody(const QByteArray& boundary, const std::vector<std::pair<QString, QString>>& fields,
                         const std::vector<MultipartFile>& files);
// The image bytes an answer carries, or the failure it stands for. Any occurrence of apiKey in
// a message from the service is masked.
Result<QByteArray> imageData(const OnlineReply& reply, const QString& apiKey);

}
