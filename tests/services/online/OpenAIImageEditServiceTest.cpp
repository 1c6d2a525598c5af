/*
 * Runs the image edit service against an HTTP server inside the test process and checks both the
 * request it sends and the result or error text it makes of the answer. A test queues an answer on
 * the fixture's server, calls edit(), which waits for the future, and then looks at the result or
 * at the requests the server recorded. The answer has to be queued before the call. Plain http to
 * the local server is refused by default, so the fixture lifts that rule around each test. The
 * endpoint test at the end works without a server and calls the service's helpers directly.
 */
#include "services/online/OpenAIImageEditService.h"

#include "common/LocalHttpServer.h"
#include "models/codecs/Base64.h"
#include "models/png/PngCodec.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// fill() replaces the pixels instead of blending over them, so a transparent colour gives an image
// that is transparent throughout.
QByteArray pngOf(QColor color, int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return PngCodec::encode(image)->bytes();
}

// One part of a multipart body, read back independently of the code that wrote it.
struct FormPart {
    // The header lines still joined by "\r\n", without the blank line that ends them.
    QByteArray headers;
    QByteArray content;
};

// Splits a body on "--boundary\r\n" delimiters; nothing when the framing is wrong.
std::optional<std::vector<FormPart>> parseForm(const QByteArray& body, const QByteArray& boundary)
{
    // With boundary "B" the body "--B\r\nH\r\n\r\nC\r\n--B--\r\n" has 20 bytes. Taking off the
    // delimiter (5) and the closing line (9) leaves the 6 bytes "H\r\n\r\nC": one part with
    // headers "H" and content "C".
    const QByteArray delimiter = "--" + boundary + "\r\n";
    // The leading "\r\n" belongs to the framing, so it is not counted as content of the last part.
    const QByteArray closing = "\r\n--" + boundary + "--\r\n";
    if (!body.startsWith(delimiter) || !body.endsWith(closing))
        return std::nullopt;
    const QByteArray inner = body.mid(delimiter.size(), body.size() - delimiter.size() - closing.size());
    std::vector<FormPart> parts;
    qsizetype from = 0;
    while (true) {
        // A delimiter between parts counts only after a line feed pair, which is likewise framing
        // and not content.
        const qsizetype next = inner.indexOf("\r\n" + delimiter, from);
        const QByteArray part = inner.mid(from, next < 0 ? -1 : next - from);
        // Only the first blank line splits the part, so binary content may hold the same four
        // bytes again.
        const qsizetype split = part.indexOf("\r\n\r\n");
        if (split < 0)
            return std::nullopt;
        parts.push_back({part.left(split), part.mid(split + 4)});
        if (next < 0)
            break;
        // The 2 steps over the "\r\n" in front of the delimiter.
        from = next + 2 + delimiter.size();
    }
    return parts;
}

// Spelled out in full, so that a change of the service's wording fails the prompt comparison.
const QString fixedInstruction = QStringLiteral(
    "Use the unmasked parts of the image as visual context. Only change the transparent masked area. Continue visible "
    "objects naturally into the masked area, preserving the existing scale, lighting, perspective, texture, and background.");

// Each test gets a fixture object of its own, so the server starts with no requests and the
// request counts in the tests are exact.
class OpenAIImageEditServiceTest : public ::testing::Test {
protected:
    void SetUp() override { OnlineNetwork::allowInsecureLoopbackForTesting(true); }
    // The switch is static and outlives the fixture object. Without this reset the permission
    // would carry over into later tests of the same process.
    void TearDown() override { OnlineNetwork::allowInsecureLoopbackForTesting(false); }

