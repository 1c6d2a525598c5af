/*
 * Parses a JSON text with RapidJSON and lets callers walk the result through small handles that
 * turn nodes into Qt and C++ values. A session parses in its constructor and owns the text, the
 * document and one read context; root() gives the first handle, and further handles are made from
 * it. They share that context, which keeps the first problem met, and once it is set conversions
 * return empty values. So a caller checks failed() after construction and again after reading.
 * Handles point into the session and must not outlive it.
 */
#include "models/codecs/JsonReader.h"

#include "models/codecs/Base64.h"
#include "models/codecs/JsonText.h"
#include "support/LargeBuffer.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

// The state shared by a session and its handles. The description means something only once failed
// is set, and nothing here clears the flag again.
struct JsonReadContext {
    QString documentName;
    bool failed = false;
    QString description;
};

// How a value was reached: a chain of keys and indices from the document's root.
struct JsonPath {
    // Null only at the root. Shared ownership lets a handle outlive the temporary it came from, as
    // the last one in root["a"]["b"] does.
    std::shared_ptr<const JsonPath> parent;
    std::string key;
    std::int64_t index = -1; // an array element when not negative
};

namespace {

// The key is copied, so the path does not depend on how long the caller's characters live.
std::shared_ptr<const JsonPath> childPath(const std::shared_ptr<const JsonPath>& parent, std::string_view key)
{
    return std::make_shared<const JsonPath>(JsonPath{parent, std::string(key), -1});
}

std::shared_ptr<const JsonPath> childPath(const std::shared_ptr<const JsonPath>& parent, size_t index)
{
    return std::make_shared<const JsonPath>(JsonPath{parent, {}, std::int64_t(index)});
}

// Recurses to the root first, so the text grows from the document name outwards. A path without a
// parent is the root itself and adds nothing to the name.
QString render(const QString& documentName, const JsonPath* path)
{
    if (!path || !path->parent)
        return documentName;
    const QString parent = render(documentName, path->parent.get());
    if (path->index >= 0)
        return parent + QStringLiteral("[%1]").arg(path->index);
    return parent + QLatin1Char('.') + QString::fromStdString(path->key);
}

}

// ---------------------------------------------------------------------------------------

JsonValue::JsonValue(JsonReadContext* context, const Node* node, std::shared_ptr<const JsonPath> path)
    : context_(context)
    , node_(node)
    , path_(std::move(path))
{
}

bool JsonValue::isNull() const { return node_ && node_->IsNull(); }
bool JsonValue::isObject() const { return node_ && node_->IsObject(); }
bool JsonValue::isArray() const { return node_ && node_->IsArray(); }
bool JsonValue::failed() const { return context_->failed; }

QString JsonValue::location() const { return render(context_->documentName, path_.get()); }

// Only the first problem is kept. Later ones may merely follow from the empty values returned
// after it and would hide the cause. Being const is no obstacle, as the state lies in the context.
void JsonValue::fail(const QString& description) const
{
    if (context_->failed)
        return;
    context_->failed = true;
    context_->description = description;
}

void JsonValue::failHere(const QString& problem) const
{
    // Both texts go in through a single arg call, so a "%2" inside a key is not taken for a
    // placeholder.
    fail(QStringLiteral("The value at %1 %2.").arg(location(), problem));
}

// The gate in front of the conversions. It also returns false when the read has already failed,
// whatever the condition, so one early return in the caller covers both cases. A handle without a
// node must carry a path, which is dereferenced here to name what is missing.
bool JsonValue::require(bool condition, const char* expectation) const
{
    if (context_->failed)
        return false;
    if (condition)
        return true;
    // A missing value has no place of its own, so the message names its parent: an absent "tool"
    // in a document called "settings" gives: The required key "tool" is missing in settings.
    if (isMissing()) {
        const QString parent = path_->parent ? render(context_->documentName, path_->parent.get()) : context_->documentName;
        if (path_->index >= 0)
            fail(QStringLiteral("The element %1 is missing in %2.").arg(path_->index).arg(parent));
        else
            fail(QStringLiteral("The required key \"%1\" is missing in %2.").arg(QString::fromStdString(path_->key), parent));
    } else if (isNull()) {
        failHere(QStringLiteral("is null where %1 is required").arg(QLatin1String(expectation)));
    } else {
        failHere(QStringLiteral("is not %1").arg(QLatin1String(expectation)));
    }
    return false;
}

QString JsonValue::toString() const
{
    if (!require(node_ && node_->IsString(), "text"))
        return {};
    return QString::fromUtf8(node_->GetString(), qsizetype(node_->GetStringLength()));
}

