/*
 * Tests how numbers written as JSON text come through readJson and the codecs built on it: a value
 * too small for a double becomes zero with its sign kept, one too large fails the read, and
 * doubles written by JsonWriter return with the same bits. The small tests wrap values in a
 * document, pass it to readJson with a callback that picks them out, and examine the Result. The
 * last test splices the underflowing numbers into a document for each listed decoder, which must
 * then give the same outcome as for the plain document.
 */
#include "models/GenerativeFillRequest.h"
#include "models/SablecrestPluginJson.h"
#include "models/codecs/JsonCodec.h"
#include "models/codecs/JsonReader.h"
#include "models/codecs/JsonWriter.h"
#include "services/io/PaintAutosaveSession.h"
#include "services/online/FeedbackService.h"
#include "services/online/OpenAIImageEditService.h"
#include "services/platform/PaintAppSettings.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace {

// Valid JSON numbers whose full-precision conversion used to read past RapidJSON's table of
// powers of ten (and crash), and which the double type holds only as zero.
std::vector<QByteArray> underflowingNumbers()
{
    // Each shape falls below the smallest double, about 4.9e-324, in its own way: many digits
    // before a large negative exponent, 400 zeros and no exponent at all (1e-401), a negative
    // value, and an exponent of -300 that is in range until the zeros after the point are counted
    // in.
    return {QByteArray("1.000000000000000000001e-340"), QByteArray("0.") + QByteArray(400, '0') + QByteArray("1"),
            QByteArray("-1e-400"), QByteArray("0.0000000000000000000000000000001e-300")};
}

// Wraps the text in a one-element array and takes that element as a number. Text the parser
// refuses and an element of another type both come back as the error of the Result, so callers
// check ok() before using the value.
Result<double> readNumber(const QByteArray& text)
{
    return readJson(QByteArray("[") + text + QByteArray("]"), QStringLiteral("test"),
                    [](const JsonValue& root) { return root.element(0).toNumber(); });
}

TEST(JsonReaderNumbers, NumbersBelowTheDoubleRangeReadAsZero)
{
    for (const QByteArray& text : underflowingNumbers()) {
        // The trace keeps 40 characters, since one of the texts is over 400 digits long.
        SCOPED_TRACE(text.left(40).toStdString());
        const Result<double> number = readNumber(text);
        ASSERT_TRUE(number.ok()) << number.error().toStdString();
        EXPECT_EQ(*number, 0.0);
        // -0.0 == 0.0 is true, so the comparison above says nothing of the sign: "-1e-400" must
        // give -0.0.
        EXPECT_EQ(std::signbit(*number), text.startsWith('-'));
    }
}

TEST(JsonReaderNumbers, NumbersAboveTheDoubleRangeAreRefused)
{
    // The largest double is about 1.797e308, so 1.8e308 is just past it. 0.0001e313 is 1e309
    // although it starts with zeros, and the last text reaches 1e400 by its digits alone, without
    // an exponent.
    for (const QByteArray& text : {QByteArray("1.8e308"), QByteArray("-1e400"), QByteArray("0.0001e313"),
                                  QByteArray("1") + QByteArray(400, '0')}) {
        SCOPED_TRACE(text.left(40).toStdString());
        const Result<double> number = readNumber(text);
        ASSERT_FALSE(number.ok());
        // The refusal is reported as invalid JSON, under the name given to readJson, and not as an
        // infinity handed to the callback.
        EXPECT_TRUE(number.error().startsWith(QStringLiteral("The test is not valid JSON"))) << number.error().toStdString();
    }
}

// Saved-state fingerprints compare written bytes, so every double must come back bit for bit.
TEST(JsonReaderNumbers, WrittenDoublesReadBackExactly)
{
    // Values that a shortened or badly rounded text would change: fractions with no exact binary
    // form, the smallest subnormal and smallest normal doubles, the largest double, and 2^53 + 1,
    // which the literal itself already rounds to 9007199254740992.
    const std::vector<double> values{0.1, 1.0 / 3.0, -2.5e-7, 1e21, 123456789.123456789, 4.9406564584124654e-324,
                                     2.2250738585072014e-308, std::numeric_limits<double>::max(),
                                     9007199254740993.0, 0.30000000000000004};
    JsonWriter w(QStringLiteral("test"), 256);
    w.beginArray();
    for (double v : values)
        w.number(v);
    w.endArray();
    const Result<QByteArray> written = w.finish();
    ASSERT_TRUE(written.ok());
    const auto read = readJson(*written, QStringLiteral("test"), [](const JsonValue& root) {
        return root.toArray([](const JsonValue& v) { return v.toNumber(); });
    });
    ASSERT_TRUE(read.ok()) << read.error().toStdString();
    // Must stop the test on a mismatch, because the loop below indexes both vectors by the size of
    // one.
    ASSERT_EQ(read->size(), values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        // Compares the bytes of the two doubles and not their values, as == would also accept 0.0
        // for -0.0.
        EXPECT_EQ(std::memcmp(&(*read)[i], &values[i], sizeof(double)), 0) << "element " << i;
    }
}