    // Points the service at the fixture's server and leaves the reply size limit at its default.
    OpenAIImageEditService::Configuration local(int timeoutMilliseconds = 10'000) const
    {
        OpenAIImageEditService::Configuration configuration;
        configuration.baseURL = server.baseUrl();
        configuration.timeoutMilliseconds = timeoutMilliseconds;
        return configuration;
    }

    // Makes the asynchronous call look synchronous. When the wait gives up, the caller gets a
    // Failure whose text equals none of the expected errors, so a comparison shows what happened
    // and no empty optional is read.
    Result<QByteArray> edit(const QString& key = QStringLiteral("sk-test-123"),
                            const GenerativeFillRequest& request = {QStringLiteral("a kite"),
                                                                    GenerativeFillImageModel::gptImage1, false},
                            std::optional<OpenAIImageEditService::Configuration> configuration = std::nullopt)
    {
        std::optional<Result<QByteArray>> result = waitForFuture(OpenAIImageEditService::editImage(
            key, request, image, mask, configuration.value_or(local())));
        if (!result)
            return Failure{QStringLiteral("<no result in time>")};
        return *result;
    }

    // The Base64 alphabet has neither quotes nor backslashes, so the text can go into the JSON
    // without escaping.
    static QByteArray answerWithImage(const QByteArray& bytes)
    {
        return R"({"created": 1, "data": [{"b64_json": ")" + Base64::encode(bytes) + R"("}]})";
    }

    LocalHttpServer server;
    // Image and mask have the same size but different pixels, so parts sent in the wrong order
    // would show.
    const QByteArray image = pngOf(Qt::white, 8, 6);
    const QByteArray mask = pngOf(QColor(0, 0, 0, 0), 8, 6);
};

// Each case makes one call and takes the recorded request apart, once with the typed prompt alone
// and once with the fixed instruction added.
TEST_F(OpenAIImageEditServiceTest, SendsTheFormWithBearerKeyBoundaryPartOrderAndBothPngs)
{
    struct Case {
        bool canvasContext;
        QString expectedPrompt;
    };
    // White space at both ends has to go, while the line feed between the two lines has to stay.
    const QString typed = QStringLiteral("  \n Add a red balloon\nwith a string\t\n");
    const QString trimmed = QStringLiteral("Add a red balloon\nwith a string");
    const std::vector<Case> cases{
        {false, trimmed},
        {true, trimmed + QStringLiteral("\n\n") + fixedInstruction},
    };
    // The instruction and its two line feeds add 233 characters.
    ASSERT_EQ(cases[1].expectedPrompt.size() - trimmed.size(), 233);

    // These bytes are not a PNG: the service hands on what it decoded without looking at the
    // picture format.
    const QByteArray result = "edited-picture-bytes";
    for (const Case& c : cases) {
        server.enqueueJson(200, answerWithImage(result));
        const Result<QByteArray> answer
            = edit(QStringLiteral("sk-test-123"), {typed, GenerativeFillImageModel::gptImage15, c.canvasContext});
        ASSERT_TRUE(answer) << answer.error().toStdString();
        EXPECT_EQ(*answer, result);

        // The last request is the one just made. In the second pass the first entry still belongs
        // to the case before.
        const LocalHttpServer::Request& sent = server.requests().back();
        EXPECT_EQ(sent.method, "POST");
        EXPECT_EQ(sent.target, "/v1/images/edits");
        EXPECT_EQ(sent.header("Authorization"), QByteArray("Bearer sk-test-123"));
        const QByteArray contentType = sent.header("Content-Type").value_or(QByteArray());
        // The prefix of 11 characters and the UUID of 36 make 47, within the 70 that multipart
        // allows for a boundary.
        const QRegularExpression form(QStringLiteral(
            "^multipart/form-data; boundary=(Sablecrest-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12})$"));
        const QRegularExpressionMatch match = form.match(QString::fromLatin1(contentType));
        ASSERT_TRUE(match.hasMatch()) << contentType.constData();
        const QByteArray boundary = match.captured(1).toLatin1();

        const std::optional<std::vector<FormPart>> parts = parseForm(sent.body, boundary);
        ASSERT_TRUE(parts) << sent.body.left(400).constData();
        ASSERT_EQ(parts->size(), 4u);
        // Text fields first, in either order, with no Content-Type line.
        std::map<QByteArray, QByteArray> fields;
        for (int i = 0; i < 2; ++i) {
            // The anchors make this the part's only header line, so an added Content-Type line
            // would not match.
            const QRegularExpressionMatch name = QRegularExpression(QStringLiteral("^Content-Disposition: form-data; name=\"(\\w+)\"$"))
                                                     .match(QString::fromUtf8((*parts)[i].headers));
            ASSERT_TRUE(name.hasMatch()) << (*parts)[i].headers.constData();
            fields[name.captured(1).toUtf8()] = (*parts)[i].content;
        }
        // Two parts with the same name would share one entry of the map and give a size of 1.
        EXPECT_EQ(fields.size(), 2u);
        EXPECT_EQ(fields["model"], "gpt-image-1.5");
        EXPECT_EQ(QString::fromUtf8(fields["prompt"]), c.expectedPrompt);
        EXPECT_EQ((*parts)[2].headers,
                  "Content-Disposition: form-data; name=\"image\"; filename=\"selection.png\"\r\nContent-Type: image/png");
        // A PNG signature itself holds "\r\n", so any line ending or text conversion on the way
        // would show here.
        EXPECT_EQ((*parts)[2].content, image);
        EXPECT_EQ((*parts)[3].headers,
                  "Content-Disposition: form-data; name=\"mask\"; filename=\"mask.png\"\r\nContent-Type: image/png");
        EXPECT_EQ((*parts)[3].content, mask);
    }
    // One request for each call: nothing was sent twice.
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_NE(server.requests()[0].header("Content-Type"), server.requests()[1].header("Content-Type"))
        << "every request gets a boundary of its own";
}

// With an error status the text in error.message is the answer if it is a string, and otherwise a
// sentence with the status number. With status 200 the picture has to be strict Base64 in the
// first element of data.
TEST_F(OpenAIImageEditServiceTest, AnswersMapToTheServiceMessageOrTheClientsOwnErrors)
{
    struct Case {
        const char* what;
        int status;
        QByteArray body;
        QString expected;
    };
    // The second element's "QUJD" would decode to "ABC" but is not used in place of the first.
    // "QUI" would be "AB" if it were written "QUI=".
    const std::vector<Case> cases{
        {"401 with a JSON message", 401, R"({"error": {"message": "Incorrect API key provided.", "type": "invalid_request_error"}})",
         QStringLiteral("Incorrect API key provided.")},
        {"502 web page", 502, "<html><body><h1>502 Bad Gateway</h1></body></html>", QStringLiteral("OpenAI returned HTTP 502.")},
        {"error without message", 400, R"({"error": {"code": "x"}})", QStringLiteral("OpenAI returned HTTP 400.")},
        {"message of the wrong type", 429, R"({"error": {"message": 5}})", QStringLiteral("OpenAI returned HTTP 429.")},
        {"empty data", 200, R"({"data": []})", QStringLiteral("OpenAI did not return image data.")},
        {"first element without b64_json", 200, R"({"data": [{"url": "https://x"}, {"b64_json": "QUJD"}]})",
         QStringLiteral("OpenAI did not return image data.")},
        {"Base64 with a line break", 200, R"({"data": [{"b64_json": "QUJD\nREVG"}]})",
         QStringLiteral("OpenAI did not return image data.")},
        {"Base64 with foreign characters", 200, R"({"data": [{"b64_json": "QUJD*EVG"}]})",
         QStringLiteral("OpenAI did not return image data.")},
        {"Base64 without its padding", 200, R"({"data": [{"b64_json": "QUI"}]})",
         QStringLiteral("OpenAI did not return image data.")},
    };
    for (const Case& c : cases) {
        server.enqueueJson(c.status, c.body);
        const Result<QByteArray> answer = edit();
        ASSERT_FALSE(answer) << c.what;
        EXPECT_EQ(answer.error(), c.expected) << c.what;
    }
    // A challenge header must not turn the answer into a transport failure.
    server.enqueue({.status = 401,
                    .body = R"({"error": {"message": "Missing bearer authentication."}})",
                    .headers = {{"Content-Type", "application/json"}, {"WWW-Authenticate", "Bearer realm=\"OpenAI API\""}}});
    const Result<QByteArray> challenged = edit();
    ASSERT_FALSE(challenged);
    EXPECT_EQ(challenged.error(), QStringLiteral("Missing bearer authentication."));
}

// Covers a body that is no JSON, an object without data and an array at the top level. An empty
// data list is different: it decodes, and gets the fixed message instead.
TEST_F(OpenAIImageEditServiceTest, SuccessStatusWithoutTheExpectedJsonFailsWithTheDecodersDescription)
{
    for (const QByteArray& body : {QByteArray("<html>ok</html>"), QByteArray(R"({"images": []})"), QByteArray("[]")}) {
        server.enqueueJson(200, body);
        const Result<QByteArray> answer = edit();
        ASSERT_FALSE(answer) << body.constData();
        EXPECT_TRUE(answer.error().contains(QLatin1String("OpenAI reply"))) << answer.error().toStdString();
        EXPECT_NE(answer.error(), QStringLiteral("OpenAI did not return image data."));
    }
}

// The server's message quotes the key back. Its beginning must survive, which shows that the
// message was passed on with the key taken out and not replaced as a whole.
TEST_F(OpenAIImageEditServiceTest, TheKeyNeverAppearsInAnErrorText)
{
    const QString key = QStringLiteral("sk-secret-0123456789");
    server.enqueueJson(401, R"({"error": {"message": "Key sk-secret-0123456789 was revoked."}})");
    const Result<QByteArray> answer = edit(key);
    ASSERT_FALSE(answer);
    EXPECT_FALSE(answer.error().contains(key)) << answer.error().toStdString();
    EXPECT_TRUE(answer.error().startsWith(QLatin1String("Key "))) << answer.error().toStdString();
}

TEST_F(OpenAIImageEditServiceTest, RedirectIsAnErrorAndIsNeverFollowed)
{
    // The target is the same server, so a followed redirect would be recorded there and raise the
    // request count.
    const QByteArray elsewhere = server.baseUrl().toString().toUtf8() + "/elsewhere";
    server.enqueue({.status = 302, .headers = {{"Location", elsewhere}}});
    // Following the redirect would fetch this answer and succeed, which the assertion below would
    // catch.
    server.enqueueJson(200, answerWithImage("must not be fetched"));
    const Result<QByteArray> answer = edit();
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), QStringLiteral("OpenAI returned HTTP 302."));
    runEventsFor(200); // the redirect is not followed later either
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(OpenAIImageEditServiceTest, ServerThatNeverAnswersTimesOut)
{
    server.enqueue({.neverAnswer = true});
    // The limit of 300 ms replaces the fixture's 10 seconds and keeps the test short.
    const Result<QByteArray> answer = edit(QStringLiteral("sk-test"), {QStringLiteral("x"), GenerativeFillImageModel::gptImage1, true},
                                           local(300));
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), QStringLiteral("The request timed out."));
}