double JsonValue::toNumber() const
{
    if (!require(node_ && node_->IsNumber(), "a number"))
        return 0;
    return node_->GetDouble();
}

int JsonValue::toInt() const
{
    // The type already fits, so require(true) only asks whether an earlier failure makes this read
    // empty.
    if (node_ && node_->IsInt())
        return require(true, "") ? node_->GetInt() : 0;
    // Numbers written with a point or an exponent pass if their value is whole: 1e2 reads as 100,
    // while 2.5 and 2147483648 are refused. The range is tested before the cast below because
    // converting a double outside int's range is undefined behaviour.
    const bool wholeInRange = node_ && node_->IsNumber() && std::trunc(node_->GetDouble()) == node_->GetDouble()
        && node_->GetDouble() >= double(std::numeric_limits<int>::min())
        && node_->GetDouble() <= double(std::numeric_limits<int>::max());
    if (!require(wholeInRange, "a whole number"))
        return 0;
    return int(node_->GetDouble());
}

bool JsonValue::toBool() const
{
    if (!require(node_ && node_->IsBool(), "true or false"))
        return false;
    return node_->GetBool();
}

QUuid JsonValue::toUuid() const
{
    if (!require(node_ && node_->IsString(), "a UUID"))
        return {};
    const auto uuid = JsonText::parseUuid(std::string_view(node_->GetString(), node_->GetStringLength()));
    if (!uuid) {
        failHere(QStringLiteral("is not a valid UUID"));
        return {};
    }
    return *uuid;
}

QDateTime JsonValue::toDate() const
{
    if (!require(node_ && node_->IsString(), "a date"))
        return {};
    const auto date = JsonText::parseDate(std::string_view(node_->GetString(), node_->GetStringLength()));
    if (!date) {
        failHere(QStringLiteral("is not a date of the form YYYY-MM-DDTHH:MM:SSZ"));
        return {};
    }
    return *date;
}

QByteArray JsonValue::toBytes() const
{
    if (!require(node_ && node_->IsString(), "Base64 text"))
        return {};
    auto bytes = Base64::decode(std::string_view(node_->GetString(), node_->GetStringLength()));
    if (!bytes) {
        failHere(QStringLiteral("is not valid Base64"));
        return {};
    }
    // The result is reached through *bytes, which a return does not move from on its own.
    return std::move(*bytes);
}

QUrl JsonValue::toUrl() const
{
    if (!require(node_ && node_->IsString(), "a URL"))
        return {};
    // Strict mode rejects malformed text instead of repairing it. Text such as "images/a.png" can
    // be a valid URL but has no scheme, so the relative test refuses it.
    const QUrl url(QString::fromUtf8(node_->GetString(), qsizetype(node_->GetStringLength())), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative()) {
        failHere(QStringLiteral("is not a valid absolute URL"));
        return {};
    }
    return url;
}

// An absent member is not a failure yet: it comes back as a missing handle, and the conversion
// decides whether that matters. Chained lookups therefore work without checks; in root["a"]["b"]
// with no "a", the second lookup records "a" as missing and returns another missing handle.
JsonValue JsonValue::operator[](std::string_view key) const
{
    const Node* member = nullptr;
    if (require(isObject(), "an object")) {
        // Refers to the caller's characters without copying them, which is enough as the name
        // lives only for the lookup.
        const Node name(rapidjson::StringRef(key.data(), rapidjson::SizeType(key.size())));
        const auto it = node_->FindMember(name);
        if (it != node_->MemberEnd())
            member = &it->value;
    }
    return JsonValue(context_, member, childPath(path_, key));
}

size_t JsonValue::arraySize() const { return isArray() ? node_->Size() : 0; }

// An index past the end, or a value that is not an array, gives a missing handle and leaves the
// read unfailed.
JsonValue JsonValue::element(size_t index) const
{
    const Node* value = index < arraySize() ? &(*node_)[rapidjson::SizeType(index)] : nullptr;
    return JsonValue(context_, value, childPath(path_, index));
}

size_t JsonValue::memberCount() const { return isObject() ? node_->MemberCount() : 0; }

// Members are reached by position, so two with the same key are both seen. Past the end the key is
// empty and the value missing.
std::pair<QString, JsonValue> JsonValue::member(size_t index) const
{
    if (index >= memberCount())
        return {QString(), JsonValue(context_, nullptr, childPath(path_, std::string_view()))};
    const auto& m = *(node_->MemberBegin() + index);
    const std::string_view key(m.name.GetString(), m.name.GetStringLength());
    return {QString::fromUtf8(key.data(), qsizetype(key.size())), JsonValue(context_, &m.value, childPath(path_, key))};
}

