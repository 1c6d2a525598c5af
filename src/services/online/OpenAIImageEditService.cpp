/*
 * Sends a picture, a mask and a prompt to an image edit endpoint as one multipart/form-data POST
 * and returns the bytes of the edited picture. editImage() checks the address and the key before
 * posting, so either failure gives an already finished future. The body is built on the network
 * thread, and imageData() decodes the answer in a background task. The default configuration is
 * shared behind a mutex, and the shorter editImage() works on a copy of it.
 */
#include "services/online/OpenAIImageEditService.h"

#include "models/codecs/Base64.h"
#include "models/codecs/JsonReader.h"
#include "services/online/OpenAIKeychainService.h"
#include "support/BackgroundTasks.h"

#include <QMutex>
#include <QUuid>

namespace {

// Guards the object inside sharedConfiguration(), so reach that object only with this held. The
// getter copies it under the lock, and a later change does not affect a request already being
// made.
QMutex configurationMutex;
OpenAIImageEditService::Configuration& sharedConfiguration()
{
    static OpenAIImageEditService::Configuration value;
    return value;
}

Result<QByteArray> failedNow(const QString& description)
{
    return Failure{description};
}

QFuture<Result<QByteArray>> finishedWith(Result<QByteArray> result)
{
    return QtFuture::makeReadyFuture(std::move(result));
}

// A message from the service is shown as it is, except that the key itself never is.
QString masked(QString message, const QString& apiKey)
{
    // An empty search text matches around every character and would scatter the placeholder
    // through the message.
    if (!apiKey.isEmpty())
        message.replace(apiKey, QStringLiteral("[API key]"));
    return message;
}

}

QString OpenAIImageEditError::invalidURL() { return QStringLiteral("The OpenAI image edit URL is invalid."); }
QString OpenAIImageEditError::invalidResponse() { return QStringLiteral("OpenAI returned an invalid response."); }
QString OpenAIImageEditError::missingImageData() { return QStringLiteral("OpenAI did not return image data."); }
QString OpenAIImageEditError::httpStatus(int status) { return QStringLiteral("OpenAI returned HTTP %1.").arg(status); }
QString OpenAIImageEditError::unsendableKey()
{
    return QStringLiteral("The OpenAI API key contains characters that cannot be sent. Enter it again in Settings > Intelligence.");
}

OpenAIImageEditService::Configuration OpenAIImageEditService::configuration()
{
    QMutexLocker lock(&configurationMutex);
    return sharedConfiguration();
}

void OpenAIImageEditService::setConfiguration(const Configuration& configuration)
{
    QMutexLocker lock(&configurationMutex);
    sharedConfiguration() = configuration;
}

std::optional<QUrl> OpenAIImageEditService::endpointURL(const QUrl& baseURL)
{
    QUrl url = baseURL;
    QString path = url.path();
    // Base paths of /v1 and /v1/ must give the same address, so trailing slashes go before
    // editPath is added. The rest of the base path is kept.
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QLatin1String(editPath));
    url.setQuery(QString());
    url.setFragment(QString());
    if (!OnlineNetwork::isPermittedEndpoint(url))
        return std::nullopt;
    return url;
}

// Makes a new random separator for a request. The receiver splits the body wherever it appears, so
// it must not occur inside a picture, which a random UUID makes practically certain. Its length is
// 11 + 36 = 47 characters, within the 70 that multipart allows.
QByteArray OpenAIImageEditService::newBoundary()
{
    return "Sablecrest-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toLatin1();
}

QString OpenAIImageEditService::promptText(const GenerativeFillRequest& request)
{
    // Trimmed before the instruction is added, so line breaks left at the end of the prompt do not
    // widen the gap between the two.
    QString prompt = request.prompt.trimmed();
    if (request.providesCanvasContext)
        prompt += QStringLiteral("\n\n") + QString::fromLatin1(canvasContextInstruction);
    return prompt;
}

// Names, filenames and types are written into the part headers as they are, so they must not
// contain quotes or line breaks; editImage() passes fixed ones. Values and file data go in
// unescaped too, kept apart only by the boundary.
QByteArray OpenAIImageEditService::multipartBody(const QByteArray& boundary,
                                                 const std::vector<std::pair<QString, QString>>& fields,
                                                 const std::vector<MultipartFile>& files)
{
    // An estimate on the high side, so that appending large pictures does not reallocate. One
    // UTF-16 unit becomes at most 3 bytes of UTF-8: a prompt of 1,000 units reserves 3,000 + 256
    // bytes, the 256 being room for the part's headers. Too low an estimate would cost time, not
    // correctness.
    qsizetype size = 64;
    for (const MultipartFile& file : files)
        size += file.data.size() + 256;
    for (const auto& field : fields)
        size += field.second.size() * 3 + 256;
    QByteArray body;
    body.reserve(size);
    for (const auto& [name, value] : fields) {
        body += "--" + boundary + "\r\n";
        body += "Content-Disposition: form-data; name=\"" + name.toUtf8() + "\"\r\n";
        body += "\r\n";
        body += value.toUtf8() + "\r\n";
    }
    for (const MultipartFile& file : files) {
        body += "--" + boundary + "\r\n";
        body += "Content-Disposition: form-data; name=\"" + file.name.toUtf8() + "\"; filename=\"" + file.filename.toUtf8()
            + "\"\r\n";
        body += "Content-Type: " + file.mimeType.toUtf8() + "\r\n";
        body += "\r\n";
        body += file.data;
        body += "\r\n";
    }
    // The two dashes after the boundary mark the end of the body; without them the receiver would
    // wait for another part.
    body += "--" + boundary + "--\r\n";
    return body;
}

