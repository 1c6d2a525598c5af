#include "services/online/OnlineNetwork.h"

#include <QCoreApplication>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>
#include <mutex>

namespace {

// Atomic because isPermittedEndpoint() reads it on the posting threads and on the network thread.
std::atomic<bool> insecureLoopbackAllowed{false};

// What a test puts in the network's place (setExchangeForTesting).
using StandIn = std::function<Result<OnlineReply>(const OnlineRequest&)>;
std::mutex standInMutex;
StandIn& standIn()
{
    static StandIn exchange;
    return exchange;
}

// No exchange carries state into the next one.
class NoCookieJar : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

using Promise = QPromise<Result<OnlineReply>>;

// Call it once per promise and with no lock held: finish() also runs continuations attached
// without a context, right here on the calling thread.
void deliver(const std::shared_ptr<Promise>& promise, Result<OnlineReply> result)
{
    promise->addResult(std::move(result));
    promise->finish();
}

// Lives on the network thread; owns the access manager and every reply in flight.
class NetworkWorker : public QObject {
public:
    void start(OnlineRequest request, const std::shared_ptr<Promise>& promise);

private:
    QNetworkAccessManager& manager();

    QNetworkAccessManager* manager_ = nullptr;
};

// Creates the manager on first use so that it belongs to the network thread. The worker is
// constructed on a posting thread and moved afterwards, and a QNetworkAccessManager may only be
// used from its own thread.
QNetworkAccessManager& NetworkWorker::manager()
{
    if (!manager_) {
        manager_ = new QNetworkAccessManager(this);
        manager_->setCookieJar(new NoCookieJar(manager_));
        manager_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    }
    return *manager_;
}

// What one exchange has seen so far.
struct Exchange {
    QByteArray body;
    // This flag and tooLarge are set before abort(), which can emit finished() at once; the
    // finished handler then reports the real reason instead of a cancelled operation.
    bool timedOut = false;
    bool tooLarge = false;
    bool delivered = false;
};

void NetworkWorker::start(OnlineRequest request, const std::shared_ptr<Promise>& promise)
{
    // post() does not check the address on this path, so this test is what holds back a request
    // whose caller did not check it.
    if (!OnlineNetwork::isPermittedEndpoint(request.url)) {
        deliver(promise, Failure{OnlineNetwork::refusedAddressDescription()});
        return;
    }
    QNetworkRequest networkRequest(request.url);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    networkRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    networkRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    networkRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    for (const auto& [name, value] : request.headers)
        networkRequest.setRawHeader(name, value);
    // Calling an empty std::function throws, so a request without makeBody posts an empty body
    // instead.
    const QByteArray body = request.makeBody ? request.makeBody() : QByteArray();

    QNetworkReply* reply = manager().post(networkRequest, body);
    auto exchange = std::make_shared<Exchange>();
    const qint64 limit = request.maxReplyBytes;

    // An inactivity timer, as the timeout of a web request usually means: every byte sent or
    // received starts it again, so a slow but moving upload is never cut off.
    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    timer->setInterval(request.timeoutMilliseconds);
    auto progress = [timer] { timer->start(); };
    QObject::connect(reply, &QNetworkReply::uploadProgress, timer, progress);
    QObject::connect(reply, &QNetworkReply::downloadProgress, timer, progress);
    QObject::connect(timer, &QTimer::timeout, reply, [reply, exchange] {
        exchange->timedOut = true;
        reply->abort();
    });
    // Gives up as soon as the headers announce too long a body. A server may leave the length out,
    // so readAvailable counts the bytes as well.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, exchange, limit] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > limit) {
            exchange->tooLarge = true;
            reply->abort();
        }
    });
    auto readAvailable = [reply, exchange, limit] {
        if (exchange->tooLarge || exchange->timedOut)
            return;
        // Counts before reading, so the stored body never grows past the limit. With a limit of
        // 1,048,576 and 1,000,000 bytes held, 48,576 more are accepted and 48,577 end the
        // exchange.
        if (exchange->body.size() + reply->bytesAvailable() > limit) {
            exchange->tooLarge = true;
            reply->abort();
            return;
        }
        exchange->body.append(reply->readAll());
    };
    QObject::connect(reply, &QIODevice::readyRead, reply, readAvailable);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, exchange, promise, readAvailable] {
        if (exchange->delivered)
            return;
        exchange->delivered = true;
        // Deferred because this runs inside a signal of the reply. The timer is the reply's child
        // and goes with it.
        reply->deleteLater();
        // Picks up bytes not yet read. This can itself set tooLarge, so the flags must be tested
        // after it.
        if (!exchange->timedOut && !exchange->tooLarge)
            readAvailable();
        if (exchange->timedOut) {
            deliver(promise, Failure{OnlineNetwork::timedOutDescription()});
            return;
        }
        if (exchange->tooLarge) {
            deliver(promise, Failure{OnlineNetwork::replyTooLargeDescription()});
            return;
        }
        const QNetworkReply::NetworkError error = reply->error();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Codes below 200 are failures of the connection or a proxy: whatever status came
        // before, the answer is incomplete. Codes from 200 on describe an HTTP status, which
        // the caller reads itself.
        const bool transportFailed = error != QNetworkReply::NoError && (error < 200 || !status.isValid());
        // A connection closed midway through a 200 answer has error 2 and fails here, while a 404
        // has error 203 with a valid status and goes on as an answer.
        if (transportFailed) {
            deliver(promise, Failure{reply->errorString()});
            return;
        }
        OnlineReply answer;
        if (status.isValid())
            answer.status = status.toInt();
        answer.body = std::move(exchange->body);
        deliver(promise, std::move(answer));
    });
    timer->start();
}

