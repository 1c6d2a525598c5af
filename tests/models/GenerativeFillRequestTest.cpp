/*
 * Checks the generative fill request and its image model enum: menu order, service identifiers,
 * defaults, JSON coding and equality. The first test walks a table beside the enumerated cases, so
 * position matters as well as content. The JSON tests send a request through encode and decode,
 * then feed decode objects that each break one rule. Every test builds its own values, so they
 * share no state and can run in any order.
 */
#include "models/GenerativeFillRequest.h"

#include <QSet>

#include <gtest/gtest.h>

TEST(GenerativeFillImageModelTest, CasesInMenuOrderWithTheServiceIdentifiersAndRowTexts)
{
    struct Row {
        GenerativeFillImageModel model;
        const char* raw;
        const char* menuRow;
    };
    const std::vector<Row> rows{
        {GenerativeFillImageModel::gptImage2, "gpt-image-2", "GPT Image 2 - Highest fidelity"},
        {GenerativeFillImageModel::gptImage15, "gpt-image-1.5", "GPT Image 1.5 - Balanced quality"},
        {GenerativeFillImageModel::gptImage1, "gpt-image-1", "GPT Image 1 - Classic GPT Image"},
        {GenerativeFillImageModel::gptImage1Mini, "gpt-image-1-mini", "GPT Image 1 Mini - Faster, lower cost"},
    };
    const auto& cases = enumAllCases<GenerativeFillImageModel>();
    // Stops here on a mismatch, because the loop indexes cases with positions taken from rows. A
    // model added without a row fails on this line.
    ASSERT_EQ(cases.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(cases[i], rows[i].model);
        EXPECT_EQ(rawValue(rows[i].model), QLatin1String(rows[i].raw));
        EXPECT_EQ(menuTitle(rows[i].model), QString::fromUtf8(rows[i].menuRow));
        EXPECT_EQ(enumFromRawValue<GenerativeFillImageModel>(QLatin1String(rows[i].raw)), rows[i].model);
    }
    // Identifiers match by exact case, so the upper-case form of a valid one gives no model.
    EXPECT_FALSE(enumFromRawValue<GenerativeFillImageModel>(QStringLiteral("GPT-IMAGE-2")));
}

TEST(GenerativeFillRequestTest, NewRequestAsksForTheFirstModelWithCanvasContext)
{
    const GenerativeFillRequest request;
    EXPECT_TRUE(request.prompt.isEmpty());
    EXPECT_EQ(request.model, GenerativeFillImageModel::gptImage2);
    EXPECT_TRUE(request.providesCanvasContext);
}

TEST(GenerativeFillRequestTest, JsonRoundTripKeepsEveryField)
{
    // The prompt holds quotes, a line break and non-ASCII characters, so it survives only if
    // escaping and UTF-8 both work in each direction. The model and flag differ from a new
    // request's values, so a field that decode left at its default would show up.
    const GenerativeFillRequest request{QStringLiteral("A red \"balloon\"\nover the lake ☁️"), GenerativeFillImageModel::gptImage1Mini,
                                        false};
    const Result<QByteArray> json = GenerativeFillRequestJson::encode(request);
    ASSERT_TRUE(json) << json.error().toStdString();
    // The space after the colon is part of the expected text; compact JSON would fail this search.
    EXPECT_TRUE(json->contains("\"model\": \"gpt-image-1-mini\""));
    EXPECT_TRUE(json->contains("\"providesCanvasContext\": false"));
    const Result<GenerativeFillRequest> back = GenerativeFillRequestJson::decode(*json);
    ASSERT_TRUE(back) << back.error().toStdString();
    EXPECT_EQ(*back, request);
    EXPECT_EQ(qHash(*back), qHash(request));
}

TEST(GenerativeFillRequestTest, DecodingRefusesMissingKeysWrongTypesAndUnknownModels)
{
    const char* bad[] = {
        R"({"model": "gpt-image-1", "providesCanvasContext": true})",
        R"({"prompt": "x", "providesCanvasContext": true})",
        R"({"prompt": "x", "model": "gpt-image-1"})",
        R"({"prompt": "x", "model": "dall-e-2", "providesCanvasContext": true})",
        R"({"prompt": "x", "model": "gpt-image-1", "providesCanvasContext": "yes"})",
        R"({"prompt": null, "model": "gpt-image-1", "providesCanvasContext": true})",
    };
    // Each object is one step away from a valid one: a missing key, an unlisted model, text in
    // place of a boolean, or null in place of text. None is filled in with a default.
    for (const char* json : bad)
        EXPECT_FALSE(GenerativeFillRequestJson::decode(QByteArray(json))) << json;
    // An unknown extra key is ignored rather than refused.
    EXPECT_TRUE(GenerativeFillRequestJson::decode(
        QByteArray(R"({"prompt": "x", "model": "gpt-image-1", "providesCanvasContext": true, "extra": 1})")));
}

TEST(GenerativeFillRequestTest, EqualityAndHashCoverAllThreeFields)
{
    const GenerativeFillRequest base{QStringLiteral("sky"), GenerativeFillImageModel::gptImage15, true};
    GenerativeFillRequest otherPrompt = base;
    otherPrompt.prompt = QStringLiteral("sea");
    GenerativeFillRequest otherModel = base;
    otherModel.model = GenerativeFillImageModel::gptImage1;
    GenerativeFillRequest otherFlag = base;
    otherFlag.providesCanvasContext = false;
    // Five values go in and four remain: the second base is dropped because it hashes and compares
    // equal to the first, while each variant differs from base in one field.
    const QSet<GenerativeFillRequest> set{base, otherPrompt, otherModel, otherFlag, base};
    EXPECT_EQ(set.size(), 4);
    EXPECT_NE(base, otherPrompt);
    EXPECT_NE(base, otherModel);
    EXPECT_NE(base, otherFlag);
}
