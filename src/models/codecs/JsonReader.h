#pragma once

#include "models/EnumSupport.h"
#include "models/codecs/RapidJsonSupport.h"
#include "models/Result.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

struct JsonReadContext;
struct JsonPath;

// One value of a parsed JSON document, with where it was found, for reading the program's
// files. Conversions never throw: the first problem (a missing key, null where a value is
// required, a wrong type, text that is not a UUID, date, URL or Base64) is recorded in the
// read and later conversions return empty values; readJson then returns that failure and
// nothing else, so a partial value never escapes.
//
// Usage, inside readJson's callback:
//
//     Settings s;
//     s.tool = root["tool"].toEnum<PaintTool>();                 // required
//     s.hardness = root["hardness"].optionalNumber();            // missing or null: absent
//     s.color = JsonCodec::readColor(root["color"]);             // a nested record
//     s.points = root["points"].toArray(JsonCodec::readPoint);
//     root["histories"].forEachMember([&](const QString& key, const JsonValue& value) { … });
//
// Values are cheap handles; they stay valid for the whole readJson call.
class JsonValue {
public:
    using Node = rapidjson::Value;

    JsonValue(JsonReadContext* context, const Node* node, std::shared_ptr<const JsonPath> path);

    bool isMissing() const { return node_ == nullptr; }
    bool isNull() const;
    // Missing or null: how an optional value without a value reads.
    bool isAbsent() const { return isMissing() || isNull(); }
    bool isObject() const;
    bool isArray() const;

    // Required values: missing, null or of the wrong type fails the read.
    QString toString() const;
    double toNumber() const;
    int toInt() const; // a whole number within int's range
    bool toBool() const;
    QUuid toUuid() const;
    QDateTime toDate() const;
    QByteArray toBytes() const; // standard Base64
    QUrl toUrl() const;         // absolute URL text
    template <typename E>
    E toEnum() const;

    // Optional values: missing or null reads as absent, anything else as the required form.
    template <typename F>
    auto optional(F&& read) const -> std::optional<std::invoke_result_t<F, const JsonValue&>>
    {
        if (isAbsent())
            return std::nullopt;
        return read(*this);
    }
    std::optional<QString> optionalString() const { return optional([](const JsonValue& v) { return v.toString(); }); }
    std::optional<double> optionalNumber() const { return optional([](const JsonValue& v) { return v.toNumber(); }); }
    std::optional<bool> optionalBool() const { return optional([](const JsonValue& v) { return v.toBool(); }); }
    std::optional<QByteArray> optionalBytes() const { return optional([](const JsonValue& v) { return v.toBytes(); }); }
    std::optional<QUrl> optionalUrl() const { return optional([](const JsonValue& v) { return v.toUrl(); }); }

    // A member of an object (which this value must be); missing members read as missing.
    JsonValue operator[](std::string_view key) const;

    // The elements of an array (which this value must be), each read with `read`.
    template <typename F>
    auto toArray(F&& read) const -> std::vector<std::invoke_result_t<F, const JsonValue&>>;
    size_t arraySize() const;
    JsonValue element(size_t index) const;

    // Every member of an object, in document order: f(key, value).
    template <typename F>
    void forEachMember(F&& f) const;
    size_t memberCount() const;
    std::pair<QString, JsonValue> member(size_t index) const;

    // "project.layers[2].opacity"
    QString location() const;
    // Records a problem at this value in the caller's words, e.g. "is too large".
    void failHere(const QString& problem) const;
    // Records a whole description of the caller's own.
    void fail(const QString& description) const;
    bool failed() const;

private:
    bool require(bool condition, const char* expectation) const;
    std::optional<QString> rawText() const;

    JsonReadContext* context_;
    const Node* node_;
    std::shared_ptr<const JsonPath> path_;
};

// Parses bytes (UTF-8 JSON) and hands the root value to readRoot. Returns readRoot's value,
// or the first failure the parser or readRoot met. documentName starts the locations in
// failure descriptions. Bytes handed over by their only owner (std::move) with spare room
// (jsonScanPadding) are parsed in place; others in a private copy. Numbers past the range of
// double are refused, numbers below it read as zero; content after the document is refused.
template <typename F>
auto readJson(QByteArray bytes, const QString& documentName, F&& readRoot)
    -> Result<std::invoke_result_t<F, const JsonValue&>>;

// The parser scans the text in aligned blocks of 16 bytes, up to 15 bytes past its end; it
// parses a buffer in place only when that many spare bytes lie behind it (capacity() - size()),
// and otherwise in a copy. Files are read into buffers with this much spare room.
inline constexpr qsizetype jsonScanPadding = 16;

// ---------------------------------------------------------------------------------------

// The parsed document behind readJson.
class JsonReadSession {
public:
    JsonReadSession(QByteArray bytes, const QString& documentName);
    ~JsonReadSession();
    JsonReadSession(const JsonReadSession&) = delete;
    JsonReadSession& operator=(const JsonReadSession&) = delete;

    JsonValue root() const;
    bool failed() const;
    Failure failure() const;
    static Failure outOfMemory(const QString& documentName);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

template <typename F>
auto readJson(QByteArray bytes, const QString& documentName, F&& readRoot)
    -> Result<std::invoke_result_t<F, const JsonValue&>>
{
    // The document, the values read from it (decoded images) and the copy of the text can
    // each be as large as the file: a file past the memory left is refused, not fatal.
    try {
        JsonReadSession session(std::move(bytes), documentName);
        if (session.failed())
            return session.failure();
        auto value = readRoot(session.root());
        if (session.failed())
            return session.failure();
        return value;
    } catch (const std::bad_alloc&) {
        return JsonReadSession::outOfMemory(documentName);
    }
}

template <typename F>
auto JsonValue::toArray(F&& read) const -> std::vector<std::invoke_result_t<F, const JsonValue&>>
{
    std::vector<std::invoke_result_t<F, const JsonValue&>> values;
    if (!require(isArray(), "an array"))
        return values;
    const size_t count = arraySize();
    values.reserve(count);
    for (size_t i = 0; i < count && !failed(); ++i)
        values.push_back(read(element(i)));
    return values;
}

template <typename F>
void JsonValue::forEachMember(F&& f) const
{
    if (!require(isObject(), "an object"))
        return;
    const size_t count = memberCount();
    for (size_t i = 0; i < count && !failed(); ++i) {
        auto [key, value] = member(i);
        f(key, value);
    }
}

template <typename E>
E JsonValue::toEnum() const
{
    const QString raw = toString();
    if (failed())
        return E{};
    if (const std::optional<E> value = enumFromRawValue<E>(raw))
        return *value;
    failHere(QStringLiteral("(\"%1\") is not one of the known values").arg(raw));
    return E{};
}
