/*
 * Supplies the texts of the image models and carries a fill request to JSON and back. encode and
 * decode handle a whole document and leave the members to write and read, which can also place a
 * request inside a larger document. The model travels as its raw string, so that string must stay
 * stable for stored requests to be readable.
 */
#include "models/GenerativeFillRequest.h"

#include <array>

namespace {

struct ModelInfo {
    const char* rawValue;
    const char* displayName;
    const char* description;
};

// Indexed by the declaration order of GenerativeFillImageModel.
constexpr std::array<ModelInfo, 4> modelInfos{{
    {"gpt-image-2", "GPT Image 2", "Highest fidelity"},
    {"gpt-image-1.5", "GPT Image 1.5", "Balanced quality"},
    {"gpt-image-1", "GPT Image 1", "Classic GPT Image"},
    {"gpt-image-1-mini", "GPT Image 1 Mini", "Faster, lower cost"},
}};

// Unchecked index: the model must be a declared case, and the table must follow the declaration
// order.
const ModelInfo& info(GenerativeFillImageModel model) { return modelInfos[size_t(model)]; }

}

QString rawValue(GenerativeFillImageModel model) { return QString::fromLatin1(info(model).rawValue); }
QString displayName(GenerativeFillImageModel model) { return QString::fromUtf8(info(model).displayName); }
QString modelDescription(GenerativeFillImageModel model) { return QString::fromUtf8(info(model).description); }
QString menuTitle(GenerativeFillImageModel model)
{
    return displayName(model) + QStringLiteral(" - ") + modelDescription(model);
}

template <>
const std::vector<GenerativeFillImageModel>& enumAllCases<GenerativeFillImageModel>()
{
    // Listed by hand, not derived from modelInfos. A model missing here still has a rawValue, but
    // enumFromRawValue no longer recognises it.
    static const std::vector<GenerativeFillImageModel> cases{
        GenerativeFillImageModel::gptImage2,
        GenerativeFillImageModel::gptImage15,
        GenerativeFillImageModel::gptImage1,
        GenerativeFillImageModel::gptImage1Mini,
    };
    return cases;
}

template <>
std::optional<GenerativeFillImageModel> enumFromRawValue<GenerativeFillImageModel>(const QString& raw)
{
    return enumMatchingRawValue(enumAllCases<GenerativeFillImageModel>(), raw);
}

size_t qHash(const GenerativeFillRequest& request, size_t seed) noexcept
{
    // Covers the same three members as the defaulted comparison, so equal requests get equal
    // hashes.
    return qHashMulti(seed, request.prompt, int(request.model), request.providesCanvasContext);
}

void GenerativeFillRequestJson::write(JsonWriter& writer, const GenerativeFillRequest& request)
{
    writer.beginObject();
    writer.key("model").enumValue(request.model);
    writer.key("prompt").string(request.prompt);
    writer.key("providesCanvasContext").boolean(request.providesCanvasContext);
    writer.endObject();
}

GenerativeFillRequest GenerativeFillRequestJson::read(const JsonValue& value)
{
    // Each default of the struct is overwritten below, so none of them serves as a fallback for an
    // absent member.
    GenerativeFillRequest request;
    request.prompt = value["prompt"].toString();
    request.model = value["model"].toEnum<GenerativeFillImageModel>();
    request.providesCanvasContext = value["providesCanvasContext"].toBool();
    return request;
}

Result<QByteArray> GenerativeFillRequestJson::encode(const GenerativeFillRequest& request)
{
    // A UTF-16 unit takes at most three bytes in UTF-8, hence the factor; 256 is added for the
    // rest. A prompt of 100 units gives 556.
    JsonWriter w(QStringLiteral("generativeFillRequest"), 256 + request.prompt.size() * 3);
    write(w, request);
    return w.finish();
}

Result<GenerativeFillRequest> GenerativeFillRequestJson::decode(const QByteArray& bytes)
{
    return readJson(bytes, QStringLiteral("generativeFillRequest"), [](const JsonValue& root) { return read(root); });
}
