#pragma once

#include "models/EnumSupport.h"
#include "models/codecs/JsonReader.h"
#include "models/codecs/JsonWriter.h"
#include "models/Result.h"

#include <QByteArray>
#include <QHashFunctions>
#include <QString>

// One generative fill as the user asked for it: what the dialog returns, what "Repeat Last
// Action" sends again and what the image-edit client turns into a web request.

// The image models offered for generative fill; the stored string is the service's model id.
enum class GenerativeFillImageModel {
    gptImage2,
    gptImage15,
    gptImage1,
    gptImage1Mini,
};

QString rawValue(GenerativeFillImageModel model);
QString displayName(GenerativeFillImageModel model); // "GPT Image 2"
QString modelDescription(GenerativeFillImageModel model); // "Highest fidelity"
// One row of the model menu: "GPT Image 2 - Highest fidelity".
QString menuTitle(GenerativeFillImageModel model);
template <> std::optional<GenerativeFillImageModel> enumFromRawValue<GenerativeFillImageModel>(const QString& raw);
template <> const std::vector<GenerativeFillImageModel>& enumAllCases<GenerativeFillImageModel>();

struct GenerativeFillRequest {
    QString prompt; // trimmed by the dialog; line breaks inside stay
    GenerativeFillImageModel model = GenerativeFillImageModel::gptImage2;
    bool providesCanvasContext = true; // send the whole flattened canvas with a mask of the selection

    friend bool operator==(const GenerativeFillRequest&, const GenerativeFillRequest&) = default;
};

size_t qHash(const GenerativeFillRequest& request, size_t seed = 0) noexcept;

// JSON: "model" (the raw value), "prompt", "providesCanvasContext"; all three required.
namespace GenerativeFillRequestJson {
Result<QByteArray> encode(const GenerativeFillRequest& request);
Result<GenerativeFillRequest> decode(const QByteArray& bytes);
void write(JsonWriter& writer, const GenerativeFillRequest& request);
GenerativeFillRequest read(const JsonValue& value);
}