TEST(JsonReaderNumbers, WholeNumbersKeepTheirTypeAndTextStaysText)
{
    // The value counts only where readsAsInt is true; the refused cases carry 0 as a filler that
    // is not compared.
    struct Case {
        const char* json;
        bool readsAsInt;
        int value;
    };
    // What matters is the value, not the spelling: 3.0 is whole and reads as 3, while 2.5 is
    // refused. 2147483647 is the largest int and 2147483648 one past it; 18446744073709551616 is
    // 2^64, past the 64-bit integers too. The quoted 7 is text and is not converted.
    for (const Case& c : {Case{"[-5]", true, -5}, Case{"[3.0]", true, 3}, Case{"[2147483647]", true, 2147483647},
                          Case{"[2147483648]", false, 0}, Case{"[18446744073709551616]", false, 0},
                          Case{"[-0]", true, 0}, Case{"[2.5]", false, 0}, Case{"[\"7\"]", false, 0}}) {
        SCOPED_TRACE(c.json);
        const auto read = readJson(QByteArray(c.json), QStringLiteral("test"), [](const JsonValue& root) { return root.element(0).toInt(); });
        EXPECT_EQ(read.ok(), c.readsAsInt);
        if (read.ok()) {
            EXPECT_EQ(*read, c.value);
        }
    }
    // Neither direction converts: text that looks like a number is no number, and a number is no
    // text.
    const auto text = readJson(QByteArray("[\"12\"]"), QStringLiteral("test"), [](const JsonValue& root) { return root.element(0).toNumber(); });
    EXPECT_FALSE(text.ok());
    const auto number = readJson(QByteArray("[12]"), QStringLiteral("test"), [](const JsonValue& root) { return root.element(0).toString(); });
    EXPECT_FALSE(number.ok());
}

// The reader used to stop at the first NUL byte and take what preceded it as the document.
TEST(JsonReaderNumbers, ContentAfterTheDocumentIsRefused)
{
    auto read = [](const QByteArray& bytes) {
        return readJson(bytes, QStringLiteral("test"), [](const JsonValue& root) { return root["a"].toInt(); });
    };
    // Whitespace after the closing brace is still part of a valid document.
    EXPECT_TRUE(read(QByteArray("{\"a\": 1} \n\t")).ok());
    // The lengths are given because a QByteArray made from a bare literal ends at the first NUL
    // and would lose the very bytes under test. The object takes 8 bytes, so 9 takes in one lone
    // NUL and 16 takes in the NUL and the seven letters after it.
    for (const QByteArray& bytes : {QByteArray("{\"a\": 1}\0garbage", 16), QByteArray("{\"a\": 1}\0", 9),
                                    QByteArray("{\"a\": 1} \0 {}", 13), QByteArray("{\"a\": 1} x")}) {
        SCOPED_TRACE(bytes.toStdString());
        const auto result = read(bytes);
        ASSERT_FALSE(result.ok());
        EXPECT_TRUE(result.error().contains(QStringLiteral("not valid JSON"))) << result.error().toStdString();
    }
    QByteArray handedOver("{\"a\": 1}\0garbage", 16);
    EXPECT_FALSE(read(std::move(handedOver)).ok());
}

// A valid document with the number shapes under a key the reader does not know.
QByteArray withExtraNumbers(const QByteArray& document)
{
    // The array is put together as text so that the numbers keep their exact spelling.
    QByteArray extra("\"zzExtra\": [");
    const std::vector<QByteArray> numbers = underflowingNumbers();
    for (size_t i = 0; i < numbers.size(); ++i)
        extra += (i ? "," : "") + numbers[i];
    // The trailing comma joins the array to the member that follows, so the document's outer
    // object must have at least one member: {"a":1} becomes {"zzExtra": [...],"a":1}.
    extra += "],";
    QByteArray changed = document;
    changed.insert(changed.indexOf('{') + 1, extra);
    return changed;
}

