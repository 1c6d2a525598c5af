#pragma once

#include "models/EnumSupport.h"

#include <QString>

// A plugin is one of the program's built-in effects that the user has chosen to enable; it
// is never loadable code. The same record is a catalogue entry, the content of an installed
// plugin's manifest, a library card and a Plugins menu item.

enum class SablecrestPluginCategory {
    color,
    stylize,
    detail,
};

enum class SablecrestPluginAccent {
    amber,
    blue,
    coral,
    graphite,
    mint,
    violet,
};

enum class SablecrestPluginEffect {
    bloom,
    colorLift,
    comicInk,
    monochrome,
    posterize,
    sharpen,
};

QString rawValue(SablecrestPluginCategory category);
QString rawValue(SablecrestPluginAccent accent);
QString rawValue(SablecrestPluginEffect effect);
// "Color", "Stylize", "Detail": the library's section titles.
QString title(SablecrestPluginCategory category);
template <> std::optional<SablecrestPluginCategory> enumFromRawValue<SablecrestPluginCategory>(const QString& raw);
template <> std::optional<SablecrestPluginAccent> enumFromRawValue<SablecrestPluginAccent>(const QString& raw);
template <> std::optional<SablecrestPluginEffect> enumFromRawValue<SablecrestPluginEffect>(const QString& raw);
template <> const std::vector<SablecrestPluginCategory>& enumAllCases<SablecrestPluginCategory>();
template <> const std::vector<SablecrestPluginAccent>& enumAllCases<SablecrestPluginAccent>();
template <> const std::vector<SablecrestPluginEffect>& enumAllCases<SablecrestPluginEffect>();

struct SablecrestPlugin {
    QString id; // reverse-domain identifier; also the name of the installed plugin's folder
    QString title;
    QString tagline;
    QString details;
    QString author;
    QString version;
    SablecrestPluginCategory category = SablecrestPluginCategory::color;
    QString symbolName;
    SablecrestPluginAccent accent = SablecrestPluginAccent::amber;
    SablecrestPluginEffect effect = SablecrestPluginEffect::bloom;
    bool isFeatured = false;

    // All eleven fields: a record that differs from a catalogue entry even in its version
    // text is another record.
    friend bool operator==(const SablecrestPlugin&, const SablecrestPlugin&) = default;
};

size_t qHash(const SablecrestPlugin& plugin, size_t seed = 0) noexcept;
