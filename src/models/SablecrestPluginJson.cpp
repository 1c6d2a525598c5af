/*
 * Turns a plugin record into manifest JSON and back. Both directions name the same eleven keys by
 * hand, so a key renamed or added in one must be changed in the other, or a written manifest no
 * longer reads back.
 */
#include "models/SablecrestPluginJson.h"

#include "models/codecs/JsonReader.h"
#include "models/codecs/JsonWriter.h"

Result<QByteArray> SablecrestPluginJson::encode(const SablecrestPlugin& plugin)
{
    JsonWriter w(QStringLiteral("manifest"), 1024);
    w.beginObject();
    // The calls run in alphabetical key order, not in the struct's field order; a new key goes in
    // at its sorted place.
    w.key("accent").enumValue(plugin.accent);
    w.key("author").string(plugin.author);
    w.key("category").enumValue(plugin.category);
    w.key("details").string(plugin.details);
    w.key("effect").enumValue(plugin.effect);
    w.key("id").string(plugin.id);
    w.key("isFeatured").boolean(plugin.isFeatured);
    w.key("symbolName").string(plugin.symbolName);
    w.key("tagline").string(plugin.tagline);
    w.key("title").string(plugin.title);
    w.key("version").string(plugin.version);
    w.endObject();
    return w.finish();
}

Result<SablecrestPlugin> SablecrestPluginJson::decode(const QByteArray& bytes)
{
    // The lambda returns just the record; a missing or mistyped key reaches the caller as the
    // Failure in readJson's result.
    return readJson(bytes, QStringLiteral("manifest"), [](const JsonValue& root) {
        SablecrestPlugin p;
        // Values are fetched by key, so the order of these reads need not match the order in the
        // file.
        p.id = root["id"].toString();
        p.title = root["title"].toString();
        p.tagline = root["tagline"].toString();
        p.details = root["details"].toString();
        p.author = root["author"].toString();
        p.version = root["version"].toString();
        p.category = root["category"].toEnum<SablecrestPluginCategory>();
        p.symbolName = root["symbolName"].toString();
        p.accent = root["accent"].toEnum<SablecrestPluginAccent>();
        p.effect = root["effect"].toEnum<SablecrestPluginEffect>();
        p.isFeatured = root["isFeatured"].toBool();
        return p;
    });
}
