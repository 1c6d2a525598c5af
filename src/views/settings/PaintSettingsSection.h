#pragma once

#include <QString>

#include <optional>
#include <vector>

// The sections of the settings window's sidebar, in the order it lists them.
enum class PaintSettingsSection {
    canvas,
    historyAndRestore,
    view,
    privacy,
    intelligence,
};

namespace PaintSettingsSections {

const std::vector<PaintSettingsSection>& allCases();
QString rawValue(PaintSettingsSection section);
QString title(PaintSettingsSection section);
QString symbolName(PaintSettingsSection section);
// Matches the raw value exactly; any other text names no section.
std::optional<PaintSettingsSection> fromRawValue(const QString& raw);

}