// The limit applies to the reply as sent, Base64 and JSON included, not to the decoded picture.
TEST_F(OpenAIImageEditServiceTest, OversizedAnswerIsRefused)
{
    OpenAIImageEditService::Configuration configuration = local();
    configuration.maxReplyBytes = 4096;
    // Announced by its length, and streamed without one.
    for (const bool announced : {true, false}) {
        // 8192 bytes become 10924 Base64 characters, well over 4096. Without a Content-Length the
        // size shows only as the data arrives.
        server.enqueue({.body = answerWithImage(QByteArray(8192, 'x')), .omitContentLength = !announced});
        const Result<QByteArray> answer
            = edit(QStringLiteral("sk-test"), {QStringLiteral("x"), GenerativeFillImageModel::gptImage1, true}, configuration);
        ASSERT_FALSE(answer) << announced;
        EXPECT_EQ(answer.error(), OnlineNetwork::replyTooLargeDescription()) << announced;
    }
    // 1024 bytes become 1368 characters and fit, so a missing length alone is no reason to refuse.
    server.enqueue({.body = answerWithImage(QByteArray(1024, 'x')), .omitContentLength = true});
    const Result<QByteArray> small
        = edit(QStringLiteral("sk-test"), {QStringLiteral("x"), GenerativeFillImageModel::gptImage1, true}, configuration);
    ASSERT_TRUE(small) << small.error().toStdString();
    EXPECT_EQ(small->size(), 1024);
}

