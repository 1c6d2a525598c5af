/*
 * Checks a piece of written feedback, packs it with version details and an optional JPEG into one
 * JSON body, and posts it through OnlineNetwork. The longer send() works in a fixed order: text,
 * address, body, then the post, and the first step that fails ends the call with an already
 * finished future. The reply goes to outcome(), which turns status and body into success or a
 * sentence for the user. No state is shared between calls; what depends on the build comes in
 * through Configuration.
 */
#include "services/online/FeedbackService.h"

#include "BuildConfig.h"
#include "models/codecs/JsonReader.h"
#include "models/codecs/JsonWriter.h"

#include <QSysInfo>
#include <QTextBoundaryFinder>


namespace {

QFuture<Status> finishedWith(Status status) { return QtFuture::makeReadyFuture(std::move(status)); }

}

QString FeedbackError::invalidFeedback() { return QStringLiteral("Enter feedback of up to 5,000 characters."); }
QString FeedbackError::invalidResponse()
{
    return QStringLiteral("Sablecrest received an invalid response from the server.");
}
QString FeedbackError::defaultServerMessage() { return QStringLiteral("Feedback could not be sent. Please try again."); }
QString FeedbackError::unavailable()
{
    return QStringLiteral("This build of Sablecrest has no feedback address, so feedback cannot be sent from it.");
}

FeedbackService::Configuration FeedbackService::Configuration::fromBuild()
{
    // The timeout and reply limit are not set here, so they keep the struct's defaults: 60 seconds
    // and 1 << 20 = 1,048,576 bytes.
    Configuration configuration;
    configuration.website = QUrl(QString::fromUtf8(BuildConfig::makerWebsite));
    const QString version = QString::fromUtf8(BuildConfig::version);
    configuration.appVersion = version.isEmpty() ? QStringLiteral("unknown") : version;
    configuration.systemVersion = QSysInfo::prettyProductName();
    return configuration;
}

bool FeedbackService::isAvailable() { return endpoint(Configuration::fromBuild().website).has_value(); }

qsizetype FeedbackService::characterCount(const QString& text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    // The finder starts at position 0 and moves one cluster per call until it returns -1. For "ab"
    // it gives 1, 2, -1, so the count is 2.
    while (graphemes.toNextBoundary() >= 0)
        ++count;
    return count;
}

QString FeedbackService::trimmed(const QString& text) { return text.trimmed(); }

std::optional<QString> FeedbackService::acceptedFeedback(const QString& text)
{
    // Trimming comes before counting, so 5,000 characters followed by a line break are accepted,
    // and white space alone is refused as empty.
    QString accepted = trimmed(text);
    if (accepted.isEmpty() || characterCount(accepted) > maximumCharacters)
        return std::nullopt;
    return accepted;
}

QString FeedbackService::userAgent(const QString& appVersion)
{
    return QStringLiteral("Sablecrest-Linux/") + appVersion;
}

std::optional<QUrl> FeedbackService::endpoint(const QUrl& website)
{
    if (website.isEmpty())
        return std::nullopt;
    QUrl url = website;
    // The path is replaced, not extended: a website path of /shop becomes /api/feedback. A port in
    // the address stays.
    url.setPath(QLatin1String(endpointPath));
    url.setQuery(QString());
    url.setFragment(QString());
    url.setUserInfo(QString());
    // Checked after the rewriting, so the address tested is exactly the one returned.
    if (!OnlineNetwork::isPermittedEndpoint(url))
        return std::nullopt;
    return url;
}

Result<QByteArray> FeedbackService::requestBody(const QString& trimmedFeedback, const QString& appVersion,
                                                const QString& systemVersion,
                                                const std::optional<FeedbackImageAttachment>& image)
{
    JsonWriter w(QStringLiteral("feedback"), 4096, JsonWriter::Style::message);
    w.beginObject();
    w.key("feedback").string(trimmedFeedback);
    w.key("appVersion").string(appVersion);
    w.key("systemVersion").string(systemVersion);
    if (image) {
        w.key("image").beginObject();
        w.key("content").bytes(image->data);
        w.key("filename").string(image->filename);
        w.key("contentType").string("image/jpeg");
        w.endObject();
    }
    w.endObject();
    if (Result<QByteArray> body = w.finish())
        return body;
    return Failure{QStringLiteral("The feedback could not be written as JSON.")};
}

Status FeedbackService::outcome(const OnlineReply& reply)
{
    if (!reply.status)
        return Failure{FeedbackError::invalidResponse()};
    if (*reply.status >= 200 && *reply.status <= 299)
        return Done{};
    // A body that cannot be read and a readable one without text under "error" both lead to the
    // default message. A 500 with {"error":"Too long"} gives "Too long"; a 302 with an HTML page
    // gives the default, as redirects arrive here as plain answers.
    const Result<std::optional<QString>> message = readJson(
        reply.body, QStringLiteral("feedback reply"), [](const JsonValue& root) { return root["error"].optionalString(); });
    if (message && message.value())
        return Failure{*message.value()};
    return Failure{FeedbackError::defaultServerMessage()};
}

QFuture<Status> FeedbackService::send(const QString& feedback, const std::optional<FeedbackImageAttachment>& image)
{
    return send(feedback, image, Configuration::fromBuild());
}

QFuture<Status> FeedbackService::send(const QString& feedback, const std::optional<FeedbackImageAttachment>& image,
                                      const Configuration& configuration)
{
    const std::optional<QString> text = acceptedFeedback(feedback);
    if (!text)
        return finishedWith(Failure{FeedbackError::invalidFeedback()});
    const std::optional<QUrl> url = endpoint(configuration.website);
    if (!url)
        return finishedWith(Failure{FeedbackError::unavailable()});
    // Encoded here, before anything is posted, so an encoding failure sends nothing.
    Result<QByteArray> body = requestBody(*text, configuration.appVersion, configuration.systemVersion, image);
    if (!body)
        return finishedWith(body.failure());

    OnlineRequest request;
    request.url = *url;
    request.headers = {
        {"Content-Type", "application/json"},
        {"Accept", "application/json"},
        {"X-Sablecrest-Client", "app"},
        {"User-Agent", userAgent(configuration.appVersion).toUtf8()},
    };
    request.makeBody = [bytes = std::move(body).value()] { return bytes; };
    request.timeoutMilliseconds = configuration.timeoutMilliseconds;
    request.maxReplyBytes = configuration.maxReplyBytes;
    // Runs on the thread that finishes the reply, usually the network thread, so it must stay
    // short and not touch widgets. If shutdown cancels the exchange it does not run, and the
    // returned future ends cancelled, without a Status.
    return OnlineNetwork::post(std::move(request)).then([](const Result<OnlineReply>& reply) -> Status {
        if (!reply)
            return reply.failure();
        return outcome(reply.value());
    });
}
