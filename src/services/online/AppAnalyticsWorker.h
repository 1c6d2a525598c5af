#pragma once

#include "services/online/AppAnalyticsService.h"

#include <QObject>

#include <functional>

class QNetworkAccessManager;

// Lives on the analytics thread: builds, posts and forgets one event at a time.
// Requests may overlap while they wait for the network.
class AppAnalyticsWorker : public QObject {
    Q_OBJECT

public:
    explicit AppAnalyticsWorker(AppAnalyticsService* service);

    // Posts one event when reporting is enabled; done(true) only for a 2xx answer.
    void send(AppAnalyticsEvent event, const AnalyticsData& data, std::function<void(bool)> done);
    void recordLaunch();

private:
    QNetworkAccessManager& network();

    AppAnalyticsService* const service_;
    QNetworkAccessManager* network_ = nullptr;
};
