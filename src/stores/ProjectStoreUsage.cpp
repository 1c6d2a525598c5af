#include "stores/ProjectStore.h"

void ProjectStore::setUsageReporter(UsageReporter reporter) { usageReporter_ = std::move(reporter); }

void ProjectStore::reportUsage(AppAnalyticsEvent event, const AnalyticsData& data)
{
    if (usageReporter_) {
        usageReporter_(event, data);
        return;
    }
    AppAnalyticsService::shared().track(event, data);
}
