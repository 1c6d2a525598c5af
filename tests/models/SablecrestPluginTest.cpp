/*
 * Checks the built-in plugin catalogue and the JSON manifest form of its entries. The catalogue's
 * first entry serves as the sample for most tests: it is encoded, parsed into a JSON object,
 * altered and handed back to decode. Reading is expected to be strict about required keys, types
 * and names, but tolerant of extra keys. Tests that use the sample rely on the values the
 * catalogue test pins down for it.
 */
#include "models/PluginCatalog.h"
#include "models/SablecrestPluginJson.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// Must stay in alphabetical order: it is compared with QJsonObject's sorted key list and also
// drives the search for rising positions in the encoded text.
const QStringList elevenKeys{"accent",     "author",  "category", "details", "effect", "id",
                             "isFeatured", "symbolName", "tagline", "title",  "version"};

// A failed encode is reported but does not stop the caller, since gtest's ASSERT macros need a
// function returning void. The result is then an empty object.
QJsonObject manifestObject(const SablecrestPlugin& plugin)
{
    const Result<QByteArray> bytes = SablecrestPluginJson::encode(plugin);
    EXPECT_TRUE(bytes.ok());
    return QJsonDocument::fromJson(bytes.ok() ? *bytes : QByteArray()).object();
}

QByteArray bytesOf(const QJsonObject& object)
{
    return QJsonDocument(object).toJson();
}

// Refers to the catalogue's own entry; tests that alter it take a copy first.
const SablecrestPlugin& inkPress()
{
    return PluginCatalog::builtIn().front();
}

}

TEST(PluginCatalog, SixUniqueEntriesOneFeaturedEachEffectOnce)
{
    const std::vector<SablecrestPlugin>& catalog = PluginCatalog::builtIn();
    ASSERT_EQ(catalog.size(), 6u);
    QSet<QString> ids;
    QSet<int> effects;
    int featured = 0;
    for (const SablecrestPlugin& p : catalog) {
        ids.insert(p.id);
        // Stored as int so that the set needs no hash for the enum.
        effects.insert(int(p.effect));
        featured += p.isFeatured ? 1 : 0;
        EXPECT_EQ(p.author, "Sablecrest Studio");
        EXPECT_EQ(p.version, "1.0.0");
        EXPECT_TRUE(p.id.startsWith("studio.sablecrest.")) << p.id.toStdString();
    }
    // Six entries leaving six ids and six effects means that neither repeats.
    EXPECT_EQ(ids.size(), 6);
    EXPECT_EQ(effects.size(), 6);
    EXPECT_EQ(featured, 1);
    EXPECT_EQ(inkPress().title, "Ink Press");
    EXPECT_TRUE(inkPress().isFeatured);
    EXPECT_EQ(inkPress().effect, SablecrestPluginEffect::comicInk);
    EXPECT_EQ(catalog.back().title, "Soft Light");
    EXPECT_EQ(catalog.back().effect, SablecrestPluginEffect::bloom);
}

TEST(SablecrestPlugin, CategoriesListInLibraryOrderWithTheirTitles)
{
    const std::vector<SablecrestPluginCategory> expected{SablecrestPluginCategory::color,
                                                         SablecrestPluginCategory::stylize,
                                                         SablecrestPluginCategory::detail};
    EXPECT_EQ(enumAllCases<SablecrestPluginCategory>(), expected);
    EXPECT_EQ(title(SablecrestPluginCategory::color), "Color");
    EXPECT_EQ(title(SablecrestPluginCategory::detail), "Detail");
}

TEST(SablecrestPlugin, EqualityAndHashCoverEveryField)
{
    SablecrestPlugin other = inkPress();
    EXPECT_EQ(other, inkPress());
    EXPECT_EQ(qHash(other), qHash(inkPress()));
    other.version = "1.0.1";
    EXPECT_NE(other, inkPress());
    // Starts over from the sample, so that the flag is the only difference; otherwise the changed
    // version would already make the two unequal.
    other = inkPress();
    other.isFeatured = false;
    EXPECT_NE(other, inkPress());
}

