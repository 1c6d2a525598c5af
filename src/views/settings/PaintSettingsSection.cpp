/*
 * Maps each settings section to its raw identifier, title and symbol through one table, which also
 * gives the order of allCases and the search for fromRawValue.
 */
#include "views/settings/PaintSettingsSection.h"

namespace PaintSettingsSections {

namespace {

struct Row {
    PaintSettingsSection section;
    const char* raw;
    const char* title;
    const char* symbol;
};

// The order must follow the enum's integer values from 0, because row() uses the value as an
// index; a misplaced entry would give a section another one's title.
constexpr Row rows[] = {
    {PaintSettingsSection::canvas, "canvas", "Canvas", "paintbrush"},
    {PaintSettingsSection::historyAndRestore, "historyAndRestore", "History & Restore", "clock.arrow.circlepath"},
    {PaintSettingsSection::view, "view", "View", "eye"},
    {PaintSettingsSection::privacy, "privacy", "Privacy", "hand.raised"},
    {PaintSettingsSection::intelligence, "intelligence", "Intelligence", "sparkles"},
};

const Row& row(PaintSettingsSection section) { return rows[int(section)]; }

}

const std::vector<PaintSettingsSection>& allCases()
{
    // Built on the first call and kept, so the returned reference stays valid for later callers.
    static const std::vector<PaintSettingsSection> cases = [] {
        std::vector<PaintSettingsSection> all;
        for (const Row& r : rows)
            all.push_back(r.section);
        return all;
    }();
    return cases;
}

QString rawValue(PaintSettingsSection section) { return QString::fromLatin1(row(section).raw); }
QString title(PaintSettingsSection section) { return QString::fromUtf8(row(section).title); }
QString symbolName(PaintSettingsSection section) { return QString::fromLatin1(row(section).symbol); }

// The match is exact and case-sensitive: "view" is found, while "View" gives nullopt.
std::optional<PaintSettingsSection> fromRawValue(const QString& raw)
{
    for (const Row& r : rows)
        if (raw == QLatin1String(r.raw))
            return r.section;
    return std::nullopt;
}

}
