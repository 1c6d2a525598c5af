#pragma once

#include "models/SablecrestPlugin.h"

#include <QSet>
#include <QString>

#include <optional>
#include <vector>

// The library window's sidebar choice: the whole catalogue, the installed plugins, or one category.
struct PluginLibraryFilter {
    enum class Kind { discover, installed, category };
    Kind kind = Kind::discover;
    SablecrestPluginCategory category = SablecrestPluginCategory::color; // only for Kind::category

    static PluginLibraryFilter discover() { return {}; }
    static PluginLibraryFilter installed() { return {Kind::installed, SablecrestPluginCategory::color}; }
    static PluginLibraryFilter of(SablecrestPluginCategory category) { return {Kind::category, category}; }

    friend bool operator==(const PluginLibraryFilter& a, const PluginLibraryFilter& b)
    {
        return a.kind == b.kind && (a.kind != Kind::category || a.category == b.category);
    }
};

// What the library shows for a selection and a search, derived afresh on every change.
namespace PluginLibraryContent {

// The catalogue entries that pass the selection and the search, in catalogue order. The search
// is the typed text trimmed; it must appear, ignoring case, in the title, tagline, details,
// author and category title joined by single spaces (so a query may run across two of them).
std::vector<SablecrestPlugin> filteredPlugins(const std::vector<SablecrestPlugin>& catalog,
                                              const QSet<QString>& installedIDs, const PluginLibraryFilter& filter,
                                              const QString& searchText);
// The first featured entry of the catalogue.
std::optional<SablecrestPlugin> featuredPlugin(const std::vector<SablecrestPlugin>& catalog);
// The featured panel shows under Discover while nothing at all is typed.
bool showsFeaturedPanel(const std::vector<SablecrestPlugin>& catalog, const PluginLibraryFilter& filter,
                        const QString& searchText);
QString sectionTitle(const PluginLibraryFilter& filter, const QString& searchText);
QString subtitle(const PluginLibraryFilter& filter);
// "1 plugin", "0 plugins", "6 plugins".
QString countLine(size_t count);

struct EmptyState {
    QString title;
    QString symbolName;
    QString description;
};
EmptyState emptyState(const PluginLibraryFilter& filter);

QString categorySymbolName(SablecrestPluginCategory category);

}
