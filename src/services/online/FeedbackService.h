#pragma once

#include "models/Result.h"
#include "services/online/FeedbackImageAttachment.h"
#include "services/online/OnlineNetwork.h"

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QUrl>

#include <optional>

// Sends one piece of written feedback, with at most one prepared image, to the maker's
// endpoint as a single JSON POST. Nothing is queued, stored or retried. A build without the
// maker's web address sends nothing at all.

namespace FeedbackError {
QString invalidFeedback();      // "Enter feedback of up to 5,000 characters."
QString invalidResponse();      // "Sablecrest received an invalid response from the server."
QString defaultServerMessage(); // "Feedback could not be sent. Please try again."
QString unavailable();          // the build has no (usable) feedback address
}

namespace FeedbackService {

inline constexpr qsizetype maximumCharacters = 5000;
inline constexpr const char* endpointPath = "/api/feedback";

struct Configuration {
    QUrl website;          // the maker's web address; the endpoint is its host with endpointPath
    QString appVersion;    // "unknown" when the build has none
    QString systemVersion; // the operating system's name and version, for display
    int timeoutMilliseconds = 60'000;
    qint64 maxReplyBytes = qint64(1) << 20;

    // The values the program was built with.
    static Configuration fromBuild();
};

// Whether this build can send feedback at all (it knows the maker's web address).
bool isAvailable();

// User-perceived characters (extended grapheme clusters): "👨‍👩‍👧" is one.
qsizetype characterCount(const QString& text);
// White space and line breaks removed from both ends; inside they stay.
QString trimmed(const QString& text);
// The trimmed text when it is not empty and at most 5,000 characters long.
std::optional<QString> acceptedFeedback(const QString& text);

// "Sablecrest-Linux/1.2".
QString userAgent(const QString& appVersion);
// https://host/api/feedback for the maker's address; nothing when it is empty or unusable.
std::optional<QUrl> endpoint(const QUrl& website);
// The JSON body, compact, members in this order: "feedback", "appVersion", "systemVersion",
// "image" (only with an attachment: "content" as Base64, "filename", "contentType" "image/jpeg").
Result<QByteArray> requestBody(const QString& trimmedFeedback, const QString& appVersion, const QString& systemVersion,
                               const std::optional<FeedbackImageAttachment>& image);
// Success for a 2xx answer; otherwise the endpoint's "error" text or the default message.
Status outcome(const OnlineReply& reply);

// Validates and posts the text; returns at once. The future ends in success only when the
// endpoint answered 2xx; a failure's description is a sentence to show the user.
QFuture<Status> send(const QString& feedback, const std::optional<FeedbackImageAttachment>& image);
QFuture<Status> send(const QString& feedback, const std::optional<FeedbackImageAttachment>& image,
                     const Configuration& configuration);

}
