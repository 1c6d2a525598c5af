#include "models/codecs/JsonReader.h"

#include <gtest/gtest.h>

namespace {

// Parsing in place rewrites escaped strings inside the buffer: only a buffer handed over by
// its only owner may be used that way; the caller's bytes must never change.
TEST(JsonReaderInPlace, SharedBytesAreLeftAloneAndHandedOverBytesReadTheSame)
{
    const QByteArray original = R"({"text": "line\none \"quoted\" \u00e9"})";
    const QString expected = QStringLiteral("line\none \"quoted\" é");
    auto readText = [](const JsonValue& root) { return root["text"].toString(); };

    QByteArray kept = original;
    kept.detach(); // the caller's own buffer, not shared with `original`
    const auto fromShared = readJson(kept, QStringLiteral("test"), readText);
    ASSERT_TRUE(fromShared.ok());
    EXPECT_EQ(*fromShared, expected);
    EXPECT_EQ(kept, original);

    QByteArray handedOver(original.constData(), original.size());
    const auto fromMoved = readJson(std::move(handedOver), QStringLiteral("test"), readText);
    ASSERT_TRUE(fromMoved.ok());
    EXPECT_EQ(*fromMoved, expected);

    const QByteArray raw = QByteArray::fromRawData(original.constData(), original.size());
    const auto fromRaw = readJson(raw, QStringLiteral("test"), readText);
    ASSERT_TRUE(fromRaw.ok());
    EXPECT_EQ(*fromRaw, expected);
    EXPECT_EQ(original, QByteArray(R"({"text": "line\none \"quoted\" \u00e9"})"));
}

}
