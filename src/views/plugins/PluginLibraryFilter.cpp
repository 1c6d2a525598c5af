/*
 * Decides what the plugin library shows for a sidebar selection and a search text. The functions
 * keep no state: their results depend only on their arguments, and they hand back copies, so a
 * caller may keep a result after the catalogue changes. A plugin is listed when it passes both the
 * selection and the search, and the headings and the empty-state text follow from the same filter.
 * The caller has to pass the same filter and text to each function for the parts of the window to
 * agree.
 */
#include "views/plugins/PluginLibraryFilter.h"

namespace PluginLibraryContent {

namespace {

// Tests the sidebar choice alone. filter.category is read only for Kind::category; for the other
// kinds its value has no effect.
bool passesSelection(const SablecrestPlugin& plugin, const QSet<QString>& installedIDs,
                     const PluginLibraryFilter& filter)
{
    switch (filter.kind) {
    case PluginLibraryFilter::Kind::discover: return true;
    case PluginLibraryFilter::Kind::installed: return installedIDs.contains(plugin.id);
    case PluginLibraryFilter::Kind::category: return plugin.category == filter.category;
    }
    return false;
}

bool passesSearch(const SablecrestPlugin& plugin, const QString& query)
{
    // An empty query lets every plugin pass, so a search box holding only spaces filters nothing
    // once the text is trimmed.
    if (query.isEmpty())
        return true;
    // The fields are joined so that one search covers them all. A title "Soft Glow" followed by
    // the tagline "Warm light" gives "Soft Glow Warm light", which the query "glow warm" matches
    // across the two.
    const QString text = QStringList{plugin.title, plugin.tagline, plugin.details, plugin.author,
                                     title(plugin.category)}
                             .join(QLatin1Char(' '));
    return text.contains(query, Qt::CaseInsensitive);
}

}

std::vector<SablecrestPlugin> filteredPlugins(const std::vector<SablecrestPlugin>& catalog,
                                              const QSet<QString>& installedIDs, const PluginLibraryFilter& filter,
                                              const QString& searchText)
{
    const QString query = searchText.trimmed();
    std::vector<SablecrestPlugin> result;
    // Walks the catalogue once and appends the matches, which keeps its order without sorting.
    for (const SablecrestPlugin& plugin : catalog)
        if (passesSelection(plugin, installedIDs, filter) && passesSearch(plugin, query))
            result.push_back(plugin);
    return result;
}

std::optional<SablecrestPlugin> featuredPlugin(const std::vector<SablecrestPlugin>& catalog)
{
    // Stops at the first match, so when several entries are marked as featured, their order in the
    // catalogue decides.
    for (const SablecrestPlugin& plugin : catalog)
        if (plugin.isFeatured)
            return plugin;
    return std::nullopt;
}

bool showsFeaturedPanel(const std::vector<SablecrestPlugin>& catalog, const PluginLibraryFilter& filter,
                        const QString& searchText)
{
    // The text is tested untrimmed here, unlike in the filter and the section title. A single
    // space hides the panel, while the list and its title stay as they were.
    return filter.kind == PluginLibraryFilter::Kind::discover && searchText.isEmpty()
        && featuredPlugin(catalog).has_value();
}

QString sectionTitle(const PluginLibraryFilter& filter, const QString& searchText)
{
    // A search takes precedence over the selection in the title, although the list is still
    // limited to that selection.
    if (!searchText.trimmed().isEmpty())
        return QStringLiteral("Search results");
    switch (filter.kind) {
    case PluginLibraryFilter::Kind::discover: return QStringLiteral("Made for Sablecrest");
    case PluginLibraryFilter::Kind::installed: return QStringLiteral("Your plugins");
    case PluginLibraryFilter::Kind::category: return title(filter.category);
    }
    return {};
}

QString subtitle(const PluginLibraryFilter& filter)
{
    switch (filter.kind) {
    case PluginLibraryFilter::Kind::discover:
        return QStringLiteral("Small, focused tools that extend your editing workflow.");
    case PluginLibraryFilter::Kind::installed:
        return QStringLiteral("Run or remove plugins installed on this computer.");
    // Leaves the switch for the text below, which is the same for every category.
    case PluginLibraryFilter::Kind::category: break;
    }
    return QStringLiteral("Curated effects, installed in one click.");
}

QString countLine(size_t count)
{
    // Only a count of exactly 1 takes the singular, so 0 gives "0 plugins".
    return QString::number(count) + (count == 1 ? QStringLiteral(" plugin") : QStringLiteral(" plugins"));
}

EmptyState emptyState(const PluginLibraryFilter& filter)
{
    if (filter.kind == PluginLibraryFilter::Kind::installed)
        return {QStringLiteral("No plugins installed"), QStringLiteral("shippingbox"),
                QStringLiteral("Discover a plugin and install it to add it to your Plugins menu.")};
    return {QStringLiteral("No matching plugins"), QStringLiteral("magnifyingglass"),
            QStringLiteral("Try another search or browse a different category.")};
}

QString categorySymbolName(SablecrestPluginCategory category)
{
    switch (category) {
    case SablecrestPluginCategory::color: return QStringLiteral("paintpalette");
    case SablecrestPluginCategory::stylize: return QStringLiteral("wand.and.stars");
    case SablecrestPluginCategory::detail: return QStringLiteral("viewfinder");
    }
    return {};
}

}
