#pragma once

#include "services/platform/SettingsSnapshot.h"

#include <array>

// The three preferences that govern the recovery file, written by the settings window.
// Each query reads the store afresh; absent or unusable values give true, true and 25.
namespace RecoveryPreferences {

inline constexpr const char* restoreOnLaunchKey = "Sablecrest.restoreRecoveryOnLaunch";
inline constexpr const char* keepHistoryKey = "Sablecrest.keepRecoveryHistory";
inline constexpr const char* historyEntryLimitKey = "Sablecrest.recoveryHistoryEntryLimit";

inline constexpr std::array<int, 4> historyEntryLimitOptions = {10, 25, 50, 100};

bool restoresOnLaunch(const SettingsSnapshot& defaults);
bool keepsHistory(const SettingsSnapshot& defaults);
int historyEntryLimit(const SettingsSnapshot& defaults);

}
