#pragma once

#include "models/SaveFormat.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class QThread;
class AppAnalyticsWorker;

// Anonymous usage events for a collector that speaks the Umami event API. Nothing about the
// user's files, pixels or prompts is ever sent, and there is no user or device identifier.

enum class AppAnalyticsEvent {
    firstLaunch,
    launch,
    updated,
    projectCreated,
    projectOpened,
    projectSaved,
    imageExported,
    generativeFillCompleted,
};

// The name on the wire ("app_first_launch", "project_created", ...).
QString eventName(AppAnalyticsEvent event);

// Event data: text keys to text values.
using AnalyticsData = QMap<QString, QString>;

// The data of the store's events.
namespace UsageEventData {
AnalyticsData createdProject(const QString& source); // "blank", "clipboard", ...
AnalyticsData openedProjectPackage();
// "format": the lower-case extension when it is a known image type, else "other".
AnalyticsData openedImageFile(const QUrl& url);
// The event of a successful save: project package or image export.
AppAnalyticsEvent savedEvent(SaveFormat format);
AnalyticsData saved(SaveFormat format);
}

struct AppAnalyticsConfiguration {
    QUrl endpoint;
    QString websiteID;

    friend bool operator==(const AppAnalyticsConfiguration&, const AppAnalyticsConfiguration&) = default;

    // An https endpoint and a non-empty website id; nothing otherwise (reporting stays off).
    static std::optional<AppAnalyticsConfiguration> from(const QString& endpoint, const QString& websiteID);
    // The values the program was built with (empty: nothing is ever sent).
    static std::optional<AppAnalyticsConfiguration> fromBuild();
    // For tests only: additionally accepts a plain-http endpoint on 127.0.0.1, a server the test
    // runs itself. Every other endpoint must be https, as in from().
    static std::optional<AppAnalyticsConfiguration> forLoopbackTesting(const QUrl& endpoint, const QString& websiteID);
};

// What the events say about the program.
struct AppAnalyticsEnvironment {
    QString version;
    QString build;
    QString channel; // "beta" or "release"
    QString language; // locale name with "-" (en-US)
    QString operatingSystemVersion;

    static AppAnalyticsEnvironment current();
};

// A reporter. Callers never wait and never learn the outcome: each event is
// handed to a worker on its own thread, which posts it with a 10-second timeout.
class AppAnalyticsService : public QObject {
    Q_OBJECT

public:
    static constexpr const char* consentKey = "Sablecrest.shareAnonymousUsageData";
    static constexpr const char* lastTrackedVersionKey = "Sablecrest.analytics.lastTrackedVersion";
    static constexpr int timeoutMilliseconds = 10'000;

    AppAnalyticsService(std::optional<AppAnalyticsConfiguration> configuration, AppAnalyticsEnvironment environment,
                        QObject* parent = nullptr);
    ~AppAnalyticsService() override;

    // The program's reporter: the build's configuration, and a worker thread that stops when
    // the application quits (the program never destroys it, so Qt must still be running then).
    static std::unique_ptr<AppAnalyticsService> forApplication();

    // Returns at once; the event is sent when reporting is enabled at the moment it goes out.
    void track(AppAnalyticsEvent event, const AnalyticsData& data = {});
    // First launch or update (each remembered only when the collector took it), then launch.
    void trackLaunch();

    // A configuration and the user's consent (absent counts as yes).
    bool isEnabled() const;

    // The JSON body of an event, or nothing without a configuration.
    std::optional<QByteArray> makeRequestBody(AppAnalyticsEvent event, const AnalyticsData& data) const;
    QString userAgent() const;

    const std::optional<AppAnalyticsConfiguration>& configuration() const { return configuration_; }
    const AppAnalyticsEnvironment& environment() const { return environment_; }

signals:
    // After each event: whether the collector answered 2xx (false also when nothing was sent).
    // Emitted from the worker thread.
    void eventFinished(const QString& name, bool delivered);
    // After the launch sequence has finished.
    void launchRecorded();

private:
    const std::optional<AppAnalyticsConfiguration> configuration_;
    const AppAnalyticsEnvironment environment_;
    QThread* thread_ = nullptr;
    AppAnalyticsWorker* worker_ = nullptr;
};
