/*
 * Turns program events into small JSON messages and hands them to a worker object on a thread of
 * its own. The constructor starts that thread only when there is a configuration; without one,
 * track() and trackLaunch() answer with their signals at once. The worker calls back into
 * isEnabled(), makeRequestBody() and userAgent() from its thread, and can read the configuration
 * and environment without a lock because both are const. On shutdown the thread is told to quit
 * and the destructor waits for it, since the worker points back to the service.
 */
#include "services/online/AppAnalyticsService.h"

#include "BuildConfig.h"
#include "models/codecs/JsonWriter.h"
#include "services/online/AppAnalyticsWorker.h"
#include "services/platform/UserDefaults.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QSysInfo>
#include <QThread>

#include <utility>

namespace {

// The host name under which the collector files this program's events.
constexpr const char* analyticsHostname = "sablecrest-desktop";

}

QString eventName(AppAnalyticsEvent event)
{
    // Without a default label, a compiler that checks switches over enums can point out a new
    // event that has no wire name.
    switch (event) {
    case AppAnalyticsEvent::firstLaunch: return QStringLiteral("app_first_launch");
    case AppAnalyticsEvent::launch: return QStringLiteral("app_launch");
    case AppAnalyticsEvent::updated: return QStringLiteral("app_updated");
    case AppAnalyticsEvent::projectCreated: return QStringLiteral("project_created");
    case AppAnalyticsEvent::projectOpened: return QStringLiteral("project_opened");
    case AppAnalyticsEvent::projectSaved: return QStringLiteral("project_saved");
    case AppAnalyticsEvent::imageExported: return QStringLiteral("image_exported");
    case AppAnalyticsEvent::generativeFillCompleted: return QStringLiteral("generative_fill_completed");
    }
    return {};
}

namespace UsageEventData {

AnalyticsData createdProject(const QString& source) { return {{QStringLiteral("source"), source}}; }

AnalyticsData openedProjectPackage()
{
    return {{QStringLiteral("format"), QStringLiteral("sablecrest")}, {QStringLiteral("kind"), QStringLiteral("project")}};
}

AnalyticsData openedImageFile(const QUrl& url)
{
    // An extension outside this list is not sent as typed. Only the part after the last dot
    // counts: "Photo.JPEG" gives "jpeg", "backup.tar.gz" gives "other".
    static const QStringList known = {"png", "jpg", "jpeg", "heic", "webp", "tif", "tiff", "svg", "bmp", "gif", "jp2"};
    const QString extension = QFileInfo(url.path()).suffix().toLower();
    return {{QStringLiteral("format"), known.contains(extension) ? extension : QStringLiteral("other")},
            {QStringLiteral("kind"), QStringLiteral("image")}};
}

AppAnalyticsEvent savedEvent(SaveFormat format)
{
    return format == SaveFormat::project ? AppAnalyticsEvent::projectSaved : AppAnalyticsEvent::imageExported;
}

AnalyticsData saved(SaveFormat format) { return {{QStringLiteral("format"), fileExtension(format)}}; }

}

std::optional<AppAnalyticsConfiguration> AppAnalyticsConfiguration::from(const QString& endpoint, const QString& websiteID)
{
    const QUrl url(endpoint, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty() || websiteID.isEmpty())
        return std::nullopt;
    return AppAnalyticsConfiguration{url, websiteID};
}

std::optional<AppAnalyticsConfiguration> AppAnalyticsConfiguration::fromBuild()
{
    return from(QString::fromUtf8(BuildConfig::analyticsEndpoint), QString::fromUtf8(BuildConfig::analyticsWebsiteID));
}

std::optional<AppAnalyticsConfiguration> AppAnalyticsConfiguration::forLoopbackTesting(const QUrl& endpoint,
                                                                                      const QString& websiteID)
{
    // The host is compared as text, so any port on the loopback address passes, while plain http
    // on "localhost" falls through to from() and is refused.
    if (endpoint.scheme() == QLatin1String("http") && endpoint.host() == QLatin1String("127.0.0.1") && !websiteID.isEmpty())
        return AppAnalyticsConfiguration{endpoint, websiteID};
    return from(endpoint.toString(), websiteID);
}

// Only the text "beta", in any letter case, selects the beta channel: "2.0-Beta1" does, while
// "2.0-rc1" and an "unknown" version report as release.
AppAnalyticsEnvironment AppAnalyticsEnvironment::current()
{
    AppAnalyticsEnvironment environment;
    environment.version = QString::fromUtf8(BuildConfig::version);
    if (environment.version.isEmpty())
        environment.version = QStringLiteral("unknown");
    environment.build = QString::fromUtf8(BuildConfig::buildNumber);
    if (environment.build.isEmpty())
        environment.build = QStringLiteral("unknown");
    // Builds have no bundle identifier here; a pre-release version string marks the beta channel.
    environment.channel = environment.version.contains(QLatin1String("beta"), Qt::CaseInsensitive)
                              ? QStringLiteral("beta")
                              : QStringLiteral("release");
    environment.language = QLocale::system().name().replace(QLatin1Char('_'), QLatin1Char('-'));
    environment.operatingSystemVersion = QSysInfo::prettyProductName();
    return environment;
}

