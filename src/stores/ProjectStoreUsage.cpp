/*
 * Forwards usage events to usageReporter_, and drops them when none is set.
 */
#include "stores/ProjectStore.h"

void ProjectStore::reportUsage(AppAnalyticsEvent event, const AnalyticsData& data)
{
    if (usageReporter_)
        usageReporter_(event, data);
}