// ---------------------------------------------------------------------------------------

namespace {

// Whether a number the double type cannot hold is below its range (it then reads as zero,
// as the nearest value there is) rather than above it. The text is a valid JSON number.
bool belowDoubleRange(std::string_view text)
{
    // Must be called only for numbers already found out of range. Those lie so far from 1 in
    // either direction that the sign of the decimal exponent settles the question.
    const size_t e = text.find_first_of("eE");
    long long exponent = 0;
    if (e != std::string_view::npos) {
        std::string_view digits = text.substr(e + 1);
        const bool negative = !digits.empty() && digits.front() == '-';
        // std::from_chars takes no leading plus, and a minus has been noted above, so the sign is
        // dropped first.
        if (!digits.empty() && (digits.front() == '-' || digits.front() == '+'))
            digits.remove_prefix(1);
        if (std::from_chars(digits.data(), digits.data() + digits.size(), exponent).ec != std::errc())
            return negative; // an exponent past any count of digits decides alone
        if (negative)
            exponent = -exponent;
    }
    const std::string_view mantissa = text.substr(0, e);
    // Without a point, the mantissa counts as having one at its end.
    const size_t point = std::min(mantissa.find('.'), mantissa.size());
    // The power of ten of the first significant digit.
    for (size_t i = 0; i < mantissa.size(); ++i) {
        if (mantissa[i] < '1' || mantissa[i] > '9')
            continue;
        // In 0.001e-330 the point is at 1 and the first significant digit at 4, so lead is -3 and
        // the sum -333: below. In 123e400 the point counts as 3 and the digit is at 0, so lead is
        // 2 and the sum 402: above.
        const long long lead = i < point ? (long long)(point - i) - 1 : -(long long)(i - point);
        return exponent + lead < 0;
    }
    // Only zeros were found, and zero stays zero at whatever exponent.
    return true;
}

// Hands every SAX event on to the document, except numbers: the reader passes their text
// (numbers-as-strings mode), which is converted here with std::from_chars. RapidJSON's own
// full-precision conversion reads past its table of powers of ten on valid numbers such as
// 1.000000000000000000001e-340; from_chars is exact, so every double written by the program
// reads back bit for bit (the saved-state fingerprints depend on it).
struct NumberConvertingHandler {
    rapidjson::Document& document;
    // Tells a refused number apart from other parse errors, since the reader itself only learns
    // that the handler stopped it.
    bool numberOutOfRange = false;

    bool Null() { return document.Null(); }
    bool Bool(bool b) { return document.Bool(b); }
    bool Int(int i) { return document.Int(i); }
    bool Uint(unsigned u) { return document.Uint(u); }
    bool Int64(int64_t i) { return document.Int64(i); }
    bool Uint64(uint64_t u) { return document.Uint64(u); }
    bool Double(double d) { return document.Double(d); }
    bool String(const char* str, rapidjson::SizeType length, bool copy) { return document.String(str, length, copy); }
    bool StartObject() { return document.StartObject(); }
    bool Key(const char* str, rapidjson::SizeType length, bool copy) { return document.Key(str, length, copy); }
    bool EndObject(rapidjson::SizeType count) { return document.EndObject(count); }
    bool StartArray() { return document.StartArray(); }
    bool EndArray(rapidjson::SizeType count) { return document.EndArray(count); }

    // The copy flag is ignored because the text is converted at once and not kept.
    bool RawNumber(const char* str, rapidjson::SizeType length, bool)
    {
        const std::string_view text(str, length);
        const char* end = str + length;
        if (text.find_first_of(".eE") == std::string_view::npos) {
            // Whole numbers keep the integer types, as RapidJSON would give them.
            if (text.front() == '-') {
                std::int64_t i = 0;
                if (std::from_chars(str, end, i).ec == std::errc())
                    return i == 0 ? document.Double(-0.0) : document.Int64(i); // "-0" keeps its sign
            } else {
                std::uint64_t u = 0;
                // RapidJSON also marks a small value as fitting the narrower integer types, so
                // toInt still finds an int.
                if (std::from_chars(str, end, u).ec == std::errc())
                    return document.Uint64(u);
            }
        }
        // Reached by text with a point or an exponent and by whole numbers too long for 64 bits:
        // 18446744073709551616 is one past the unsigned range and becomes a double.
        double d = 0;
        const std::from_chars_result converted = std::from_chars(str, end, d);
        if (converted.ec == std::errc() && converted.ptr == end)
            return document.Double(d);
        // 1e-400 becomes 0.0 and -1e-400 becomes -0.0, while 1e400 goes on to be refused.
        if (converted.ec == std::errc::result_out_of_range && belowDoubleRange(text))
            return document.Double(text.front() == '-' ? -0.0 : 0.0);
        numberOutOfRange = true;
        return false;
    }
};

// RapidJSON's SSE2 scans read whole aligned 16-byte blocks, up to 15 bytes past the text's
// terminating NUL; those bytes must belong to the buffer.
bool hasScanPadding(const QByteArray& bytes) { return bytes.capacity() - bytes.size() >= jsonScanPadding; }

QByteArray paddedCopy(const QByteArray& bytes)
{
    const qsizetype size = bytes.size();
    QByteArray copy = LargeBuffer::uninitialized(size + jsonScanPadding);
    std::memcpy(copy.data(), bytes.constData(), size_t(size));
    // The first zero ends the text for the reader; the others give the block scans defined bytes
    // to read.
    std::memset(copy.data() + size, 0, size_t(jsonScanPadding));
    copy.resize(size); // keeps the allocation, so the padding stays behind the text
    return copy;
}

}