TEST_F(OpenAIImageEditServiceTest, NothingIsSentToAPlainHttpAddressOrWithAKeyThatCouldForgeHeaders)
{
    // The "\r\n" would end the Authorization line and start a header of the key's own making.
    const Result<QByteArray> forged = edit(QStringLiteral("sk-test\r\nX-Forged: 1"));
    ASSERT_FALSE(forged);
    EXPECT_FALSE(forged.error().contains(QLatin1String("sk-test")));

    OnlineNetwork::allowInsecureLoopbackForTesting(false);
    const Result<QByteArray> insecure = edit();
    ASSERT_FALSE(insecure);
    EXPECT_EQ(insecure.error(), QStringLiteral("The OpenAI image edit URL is invalid."));

    // Switched on again so that the next refusal comes from the host name and not from the switch.
    OnlineNetwork::allowInsecureLoopbackForTesting(true);
    OpenAIImageEditService::Configuration elsewhere = local();
    // Same server and port, but named "localhost": the exception does not cover that name.
    elsewhere.baseURL = QUrl(QStringLiteral("http://localhost:%1").arg(server.port()));
    const Result<QByteArray> notLoopbackAddress = edit(QStringLiteral("sk-test"), {}, elsewhere);
    ASSERT_FALSE(notLoopbackAddress);
    EXPECT_EQ(notLoopbackAddress.error(), QStringLiteral("The OpenAI image edit URL is invalid."));

    runEventsFor(100); // no request comes later either
    EXPECT_TRUE(server.requests().isEmpty());
}

