/*
 * Turns the settings record into JSON and back by walking forEachPaintAppSetting in both
 * directions, so encode and decode cover the same keys. For each key a member pointer selects the
 * field, and the field's type selects the write or read overload. A setting of a type not handled
 * here needs a new overload of both.
 */
#include "services/platform/PaintAppSettings.h"

#include "models/codecs/JsonCodec.h"

#include <type_traits>

namespace {

void write(JsonWriter& w, double value) { w.number(value); }
void write(JsonWriter& w, bool value) { w.boolean(value); }
void write(JsonWriter& w, const QString& value) { w.string(value); }
void write(JsonWriter& w, const ColorValue& value) { JsonCodec::writeColor(w, value); }
template <typename E>
    requires std::is_enum_v<E>
void write(JsonWriter& w, E value)
{
    w.enumValue(value);
}

void read(const JsonValue& v, double& field) { field = v.toNumber(); }
void read(const JsonValue& v, bool& field) { field = v.toBool(); }
void read(const JsonValue& v, QString& field) { field = v.toString(); }
void read(const JsonValue& v, ColorValue& field) { field = JsonCodec::readColor(v); }
template <typename E>
    requires std::is_enum_v<E>
void read(const JsonValue& v, E& field)
{
    field = v.toEnum<E>();
}

}

namespace PaintAppSettingsCodec {

std::optional<QByteArray> encode(const PaintAppSettings& s)
{
    JsonWriter w(QStringLiteral("settings"));
    w.beginObject();
    forEachPaintAppSetting([&](const char* key, auto member) {
        w.key(key);
        // The pointer type differs between keys, so the lambda is generic and the overload is
        // picked at compile time.
        write(w, s.*member);
    });
    w.endObject();
    return w.finish().toOptional();
}

std::optional<PaintAppSettings> decode(const QByteArray& json)
{
    return readJson(json, QStringLiteral("settings"), [](const JsonValue& root) {
               PaintAppSettings s;
               if (!root.isObject()) {
                   root.failHere(QStringLiteral("is not an object"));
                   return s;
               }
               // Missing or null: the default; anything else must be of the field's type.
               forEachPaintAppSetting([&](const char* key, auto member) {
                   // Only listed keys are looked up: a stored key that the list lacks is passed
                   // over here.
                   if (const JsonValue value = root[key]; !value.isAbsent())
                       read(value, s.*member);
               });
               return s;
           })
        .toOptional();
}

}
