/*
 * Tests the text JsonWriter produces and the documents it refuses. Calls are chained without
 * checks in between: a mistake made on the way shows only in the Result of finish(), which is why
 * each case ends there. The default style is indented and wants keys in ascending byte order,
 * while the message style is compact, keeps the order written and refuses only repeated keys.
 * Doubles also go through JsonCodec's color functions, to show that the written text reads back as
 * the same value.
 */
#include "models/codecs/JsonCodec.h"
#include "models/codecs/JsonWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

// A one-member document holding the number, as written.
QByteArray numberText(double value)
{
    // Writes [value], then cuts off the brackets and trims the line breaks and indentation around
    // the number. A failed finish() is recorded as a test failure and gives an empty text.
    JsonWriter w(QStringLiteral("test"));
    w.beginArray().number(value).endArray();
    const auto bytes = w.finish();
    EXPECT_TRUE(bytes.ok()) << bytes.error().toStdString();
    QByteArray text = bytes.ok() ? bytes.value() : QByteArray();
    return text.mid(1, text.size() - 2).trimmed();
}

}

TEST(JsonWriter, NumbersHaveOneWrittenForm)
{
    struct Case {
        double value;
        const char* text;
    };
    // Whole values carry no ".0", and negative zero loses its sign, so equal values give equal
    // text. 1/3 needs 16 digits to read back exactly, and 9007199254740991 is 2^53 - 1, still
    // written out digit by digit.
    const Case cases[] = {
        {4000, "4000"},
        {-0.0, "0"},
        {0.0, "0"},
        {-17, "-17"},
        {0.1, "0.1"},
        {0.5, "0.5"},
        {1.0 / 3.0, "0.3333333333333333"},
        {9007199254740991.0, "9007199254740991"},
        {1e300, "1e+300"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(numberText(c.value), QByteArray(c.text)) << c.text;
}

TEST(JsonWriter, DoublesReadBackExactly)
{
    // The seed is fixed, so that a failing value can be met again.
    std::mt19937_64 rng(42);
    std::vector<double> values = {std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::min(),
                                  std::numeric_limits<double>::max(), std::nextafter(1.0, 2.0),
                                  9007199254740993.0, 123456789.123456789};
    for (int i = 0; i < 2000; ++i) {
        double v;
        const std::uint64_t bits = rng();
        // Random bit patterns reach exponents of every size. Those that form an infinity or a NaN
        // are left out, as the writer refuses them.
        std::memcpy(&v, &bits, sizeof v);
        if (std::isfinite(v))
            values.push_back(v);
        // Adds values of everyday size, which random bits seldom give: a quotient up to about
        // 1003, scaled by a power of two from -30 to 29.
        values.push_back(std::ldexp(double(rng() % 1000000) / 997.0, int(rng() % 60) - 30));
    }
    for (double v : values) {
        // One value gives three numbers to carry: itself, its negation, and a third of it, which
        // usually has a long run of digits.
        const ColorValue color{v, -v, v / 3, 1};
        const auto bytes = JsonCodec::encodeColor(color);
        ASSERT_TRUE(bytes.ok());
        const auto back = JsonCodec::decodeColor(*bytes);
        ASSERT_TRUE(back.ok()) << back.error().toStdString();
        EXPECT_EQ(*back, color) << numberText(v).toStdString();
    }
}

TEST(JsonWriter, RefusesNonFiniteNumbersNamingWhere)
{
    const double values[] = {std::nan(""), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()};
    for (double v : values) {
        // Only the third component is bad, so the message must name color.blue and not merely the
        // color.
        const auto result = JsonCodec::encodeColor(ColorValue{0, 0, v, 1});
        ASSERT_FALSE(result.ok());
        EXPECT_TRUE(result.error().contains(QStringLiteral("color.blue"))) << result.error().toStdString();
        EXPECT_TRUE(result.error().contains(QStringLiteral("finite"))) << result.error().toStdString();
    }
}

TEST(JsonWriter, RefusesKeysOutOfOrderOrRepeated)
{
    {
        JsonWriter w(QStringLiteral("settings"));
        w.beginObject().key("b").integer(1).key("a").integer(2).endObject();
        const auto result = w.finish();
        ASSERT_FALSE(result.ok());
        EXPECT_TRUE(result.error().contains(QStringLiteral("out of order"))) << result.error().toStdString();
    }
    {
        // A repeated key fails as well: each key must be greater than the one before it, not just
        // equal.
        JsonWriter w(QStringLiteral("settings"));
        w.beginObject().key("a").integer(1).key("a").integer(2).endObject();
        EXPECT_FALSE(w.finish().ok());
    }
    {
        // Order is by bytes, so upper-case letters come first.
        JsonWriter w(QStringLiteral("settings"));
        w.beginObject().key("Z").integer(1).key("a").integer(2).endObject();
        EXPECT_TRUE(w.finish().ok());
    }
}

TEST(JsonWriter, RefusesIncompleteOrMalformedDocuments)
{
    // Each writer below breaks one rule: an object left open, a value in an object without a key,
    // a second value at the root, a URL without a scheme, and an invalid date.
    JsonWriter unclosed(QStringLiteral("doc"));
    unclosed.beginObject();
    EXPECT_FALSE(unclosed.finish().ok());

    JsonWriter valueWithoutKey(QStringLiteral("doc"));
    valueWithoutKey.beginObject().integer(3).endObject();
    EXPECT_FALSE(valueWithoutKey.finish().ok());

    JsonWriter twoRoots(QStringLiteral("doc"));
    twoRoots.integer(1).integer(2);
    EXPECT_FALSE(twoRoots.finish().ok());

    JsonWriter relativeUrl(QStringLiteral("doc"));
    relativeUrl.url(QUrl(QStringLiteral("some/file.png")));
    EXPECT_FALSE(relativeUrl.finish().ok());

    JsonWriter invalidDate(QStringLiteral("doc"));
    invalidDate.date(QDateTime());
    EXPECT_FALSE(invalidDate.finish().ok());
}

TEST(JsonWriter, PrettyPrintsNestedContainers)
{
    JsonWriter w(QStringLiteral("doc"));
    w.beginObject();
    w.key("empty").beginArray().endArray();
    w.key("list").beginArray().integer(1).boolean(true).endArray();
    w.key("none").beginObject().endObject();
    w.key("text").string(QStringLiteral("a\"b\\c\nd\x01 é"));
    w.endObject();
    const auto bytes = w.finish();
    ASSERT_TRUE(bytes.ok());
    // Two spaces for each level, empty containers on one line, and no line break after the last
    // brace.
    EXPECT_EQ(*bytes, QByteArray("{\n"
                                 "  \"empty\": [],\n"
                                 "  \"list\": [\n"
                                 "    1,\n"
                                 "    true\n"
                                 "  ],\n"
                                 "  \"none\": {},\n"
                                 "  \"text\": \"a\\\"b\\\\c\\nd\\u0001 \xc3\xa9\"\n"
                                 "}"));
}

TEST(JsonWriter, MessagesAreCompactInTheOrderWritten)
{
    JsonWriter w(QStringLiteral("message"), 64, JsonWriter::Style::message);
    w.beginObject();
    w.key("zeta").integer(95);
    w.key("alpha").beginArray().number(0.5).string("é\n").endArray();
    w.key("empty").beginObject().endObject();
    w.endObject();
    const auto bytes = w.finish();
    ASSERT_TRUE(bytes.ok()) << bytes.error().toStdString();
    EXPECT_EQ(*bytes, QByteArray("{\"zeta\":95,\"alpha\":[0.5,\"\xc3\xa9\\n\"],\"empty\":{}}"));

    JsonWriter repeated(QStringLiteral("message"), 64, JsonWriter::Style::message);
    // The two b keys are not neighbours, so comparing each key with just the previous one would
    // miss the repeat.
    repeated.beginObject().key("b").integer(1).key("a").integer(2).key("b").integer(3).endObject();
    const auto refused = repeated.finish();
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(refused.error().contains(QStringLiteral("twice"))) << refused.error().toStdString();
}