// The ids are new on each call, so two calls give unequal projects; a test has to keep the one it
// encoded to compare with what it reads.
PaintProject sampleProject()
{
    PaintProject p;
    p.id = QUuid::createUuid();
    p.title = QStringLiteral("Sample");
    p.canvasWidth = 64;
    p.canvasHeight = 48;
    p.resolutionDPI = 72;
    PaintLayer layer{QUuid::createUuid(), QStringLiteral("Layer"), true, false, 0.5, std::nullopt};
    p.layers = {layer};
    p.selectedLayerID = layer.id;
    p.lastModified = QDateTime::fromSecsSinceEpoch(1714571107, Qt::UTC);
    return p;
}

// Every reader of outside JSON reads these documents through the same parser: each must
// read them, never crash.
TEST(JsonReaderNumbers, EveryReaderReadsDocumentsHoldingTheNumberShapes)
{
    // One row for each decoder: document makes the plain bytes, and reads tells whether decoding
    // gave the expected outcome, which for the error replies is a failure with the right message.
    struct Reader {
        const char* name;
        std::function<QByteArray()> document;
        std::function<bool(const QByteArray&)> reads;
    };
    // Shared by the project and recovery rows, which hold it by reference: each encodes it and
    // later compares the decoded copy with it.
    const PaintProject project = sampleProject();
    const std::vector<Reader> readers{
        {"project", [&] { return *JsonCodec::encodeProject(project); },
         [&](const QByteArray& b) {
             const auto read = JsonCodec::decodeProject(b);
             return read.ok() && *read == project;
         }},
        {"recovery", [&] {
             QBuffer buffer;
             buffer.open(QIODevice::WriteOnly);
             PaintAutosaveSession session{{project}, project.id, {}, {}, project.lastModified};
             EXPECT_TRUE(PaintAutosaveSessionCodec::encode(session, buffer).ok());
             return buffer.data();
         },
         [&](const QByteArray& b) {
             const auto read = PaintAutosaveSessionCodec::decode(b);
             return read.ok() && read->projects.size() == 1 && read->projects[0] == project;
         }},
        {"manifest",
         [] {
             return QByteArray(R"({"accent":"blue","author":"A","category":"color","details":"D","effect":"bloom",)"
                               R"("id":"p","isFeatured":false,"symbolName":"s","tagline":"T","title":"X","version":"1"})");
         },
         [](const QByteArray& b) {
             const auto read = SablecrestPluginJson::decode(b);
             return read.ok() && read->title == QStringLiteral("X");
         }},
        {"settings",
         [] {
             PaintAppSettings s;
             s.brushSize = 17;
             return *PaintAppSettingsCodec::encode(s);
         },
         [](const QByteArray& b) {
             const auto read = PaintAppSettingsCodec::decode(b);
             return read && read->brushSize == 17;
         }},
        {"generative fill request",
         [] { return *GenerativeFillRequestJson::encode(GenerativeFillRequest{QStringLiteral("sky"), {}, true}); },
         [](const QByteArray& b) {
             const auto read = GenerativeFillRequestJson::decode(b);
             return read.ok() && read->prompt == QStringLiteral("sky");
         }},
        {"image edit reply", [] { return QByteArray(R"({"data":[{"b64_json":"AAEC"}]})"); },
         [](const QByteArray& b) {
             const auto read = OpenAIImageEditService::imageData(OnlineReply{200, b}, QString());
             // The length is given because the first expected byte is NUL.
             return read.ok() && *read == QByteArray("\x00\x01\x02", 3);
         }},
        {"image edit error reply", [] { return QByteArray(R"({"error":{"message":"Slow down"}})"); },
         [](const QByteArray& b) {
             // An error status makes the call fail, so this row passes only when the failure
             // carries the message found inside the reply's JSON.
             const auto read = OpenAIImageEditService::imageData(OnlineReply{429, b}, QString());
             return !read.ok() && read.error() == QStringLiteral("Slow down");
         }},
        {"feedback reply", [] { return QByteArray(R"({"error":"Too long"})"); },
         [](const QByteArray& b) {
             const Status read = FeedbackService::outcome(OnlineReply{400, b});
             return !read.ok() && read.error() == QStringLiteral("Too long");
         }},
    };
    for (const Reader& reader : readers) {
        SCOPED_TRACE(reader.name);
        const QByteArray plain = reader.document();
        // The plain document goes first, so that a failure on the next line can be put down to the
        // added numbers and not to the sample.
        ASSERT_TRUE(reader.reads(plain)) << "the plain document must read";
        EXPECT_TRUE(reader.reads(withExtraNumbers(plain)));
    }
}

}