// The call must hand back a pending future and not block its thread until the reply is there.
TEST_F(OpenAIImageEditServiceTest, CallReturnsBeforeTheServiceAnswers)
{
    server.enqueueJson(200, answerWithImage("late"));
    QFuture<Result<QByteArray>> future = OpenAIImageEditService::editImage(
        QStringLiteral("sk-test"), {QStringLiteral("x"), GenerativeFillImageModel::gptImage1, false}, image, mask, local());
    // The server runs on this thread, so nothing can have answered yet.
    EXPECT_FALSE(future.isFinished());
    const std::optional<Result<QByteArray>> answer = waitForFuture(future);
    // The first test is for a result in time, the second for success.
    ASSERT_TRUE(answer && *answer);
    EXPECT_EQ(answer->value(), "late");
}

// A trailing slash in the configured address must not be doubled, and an address that is not https
// or not a URL gives no endpoint.
TEST(OpenAIImageEditEndpointTest, PathIsAppendedToTheConfiguredAddress)
{
    EXPECT_EQ(OpenAIImageEditService::endpointURL(QUrl(QStringLiteral("https://api.openai.com"))),
              QUrl(QStringLiteral("https://api.openai.com/v1/images/edits")));
    EXPECT_EQ(OpenAIImageEditService::endpointURL(QUrl(QStringLiteral("https://proxy.example/openai/"))),
              QUrl(QStringLiteral("https://proxy.example/openai/v1/images/edits")));
    EXPECT_FALSE(OpenAIImageEditService::endpointURL(QUrl(QStringLiteral("http://api.openai.com"))));
    EXPECT_FALSE(OpenAIImageEditService::endpointURL(QUrl(QStringLiteral("not a url"))));
    EXPECT_EQ(OpenAIImageEditService::configuration().baseURL, QUrl(QStringLiteral("https://api.openai.com")));
    // An answer without an HTTP status.
    const Result<QByteArray> statusless = OpenAIImageEditService::imageData(OnlineReply{std::nullopt, "{}"}, QString());
    ASSERT_FALSE(statusless);
    EXPECT_EQ(statusless.error(), QStringLiteral("OpenAI returned an invalid response."));
    // Three minutes.
    EXPECT_EQ(OpenAIImageEditService::configuration().timeoutMilliseconds, 180'000);
}

}
