#pragma once

#include "models/EnumSupport.h"
#include "models/Result.h"
#include "models/png/PngData.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A streaming writer of the program's JSON: pretty-printed UTF-8 (two-space indent, one member
// per line), no DOM, straight into one growing buffer. Values with no JSON type get their one
// written form (JsonText, Base64). Messages for other programs (a web endpoint, the clipboard)
// use Style::message instead: no white space, members in the order they are written.
//
// Usage: open containers, give each member's key before its value, close them, then finish():
//
//     JsonWriter w(QStringLiteral("settings"));
//     w.beginObject();
//     w.key("anchor").enumValue(CanvasAnchor::left);
//     w.key("color");
//     JsonCodec::writeColor(w, color);        // nested records write themselves
//     w.endObject();
//     Result<QByteArray> bytes = w.finish();
//
// In files, keys must come in ascending byte order within each object (the files keep sorted keys);
// a key out of order, a non-finite number, an invalid date or a relative URL makes the
// writer fail, and finish() then returns that first failure with where it happened. After a
// failure the remaining calls are ignored. For maps, sort the keys first (sortedUuidKeys).
class QIODevice;

class JsonWriter {
public:
    enum class Style {
        file,    // indented, keys in ascending order
        message, // compact, keys in the order given
    };

    // documentName starts the locations in failure descriptions ("project.layers[0].opacity").
    explicit JsonWriter(QString documentName, qsizetype expectedSize = 4096, Style style = Style::file);

    JsonWriter& beginObject();
    JsonWriter& endObject();
    JsonWriter& beginArray();
    JsonWriter& endArray();

    // The key of the next member of the open object (UTF-8).
    JsonWriter& key(std::string_view key);
    JsonWriter& key(const char* key) { return this->key(std::string_view(key)); }
    JsonWriter& key(const QString& key);

    JsonWriter& string(const QString& text);
    JsonWriter& string(std::string_view utf8);
    JsonWriter& string(const char* utf8) { return string(std::string_view(utf8)); }
    // A finite number. Whole numbers below 2^53 are written without a fraction ("4000",
    // and -0 as "0"), others in the shortest form that reads back to the same double.
    JsonWriter& number(double value);
    JsonWriter& integer(std::int64_t value);
    JsonWriter& boolean(bool value);
    JsonWriter& null();
    // Bytes as standard Base64 text.
    JsonWriter& bytes(const QByteArray& data);
    // A PNG's pieces in order, as the Base64 text of the joined bytes, without joining them.
    JsonWriter& bytes(const PngData& png);
    // Bytes that `produce` writes to the device it is given, as Base64 text made as they come:
    // bytes of hundreds of megabytes (a document inside a document) are never held whole.
    // produce's failure is the writer's.
    JsonWriter& bytes(const std::function<Status(QIODevice&)>& produce);
    JsonWriter& uuid(const QUuid& value);
    JsonWriter& date(const QDateTime& value);
    // An absolute URL as its fully encoded text.
    JsonWriter& url(const QUrl& value);
    template <typename E>
    JsonWriter& enumValue(E value)
    {
        return string(rawValue(value));
    }

    // Makes the writer fail with a description of the caller's own (e.g. a value it refuses).
    void fail(const QString& description);
    bool failed() const { return failed_; }
    // "project.layers[2]": where the next value goes, for failure descriptions.
    QString location() const;

    // The document, or the first failure. The writer is spent afterwards.
    Result<QByteArray> finish();

    // Hooks for documents of hundreds of megabytes (the recovery file):
    // Streams the text to the device as it is written instead of keeping the whole document;
    // finish() then answers an empty array, or the failure (a write error included).
    void setOutput(QIODevice* device);

private:
    struct Frame {
        bool isObject = false;
        qsizetype count = 0;
        std::string lastKey;
        std::vector<std::string> keys; // messages only: their keys are not ordered, so kept to refuse a repeat
    };

    char* reserve(qsizetype extra);
    void flushToOutput();
    // Bytes in runs as one Base64 text: a group of three that straddles two runs is put
    // together from both.
    struct Base64Runs {
        unsigned char group[3] = {};
        size_t grouped = 0;
    };
    void appendBase64Run(Base64Runs& runs, const unsigned char* in, size_t size);
    void endBase64Runs(Base64Runs& runs);
    class Base64Device;
    void writeBase64(const QByteArray* pieces, size_t count);
    void appendBase64(const unsigned char* data, size_t size);
    void append(const char* data, qsizetype size);
    void append(char c);
    void beforeValue();
    void newlineAndIndent(size_t depth);
    void writeEscaped(std::string_view utf8);
    void failAtLocation(const QString& problem);
    JsonWriter& close(bool isObject, char bracket);

    QString documentName_;
    Style style_ = Style::file;
    QByteArray buffer_;
    qsizetype length_ = 0;
    std::vector<Frame> frames_;
    bool afterKey_ = false;
    bool rootWritten_ = false;
    bool failed_ = false;
    QString failure_;
    QIODevice* output_ = nullptr;
};

// The keys of a map keyed by UUID in the order the JSON object lists them (their upper-case text).
template <typename Map>
std::vector<QUuid> sortedUuidKeys(const Map& map);

#include "models/codecs/JsonText.h"

#include <algorithm>

template <typename Map>
std::vector<QUuid> sortedUuidKeys(const Map& map)
{
    std::vector<std::pair<QByteArray, QUuid>> keyed;
    for (auto it = map.begin(); it != map.end(); ++it) {
        if constexpr (requires { it.key(); })
            keyed.emplace_back(JsonText::uuidText(it.key()), it.key());
        else
            keyed.emplace_back(JsonText::uuidText(it->first), it->first);
    }
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<QUuid> keys;
    keys.reserve(keyed.size());
    for (auto& k : keyed)
        keys.push_back(k.second);
    return keys;
}
