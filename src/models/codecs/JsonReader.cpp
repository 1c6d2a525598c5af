#include "models/codecs/JsonReader.h"

#include "models/codecs/Base64.h"
#include "models/codecs/JsonText.h"
#include "support/LargeBuffer.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <cmath>
#include <cstring>
#include <limits>

struct JsonReadContext {
    QString documentName;
    bool failed = false;
    QString description;
};

// How a value was reached: a chain of keys and indices from the document's root.
struct JsonPath {
    std::shared_ptr<const JsonPath> parent;
    std::string key;
    std::int64_t index = -1; // an array element when not negative
};

namespace {

std::shared_ptr<const JsonPath> childPath(const std::shared_ptr<const JsonPath>& parent, std::string_view key)
{
    return std::make_shared<const JsonPath>(JsonPath{parent, std::string(key), -1});
}

std::shared_ptr<const JsonPath> childPath(const std::shared_ptr<const JsonPath>& parent, size_t index)
{
    return std::make_shared<const JsonPath>(JsonPath{parent, {}, std::int64_t(index)});
}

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

void JsonValue::fail(const QString& description) const
{
    if (context_->failed)
        return;
    context_->failed = true;
    context_->description = description;
}

void JsonValue::failHere(const QString& problem) const
{
    fail(QStringLiteral("The value at %1 %2.").arg(location(), problem));
}

bool JsonValue::require(bool condition, const char* expectation) const
{
    if (context_->failed)
        return false;
    if (condition)
        return true;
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
    if (node_ && node_->IsInt())
        return require(true, "") ? node_->GetInt() : 0;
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
    return std::move(*bytes);
}

QUrl JsonValue::toUrl() const
{
    if (!require(node_ && node_->IsString(), "a URL"))
        return {};
    const QUrl url(QString::fromUtf8(node_->GetString(), qsizetype(node_->GetStringLength())), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative()) {
        failHere(QStringLiteral("is not a valid absolute URL"));
        return {};
    }
    return url;
}

JsonValue JsonValue::operator[](std::string_view key) const
{
    const Node* member = nullptr;
    if (require(isObject(), "an object")) {
        const Node name(rapidjson::StringRef(key.data(), rapidjson::SizeType(key.size())));
        const auto it = node_->FindMember(name);
        if (it != node_->MemberEnd())
            member = &it->value;
    }
    return JsonValue(context_, member, childPath(path_, key));
}

size_t JsonValue::arraySize() const { return isArray() ? node_->Size() : 0; }

JsonValue JsonValue::element(size_t index) const
{
    const Node* value = index < arraySize() ? &(*node_)[rapidjson::SizeType(index)] : nullptr;
    return JsonValue(context_, value, childPath(path_, index));
}

size_t JsonValue::memberCount() const { return isObject() ? node_->MemberCount() : 0; }

std::pair<QString, JsonValue> JsonValue::member(size_t index) const
{
    if (index >= memberCount())
        return {QString(), JsonValue(context_, nullptr, childPath(path_, std::string_view()))};
    const auto& m = *(node_->MemberBegin() + index);
    const std::string_view key(m.name.GetString(), m.name.GetStringLength());
    return {QString::fromUtf8(key.data(), qsizetype(key.size())), JsonValue(context_, &m.value, childPath(path_, key))};
}

// ---------------------------------------------------------------------------------------

struct JsonReadSession::Impl {
    QByteArray buffer; // parsed in place: the document's strings point into it
    rapidjson::Document document;
    JsonReadContext context;
};

JsonReadSession::JsonReadSession(QByteArray bytes, const QString& documentName)
    : d_(std::make_unique<Impl>())
{
    d_->context.documentName = documentName;
    if (bytes.isDetached()) {
        // Handed over by its only owner: parsed in place (the recovery file is hundreds of megabytes).
        d_->buffer = std::move(bytes);
    } else {
        d_->buffer = LargeBuffer::uninitialized(bytes.size()); // a private, NUL-terminated copy
        std::memcpy(d_->buffer.data(), bytes.constData(), size_t(bytes.size()));
    }
    // Iterative parsing: a deeply nested file cannot exhaust the stack.
    constexpr unsigned flags = rapidjson::kParseInsituFlag | rapidjson::kParseFullPrecisionFlag | rapidjson::kParseIterativeFlag;
    d_->document.ParseInsitu<flags>(d_->buffer.data());
    if (d_->document.HasParseError()) {
        d_->context.failed = true;
        d_->context.description = QStringLiteral("The %1 is not valid JSON: %2 (at byte %3).")
                                      .arg(documentName, QString::fromUtf8(rapidjson::GetParseError_En(d_->document.GetParseError())))
                                      .arg(d_->document.GetErrorOffset());
    }
}

JsonReadSession::~JsonReadSession() = default;

JsonValue JsonReadSession::root() const
{
    return JsonValue(&d_->context, &d_->document, std::make_shared<const JsonPath>());
}

bool JsonReadSession::failed() const { return d_->context.failed; }

Failure JsonReadSession::failure() const { return Failure{d_->context.description}; }