// Lives on the heap at one address for the whole session, so handles can hold plain pointers to
// the context and the document's nodes.
struct JsonReadSession::Impl {
    QByteArray buffer; // parsed in place: the document's strings point into it
    rapidjson::Document document;
    JsonReadContext context;
};

JsonReadSession::JsonReadSession(QByteArray bytes, const QString& documentName)
    : d_(std::make_unique<Impl>())
{
    d_->context.documentName = documentName;
    // Taken before bytes may be moved from; the check for trailing content below needs it.
    const qsizetype size = bytes.size();
    // In-place parsing writes into the text. On a shared array, data() would detach into a new
    // allocation whose spare room nobody has checked, so such input takes the copying path.
    if (bytes.isDetached() && hasScanPadding(bytes)) {
        // Handed over by its only owner: parsed in place (the recovery file is hundreds of megabytes).
        d_->buffer = std::move(bytes);
    } else {
        d_->buffer = paddedCopy(bytes); // a private, NUL-terminated copy
    }
    // Iterative parsing: a deeply nested file cannot exhaust the stack.
    constexpr unsigned flags = rapidjson::kParseInsituFlag | rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseIterativeFlag;
    rapidjson::InsituStringStream stream(d_->buffer.data());
    rapidjson::ParseResult parsed;
    bool numberOutOfRange = false;
    // Populate runs this with the document as the receiver of events and takes over the built
    // value only when it returns true.
    auto parse = [&](rapidjson::Document& document) {
        rapidjson::Reader reader;
        NumberConvertingHandler handler{document};
        parsed = reader.Parse<flags>(stream, handler);
        numberOutOfRange = handler.numberOutOfRange;
        return !parsed.IsError();
    };
    d_->document.Populate(parse);

    QString problem;
    size_t offset = parsed.Offset();
    // Tested first because a refused number also leaves a parse error, whose general wording would
    // say less.
    if (numberOutOfRange)
        problem = QStringLiteral("a number is too large");
    else if (parsed.IsError())
        problem = QString::fromUtf8(rapidjson::GetParseError_En(parsed.Code()));
    else if (qsizetype(stream.Tell()) != size) {
        // The reader stops at the first NUL byte; anything from there on is not JSON.
        problem = QStringLiteral("unexpected content after the document");
        // The parser reported no error here, so the offset comes from where it stopped: for {}
        // followed by a NUL and an x, size is 4 but Tell() gives 2.
        offset = stream.Tell();
    }
    if (!problem.isEmpty()) {
        // With trailing content a complete document has already been built; it is dropped so that
        // a failed session holds only null.
        d_->document.SetNull();
        d_->context.failed = true;
        d_->context.description = QStringLiteral("The %1 is not valid JSON: %2 (at byte %3).").arg(documentName, problem).arg(offset);
    }
}

// Defined here because destroying the unique_ptr needs the complete Impl.
JsonReadSession::~JsonReadSession() = default;

JsonValue JsonReadSession::root() const
{
    // The empty path has no parent, which is how render recognises the root.
    return JsonValue(&d_->context, &d_->document, std::make_shared<const JsonPath>());
}

bool JsonReadSession::failed() const { return d_->context.failed; }

// Meaningful only once failed() is true; before that the description is empty.
Failure JsonReadSession::failure() const { return Failure{d_->context.description}; }

// Static because memory can run out inside the constructor, when there is no session to ask.
Failure JsonReadSession::outOfMemory(const QString& documentName)
{
    return Failure{QStringLiteral("There is not enough memory to read the %1.").arg(documentName), FailureKind::outOfMemory};
}