AppAnalyticsService::AppAnalyticsService(std::optional<AppAnalyticsConfiguration> configuration,
                                         AppAnalyticsEnvironment environment, QObject* parent)
    : QObject(parent)
    , configuration_(std::move(configuration))
    , environment_(std::move(environment))
{
    if (!configuration_)
        return;
    thread_ = new QThread(this);
    thread_->setObjectName(QStringLiteral("Usage events"));
    // The worker gets no parent, because Qt does not move an object with a parent to another
    // thread. Its deletion hangs on the thread's finished signal instead; Qt still carries out
    // that deferred delete while the thread ends.
    worker_ = new AppAnalyticsWorker(this);
    worker_->moveToThread(thread_);
    QObject::connect(thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_->start();
}

AppAnalyticsService::~AppAnalyticsService()
{
    if (thread_) {
        thread_->quit();
        // Waits without a limit: the worker reads this object's members, so they must stay until
        // its thread has stopped.
        thread_->wait();
    }
}

std::unique_ptr<AppAnalyticsService> AppAnalyticsService::forApplication()
{
    auto service = std::make_unique<AppAnalyticsService>(AppAnalyticsConfiguration::fromBuild(),
                                                         AppAnalyticsEnvironment::current());
    if (QCoreApplication* app = QCoreApplication::instance()) {
        // The service is the context of the connection below, so the handler runs in the service's
        // thread. Moving it here makes that the application's thread, whichever thread called.
        service->moveToThread(app->thread());
        QObject::connect(app, &QCoreApplication::aboutToQuit, service.get(), [service = service.get()] {
            if (service->thread_) {
                service->thread_->quit();
                // The limit keeps a thread that is slow to stop from holding up the application's
                // exit for more than two seconds.
                service->thread_->wait(2000);
            }
        });
    }
    return service;
}

void AppAnalyticsService::track(AppAnalyticsEvent event, const AnalyticsData& data)
{
    if (!worker_) {
        emit eventFinished(eventName(event), false);
        return;
    }
    // Event and data are captured by value, since the caller's references may be gone when the
    // worker's event loop runs this. Queued calls run in the order they were made.
    QMetaObject::invokeMethod(worker_, [worker = worker_, event, data] { worker->send(event, data, {}); },
                              Qt::QueuedConnection);
}

void AppAnalyticsService::trackLaunch()
{
    if (!worker_) {
        emit launchRecorded();
        return;
    }
    QMetaObject::invokeMethod(worker_, [worker = worker_] { worker->recordLaunch(); }, Qt::QueuedConnection);
}

bool AppAnalyticsService::isEnabled() const
{
    if (!configuration_)
        return false;
    const SettingsSnapshot defaults = UserDefaults::snapshot();
    // The settings are read afresh on each call, and the worker asks just before sending, so
    // withdrawn consent also stops events still in the queue.
    return UserDefaults::boolValue(defaults, QLatin1String(consentKey)).value_or(true);
}

std::optional<QByteArray> AppAnalyticsService::makeRequestBody(AppAnalyticsEvent event, const AnalyticsData& data) const
{
    if (!configuration_)
        return std::nullopt;
    // Works on a copy, and insert() replaces an equal key, so the program's own version, build and
    // channel win over event data of the same name.
    AnalyticsData merged = data;
    merged.insert(QStringLiteral("app_version"), environment_.version);
    merged.insert(QStringLiteral("build"), environment_.build);
    merged.insert(QStringLiteral("channel"), environment_.channel);

    // A message, not a file: compact, members in the collector's documented order. The data
    // keys' order carries no meaning; they go out in the map's order.
    JsonWriter w(QStringLiteral("usage event"), 512, JsonWriter::Style::message);
    w.beginObject();
    w.key("payload").beginObject();
    w.key("hostname").string(analyticsHostname);
    w.key("language").string(environment_.language);
    w.key("title").string("Sablecrest for Linux");
    w.key("url").string("/linux-app");
    w.key("website").string(configuration_->websiteID);
    w.key("name").string(eventName(event));
    w.key("data").beginObject();
    for (auto it = merged.cbegin(); it != merged.cend(); ++it)
        w.key(it.key()).string(it.value());
    // Closes "data", and the next call closes "payload", which makes "type" a neighbour of
    // "payload" and not a member of it.
    w.endObject();
    w.endObject();
    w.key("type").string("event");
    w.endObject();
    return w.finish().toOptional();
}

QString AppAnalyticsService::userAgent() const
{
    return QStringLiteral("Sablecrest/%1 (Linux; %2)").arg(environment_.version, environment_.operatingSystemVersion);
}