// The network thread, made on first use. It must stop while Qt still runs, so the
// application object's destructor stops it; after that no exchange starts any more.
class NetworkHost {
public:
    static NetworkHost* instance();
    // Runs f on the network thread; false when the thread is gone.
    bool run(std::function<void(NetworkWorker&)> f);

private:
    static void stop();

    QMutex mutex_;
    QThread* thread_ = nullptr;
    NetworkWorker* worker_ = nullptr;
    bool stopped_ = false;
};

NetworkHost* NetworkHost::instance()
{
    // Never destroyed with the static objects; see stop().
    static NetworkHost* host = new NetworkHost;
    return host;
}

bool NetworkHost::run(std::function<void(NetworkWorker&)> f)
{
    QMutexLocker lock(&mutex_);
    if (stopped_ || !QCoreApplication::instance())
        return false;
    if (!thread_) {
        thread_ = new QThread;
        thread_->setObjectName(QStringLiteral("Online services"));
        worker_ = new NetworkWorker;
        worker_->moveToThread(thread_);
        // The worker, its access manager and every reply in flight go when the thread ends;
        // the futures of those replies end cancelled.
        QObject::connect(thread_, &QThread::finished, worker_, &QObject::deleteLater);
        thread_->start();
        // Registered only once: thread_ becomes null again only after stopped_ is set, and then
        // run() returns early.
        qAddPostRoutine(&NetworkHost::stop);
    }
    NetworkWorker* worker = worker_;
    // Queued while the mutex is held, so stop() cannot end the thread between the check and this
    // call. If the thread ends before the work runs, its promise is destroyed unfinished, which
    // cancels the future.
    QMetaObject::invokeMethod(worker, [worker, f = std::move(f)] { f(*worker); }, Qt::QueuedConnection);
    return true;
}

void NetworkHost::stop()
{
    NetworkHost* host = instance();
    QMutexLocker lock(&host->mutex_);
    host->stopped_ = true;
    if (!host->thread_)
        return;
    host->worker_ = nullptr;
    host->thread_->quit();
    // Destroying a QThread that still runs aborts the program, so a thread that has not ended
    // after five seconds keeps its object.
    if (host->thread_->wait(5000))
        delete host->thread_;
    host->thread_ = nullptr;
}

}

QString OnlineNetwork::timedOutDescription() { return QStringLiteral("The request timed out."); }

QString OnlineNetwork::replyTooLargeDescription()
{
    return QStringLiteral("The server sent a reply that is too large.");
}

QString OnlineNetwork::refusedAddressDescription()
{
    return QStringLiteral("Sablecrest only connects to secure (https) addresses.");
}

bool OnlineNetwork::isPermittedEndpoint(const QUrl& url)
{
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    // The host is compared as text, so http to "localhost" is refused even while the flag is on.
    return insecureLoopbackAllowed.load() && url.scheme() == QLatin1String("http")
        && url.host() == QLatin1String("127.0.0.1");
}

void OnlineNetwork::allowInsecureLoopbackForTesting(bool allow) { insecureLoopbackAllowed.store(allow); }

void OnlineNetwork::setExchangeForTesting(std::function<Result<OnlineReply>(const OnlineRequest&)> exchange)
{
    const std::lock_guard lock(standInMutex);
    standIn() = std::move(exchange);
}

QFuture<Result<OnlineReply>> OnlineNetwork::post(OnlineRequest request)
{
    StandIn exchange;
    {
        const std::lock_guard lock(standInMutex);
        exchange = standIn();
    }
    if (exchange) {
        if (!isPermittedEndpoint(request.url))
            return QtFuture::makeReadyFuture(Result<OnlineReply>(Failure{refusedAddressDescription()}));
        return QtFuture::makeReadyFuture(exchange(request));
    }
    // Shared because std::function needs a copyable callable and QPromise can only be moved. The
    // copy kept here also delivers the failure when run() returns false.
    auto promise = std::make_shared<Promise>();
    QFuture<Result<OnlineReply>> future = promise->future();
    promise->start();
    const bool started = NetworkHost::instance()->run(
        [request = std::move(request), promise](NetworkWorker& worker) mutable { worker.start(std::move(request), promise); });
    if (!started)
        deliver(promise, Failure{QStringLiteral("Sablecrest is shutting down.")});
    return future;
}
