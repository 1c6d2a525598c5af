/*
 * Checks the rules behind the plugin library without building a widget: which plugins a filter and
 * a search text leave, which texts go with each selection, when the featured panel shows, and
 * which colour an accent has. The tests pass the service's default catalogue through the free
 * functions of PluginLibraryContent and compare titles, counts and colours, so they depend on the
 * catalogue's contents and order.
 */
#include "views/plugins/PluginAccentColor.h"
#include "views/plugins/PluginLibraryFilter.h"

#include "services/plugins/PluginLibraryService.h"

#include <gtest/gtest.h>

namespace {

using namespace PluginLibraryContent;

QStringList titles(const std::vector<SablecrestPlugin>& plugins)
{
    QStringList result;
    for (const SablecrestPlugin& plugin : plugins)
        result << plugin.title;
    return result;
}

const std::vector<SablecrestPlugin>& catalog() { return PluginLibraryService::defaultCatalog(); }

// Lets the tests name plugins by title where the filter works with ids; an unknown title gives an
// empty string.
QString idOf(const QString& title)
{
    for (const SablecrestPlugin& plugin : catalog())
        if (plugin.title == title)
            return plugin.id;
    return {};
}

// Each row runs one filter and one search text together, and a plugin has to pass both: "glow"
// among the installed pair leaves Soft Light alone.
TEST(PluginLibraryFilterTest, SelectionAndSearchTogether)
{
    const QSet<QString> installed = {idOf("Monoform"), idOf("Soft Light")};
    struct Case {
        PluginLibraryFilter filter;
        const char* search;
        QStringList expected;
    };
    // The catalogue's own order. Results are compared as lists, so filtering has to keep this
    // order as well as the right members.
    const QStringList all = {"Ink Press", "Color Lift", "Monoform", "Pixel Poster", "Crisp Edge", "Soft Light"};
    // "PRESS TURN" crosses the join of two fields: PRESS ends the title Ink Press, and TURN has to
    // open its tagline.
    const Case cases[] = {
        {PluginLibraryFilter::discover(), "", all},
        {PluginLibraryFilter::discover(), "   ", all},
        {PluginLibraryFilter::installed(), "", {"Monoform", "Soft Light"}},
        {PluginLibraryFilter::of(SablecrestPluginCategory::stylize), "", {"Ink Press", "Pixel Poster"}},
        {PluginLibraryFilter::of(SablecrestPluginCategory::detail), "", {"Crisp Edge", "Soft Light"}},
        // Case-insensitive, across the title and the tagline joined by one space.
        {PluginLibraryFilter::discover(), "PRESS TURN", {"Ink Press"}},
        {PluginLibraryFilter::discover(), "  ink press  ", {"Ink Press"}},
        // The author and the category title are searched...
        {PluginLibraryFilter::discover(), "sablecrest studio", all},
        {PluginLibraryFilter::discover(), "detail", {"Crisp Edge", "Soft Light"}},
        // ...the id, the version and the symbol are not.
        {PluginLibraryFilter::discover(), "1.0.0", {}},
        {PluginLibraryFilter::discover(), "studio.sablecrest", {}},
        {PluginLibraryFilter::discover(), "scribble", {}},
        {PluginLibraryFilter::installed(), "glow", {"Soft Light"}},
        {PluginLibraryFilter::installed(), "no such words", {}},
    };
    // The search text and the filter kind are printed because the rows share one assertion, and a
    // failure would not tell which row it came from.
    for (const Case& c : cases)
        EXPECT_EQ(titles(filteredPlugins(catalog(), installed, c.filter, QString::fromLatin1(c.search))), c.expected)
            << c.search << " under " << int(c.filter.kind);
}

TEST(PluginLibraryFilterTest, HeaderTextsAndTheFeaturedRule)
{
    const auto discover = PluginLibraryFilter::discover();
    const auto installed = PluginLibraryFilter::installed();
    const auto color = PluginLibraryFilter::of(SablecrestPluginCategory::color);

    // Blanks alone leave the selection's own title, while any other text replaces it with "Search
    // results", whatever the selection.
    EXPECT_EQ(sectionTitle(discover, ""), "Made for Sablecrest");
    EXPECT_EQ(sectionTitle(installed, " "), "Your plugins");
    EXPECT_EQ(sectionTitle(color, ""), "Color");
    EXPECT_EQ(sectionTitle(installed, "x"), "Search results");
    EXPECT_EQ(subtitle(color), "Curated effects, installed in one click.");
    EXPECT_EQ(subtitle(discover), "Small, focused tools that extend your editing workflow.");

    EXPECT_EQ(countLine(0), "0 plugins");
    EXPECT_EQ(countLine(1), "1 plugin");
    EXPECT_EQ(countLine(6), "6 plugins");

    // Only the Installed selection has its own empty text and symbol; the others share the one for
    // a search without matches.
    EXPECT_EQ(emptyState(installed).title, "No plugins installed");
    EXPECT_EQ(emptyState(installed).symbolName, "shippingbox");
    EXPECT_EQ(emptyState(color).title, "No matching plugins");
    EXPECT_EQ(emptyState(discover).symbolName, "magnifyingglass");

    ASSERT_TRUE(featuredPlugin(catalog()));
    EXPECT_EQ(featuredPlugin(catalog())->title, "Ink Press");
    EXPECT_TRUE(showsFeaturedPanel(catalog(), discover, ""));
    EXPECT_FALSE(showsFeaturedPanel(catalog(), discover, " ")) << "blanks typed hide the panel";
    EXPECT_FALSE(showsFeaturedPanel(catalog(), installed, ""));
    // The catalogue is const, so the flags are cleared on a copy.
    std::vector<SablecrestPlugin> unfeatured = catalog();
    for (SablecrestPlugin& plugin : unfeatured)
        plugin.isFeatured = false;
    EXPECT_FALSE(featuredPlugin(unfeatured));
    EXPECT_FALSE(showsFeaturedPanel(unfeatured, discover, ""));
}

TEST(PluginAccentColorTest, EachAccentHasItsColour)
{
    struct Case {
        SablecrestPluginAccent accent;
        double red, green, blue;
    };
    const Case cases[] = {
        {SablecrestPluginAccent::amber, 0.88, 0.55, 0.10},    {SablecrestPluginAccent::blue, 0.16, 0.48, 0.90},
        {SablecrestPluginAccent::coral, 0.91, 0.31, 0.24},    {SablecrestPluginAccent::graphite, 0.34, 0.36, 0.40},
        {SablecrestPluginAccent::mint, 0.10, 0.63, 0.48},     {SablecrestPluginAccent::violet, 0.52, 0.35, 0.84},
    };
    // QColor keeps 16-bit channels, so a value comes back almost exact. The tolerance is tight
    // enough to catch 8-bit rounding: 0.88 would become 224/255, about 0.8784, and miss by 0.0016.
    for (const Case& c : cases) {
        const QColor colour = accentColor(c.accent);
        EXPECT_NEAR(colour.redF(), c.red, 1e-3) << int(c.accent);
        EXPECT_NEAR(colour.greenF(), c.green, 1e-3) << int(c.accent);
        EXPECT_NEAR(colour.blueF(), c.blue, 1e-3) << int(c.accent);
        EXPECT_EQ(colour.alphaF(), 1.0);
    }
}

}
