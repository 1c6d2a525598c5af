/*
 * Answers each query from the snapshot it is handed, so a later change shows only when the caller
 * passes a newer one.
 */
#include "services/platform/RecoveryPreferences.h"

#include "services/platform/UserDefaults.h"

#include <algorithm>

namespace RecoveryPreferences {

bool restoresOnLaunch(const SettingsSnapshot& defaults)
{
    return UserDefaults::boolValue(defaults, QLatin1String(restoreOnLaunchKey)).value_or(true);
}

bool keepsHistory(const SettingsSnapshot& defaults)
{
    return UserDefaults::boolValue(defaults, QLatin1String(keepHistoryKey)).value_or(true);
}

int historyEntryLimit(const SettingsSnapshot& defaults)
{
    // A missing or unparsable value becomes 0, which is not an offered limit, so it ends at 25
    // just as a stored 30 does.
    const qint64 stored = UserDefaults::integerValue(defaults, QLatin1String(historyEntryLimitKey)).value_or(0);
    const bool offered = std::find(historyEntryLimitOptions.begin(), historyEntryLimitOptions.end(), stored)
                         != historyEntryLimitOptions.end();
    return offered ? int(stored) : 25;
}

}