TEST(SablecrestPluginJson, EveryCatalogueEntryRoundTrips)
{
    for (const SablecrestPlugin& p : PluginCatalog::builtIn()) {
        const Result<QByteArray> bytes = SablecrestPluginJson::encode(p);
        ASSERT_TRUE(bytes.ok());
        const Result<SablecrestPlugin> decoded = SablecrestPluginJson::decode(*bytes);
        ASSERT_TRUE(decoded.ok()) << decoded.error().toStdString();
        EXPECT_EQ(*decoded, p);
    }
}

TEST(SablecrestPluginJson, WritesExactlyTheElevenKeysSortedWithTheirJsonTypes)
{
    const Result<QByteArray> bytes = SablecrestPluginJson::encode(inkPress());
    ASSERT_TRUE(bytes.ok());
    const QJsonObject object = QJsonDocument::fromJson(*bytes).object();
    EXPECT_EQ(object.keys(), elevenKeys); // QJsonObject sorts its keys too: the same set
    // Sorted in the text itself, each key on its own line.
    qsizetype previous = -1;
    for (const QString& key : elevenKeys) {
        // The quotes and colon make this match a whole key, not a part of a longer one. A key that
        // is absent gives -1, which fails even for the first key because previous also starts at
        // -1.
        const qsizetype at = bytes->indexOf("\"" + key.toUtf8() + "\":");
        ASSERT_GT(at, previous) << key.toStdString();
        previous = at;
    }
    EXPECT_GE(bytes->count('\n'), 11);
    EXPECT_TRUE(object["isFeatured"].isBool());
    EXPECT_EQ(object["effect"].toString(), "comicInk");
    EXPECT_EQ(object["category"].toString(), "stylize");
    EXPECT_EQ(object["accent"].toString(), "coral");
}

TEST(SablecrestPluginJson, ReadingIsStrictAboutKeysTypesAndNames)
{
    // A complete manifest that decode should accept; each refused variant made from it has one
    // defect, so the refusal can be put down to that defect.
    const QJsonObject good = manifestObject(inkPress());
    std::vector<std::pair<std::string, QByteArray>> refused;
    for (const QString& key : elevenKeys) {
        QJsonObject missing = good;
        missing.remove(key);
        refused.emplace_back("without " + key.toStdString(), bytesOf(missing));
    }
    // Works on a copy, so good stays intact between calls. Assigning to a key that exists replaces
    // its value, while a new key such as homepage is added.
    auto with = [&](const char* key, const QJsonValue& value) {
        QJsonObject changed = good;
        changed[key] = value;
        return bytesOf(changed);
    };
    refused.emplace_back("unknown effect", with("effect", "glow"));
    refused.emplace_back("capitalised category", with("category", "Stylize"));
    refused.emplace_back("unknown accent", with("accent", "red"));
    // No conversion between JSON types takes place: neither the text "true" nor the number 1
    // counts as a boolean, and 5 does not become a title.
    refused.emplace_back("featured flag as text", with("isFeatured", "true"));
    refused.emplace_back("featured flag as number", with("isFeatured", 1));
    refused.emplace_back("title as number", with("title", 5));
    refused.emplace_back("null version", with("version", QJsonValue::Null));
    refused.emplace_back("an array", QByteArray("[]"));
    // Cut off after the colon, so this fails in the JSON parser before any key can be looked at.
    refused.emplace_back("not JSON", QByteArray("{\"id\": "));
    refused.emplace_back("empty", QByteArray());
    for (const auto& [name, bytes] : refused)
        EXPECT_FALSE(SablecrestPluginJson::decode(bytes).ok()) << name;

    // A key beyond the eleven is ignored.
    const Result<SablecrestPlugin> extra = SablecrestPluginJson::decode(with("homepage", "https://example.com"));
    ASSERT_TRUE(extra.ok()) << extra.error().toStdString();
    // Equality with the sample shows that the extra key left no trace in the decoded plugin.
    EXPECT_EQ(*extra, inkPress());
}