Result<QByteArray> OpenAIImageEditService::imageData(const OnlineReply& reply, const QString& apiKey)
{
    if (!reply.status)
        return failedNow(OpenAIImageEditError::invalidResponse());
    const int status = *reply.status;
    if (status < 200 || status > 299) {
        const Result<std::optional<QString>> message = readJson(reply.body, QStringLiteral("OpenAI error reply"),
            [](const JsonValue& root) { return root["error"]["message"].optionalString(); });
        if (message && message.value())
            return failedNow(masked(*message.value(), apiKey));
        return failedNow(OpenAIImageEditError::httpStatus(status));
    }
    // Only the first image is ever looked at.
    const Result<std::optional<QString>> encoded
        = readJson(reply.body, QStringLiteral("OpenAI reply"), [](const JsonValue& root) -> std::optional<QString> {
              const JsonValue data = root["data"];
              if (!data.isArray()) {
                  data.toArray([](const JsonValue&) { return 0; }); // records why: missing, or not an array
                  return std::nullopt;
              }
              if (data.arraySize() == 0)
                  return std::nullopt;
              return data.element(0)["b64_json"].optionalString();
          });
    // A failed result carries the reader's reason, as for {"data":5}, where data is not an array.
    // An empty optional means the reply was read but held no image: {"data":[]} ends as
    // missingImageData().
    if (!encoded)
        return Failure{masked(encoded.error(), apiKey)};
    if (!encoded.value())
        return failedNow(OpenAIImageEditError::missingImageData());
    // Kept in a variable because the string_view passed to the decoder does not own its bytes.
    const QByteArray text = encoded.value()->toUtf8();
    std::optional<QByteArray> bytes = Base64::decode(std::string_view(text.constData(), size_t(text.size())));
    if (!bytes)
        return failedNow(OpenAIImageEditError::missingImageData());
    return std::move(*bytes);
}

QFuture<Result<QByteArray>> OpenAIImageEditService::editImage(const QString& apiKey, const GenerativeFillRequest& request,
                                                              const QByteArray& imagePNGData,
                                                              const QByteArray& maskPNGData)
{
    return editImage(apiKey, request, imagePNGData, maskPNGData, configuration());
}

QFuture<Result<QByteArray>> OpenAIImageEditService::editImage(const QString& apiKey, const GenerativeFillRequest& request,
                                                              const QByteArray& imagePNGData,
                                                              const QByteArray& maskPNGData,
                                                              const Configuration& configuration)
{
    const std::optional<QUrl> url = endpointURL(configuration.baseURL);
    if (!url)
        return finishedWith(failedNow(OpenAIImageEditError::invalidURL()));
    // The key becomes part of a header line, which a line break would end early, so such a key is
    // refused before a request is built.
    if (OpenAIKeychainService::containsControlCharacters(apiKey))
        return finishedWith(failedNow(OpenAIImageEditError::unsendableKey()));

    const QByteArray boundary = newBoundary();
    OnlineRequest online;
    online.url = *url;
    online.headers = {
        {"Authorization", "Bearer " + apiKey.toUtf8()},
        {"Content-Type", "multipart/form-data; boundary=" + boundary},
    };
    // Captures copies because it runs after editImage() has returned; the byte arrays share their
    // data, so this is cheap. The boundary must be the one named in the Content-Type header above.
    online.makeBody = [boundary, request, imagePNGData, maskPNGData] {
        return multipartBody(boundary,
                             {{QStringLiteral("model"), rawValue(request.model)},
                              {QStringLiteral("prompt"), promptText(request)}},
                             {{QStringLiteral("image"), QStringLiteral("selection.png"), QStringLiteral("image/png"), imagePNGData},
                              {QStringLiteral("mask"), QStringLiteral("mask.png"), QStringLiteral("image/png"), maskPNGData}});
    };
    online.timeoutMilliseconds = configuration.timeoutMilliseconds;
    online.maxReplyBytes = configuration.maxReplyBytes;

    // Decoding tens of megabytes of Base64 inside JSON happens on one of the program's own
    // threads, not on the network thread and never on the caller's.
    return OnlineNetwork::post(std::move(online))
        .then([apiKey](const Result<OnlineReply>& reply) {
            // Both branches return a future, which makes a future inside a future; unwrap()
            // flattens it, so the caller's future ends only once decoding has. finishedWith()
            // gives the failed exchange the same type as the background task.
            if (!reply)
                return finishedWith(reply.failure());
            return BackgroundTasks::future([answer = reply.value(), apiKey] { return imageData(answer, apiKey); });
        })
        .unwrap();
}
