/*
 * Sends usage events over HTTP and reports each outcome through the service's signals. It runs on
 * the analytics thread, where send() checks consent, builds the body, posts it and judges the
 * answer by its status code. recordLaunch() chains two sends through their callbacks: a
 * first-launch or update event when one is due, then the launch event, then launchRecorded.
 */
#include "services/online/AppAnalyticsWorker.h"

#include "services/platform/UserDefaults.h"

#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

// Events carry no identity: no cookie is ever kept or sent.
class NoCookieJar : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

}

AppAnalyticsWorker::AppAnalyticsWorker(AppAnalyticsService* service)
    : service_(service)
{
}

QNetworkAccessManager& AppAnalyticsWorker::network()
{
    // Created on first use and not in the constructor, which runs before the move to the analytics
    // thread; the manager must belong to the thread that uses it.
    if (!network_) {
        network_ = new QNetworkAccessManager(this);
        network_->setCookieJar(new NoCookieJar(network_));
        network_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    }
    return *network_;
}

void AppAnalyticsWorker::send(AppAnalyticsEvent event, const AnalyticsData& data, std::function<void(bool)> done)
{
    const QString name = eventName(event);
    // Each outcome goes through here, the signal first and then the callback. Calling it for
    // unsent events too is what lets the launch sequence continue when nothing went out.
    auto finish = [this, name, done](bool delivered) {
        emit service_->eventFinished(name, delivered);
        if (done)
            done(delivered);
    };
    if (!service_->isEnabled()) {
        finish(false);
        return;
    }
    const std::optional<QByteArray> body = service_->makeRequestBody(event, data);
    if (!body) {
        finish(false);
        return;
    }
    // The configuration holds a value here, because both checks above end early without one.
    QNetworkRequest request(service_->configuration()->endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setHeader(QNetworkRequest::UserAgentHeader, service_->userAgent());
    request.setTransferTimeout(AppAnalyticsService::timeoutMilliseconds);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Redirects are not followed, so a 302 answer counts as not delivered.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    QNetworkReply* reply = network().post(request, *body);
    // The answer's body is never needed: drop it as it arrives so a large one costs nothing.
    QObject::connect(reply, &QIODevice::readyRead, reply, [reply] { reply->skip(reply->bytesAvailable()); });
    // A request that got no answer, for example after a refused connection, has no status and
    // counts as code 0, thus undelivered. The reply is released with deleteLater() because it is
    // still emitting this signal.
    QObject::connect(reply, &QNetworkReply::finished, this, [reply, finish] {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const int code = status.isValid() ? status.toInt() : 0;
        reply->deleteLater();
        finish(code >= 200 && code <= 299);
    });
}

void AppAnalyticsWorker::recordLaunch()
{
    if (!service_->isEnabled()) {
        emit service_->launchRecorded();
        return;
    }
    const QString version = service_->environment().version;
    auto sendLaunch = [this] {
        send(AppAnalyticsEvent::launch, {}, [this](bool) { emit service_->launchRecorded(); });
    };
    // The version is stored only after delivery, so a failed first-launch or update event is tried
    // again at the next start. The launch event follows either way. Both lambdas are captured by
    // value, as they run after recordLaunch() has returned.
    auto remember = [version, sendLaunch](bool delivered) {
        if (delivered)
            UserDefaults::setValue(QLatin1String(AppAnalyticsService::lastTrackedVersionKey), version);
        sendLaunch();
    };
    const SettingsSnapshot defaults = UserDefaults::snapshot();
    const std::optional<QString> tracked
        = UserDefaults::stringValue(defaults, QLatin1String(AppAnalyticsService::lastTrackedVersionKey));
    // With "1.0" stored and "1.1" running, an update event goes out with both versions. The test
    // is for inequality, so going back to an older version counts as an update too; an equal
    // version sends the launch event alone.
    if (!tracked)
        send(AppAnalyticsEvent::firstLaunch, {}, remember);
    else if (*tracked != version)
        send(AppAnalyticsEvent::updated,
             {{QStringLiteral("previous_version"), *tracked}, {QStringLiteral("current_version"), version}}, remember);
    else
        sendLaunch();
}
