/*
 * Checks how feedback is measured, turned into JSON, posted and judged by the answer. The fixture
 * runs a local HTTP server and lifts the ban on plain HTTP to loopback for the length of a test;
 * its send() waits for the asynchronous result, so a test reads like synchronous code. Answers are
 * queued on the server before the call that consumes them. Cases that must be refused are also
 * checked by the absence of a request. Tests that need no server call the text, body and endpoint
 * functions directly.
 */
#include "services/online/FeedbackService.h"

#include "BuildConfig.h"
#include "common/LocalHttpServer.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// Three emoji joined by two zero-width joiners: one character to the reader, but 2 + 1 + 2 + 1 + 2
// = 8 UTF-16 units in a QString.
const QString family = QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"); // 👨‍👩‍👧

QString repeated(const QString& piece, int times)
{
    QString text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

class FeedbackServiceTest : public ::testing::Test {
protected:
    // The permission is shared by the whole process, so TearDown withdraws it. GoogleTest runs
    // TearDown even after a failed ASSERT, and so later tests start with the ban in force.
    void SetUp() override { OnlineNetwork::allowInsecureLoopbackForTesting(true); }
    void TearDown() override { OnlineNetwork::allowInsecureLoopbackForTesting(false); }

    // Built from literals and the test server's address, so the results do not depend on the
    // values of the build.
    FeedbackService::Configuration local() const
    {
        FeedbackService::Configuration configuration;
        configuration.website = server.baseUrl();
        configuration.appVersion = QStringLiteral("9.8.7");
        configuration.systemVersion = QStringLiteral("Debian GNU/Linux 12 (bookworm)");
        return configuration;
    }

    // Uses local() unless a configuration is given. A missing result becomes a failure with a text
    // of its own, which no expected message matches, so a timeout is not mistaken for a refusal.
    Status send(const QString& text, const std::optional<FeedbackImageAttachment>& image = std::nullopt,
                std::optional<FeedbackService::Configuration> configuration = std::nullopt)
    {
        std::optional<Status> status = waitForFuture(FeedbackService::send(text, image, configuration.value_or(local())));
        if (!status)
            return Failure{QStringLiteral("<no result in time>")};
        return *status;
    }

    // Needs at least one recorded request, since back() is undefined on an empty list. A body that
    // is no JSON object gives an empty object.
    QJsonObject lastBody() const
    {
        return QJsonDocument::fromJson(server.requests().back().body).object();
    }

    // GoogleTest builds a new fixture for each test, so requests and queued answers do not carry
    // over.
    LocalHttpServer server;
};

// The count follows grapheme clusters, not UTF-16 units: a flag is four units and "\r\n" two, yet
// each counts as 1. The family emoji followed by " ok" gives 1 + 3 = 4.
TEST(FeedbackTextTest, CountsUserPerceivedCharacters)
{
    struct Case {
        QString text;
        qsizetype count;
    };
    const std::vector<Case> cases{
        {QString(), 0},
        {QStringLiteral("abc"), 3},
        {family, 1},
        {QString::fromUtf8("e\xCC\x81"), 1},                 // e + combining acute
        {QString::fromUtf8("\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7"), 1}, // a flag
        {QStringLiteral("\r\n"), 1},
        {family + QStringLiteral(" ok"), 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FeedbackService::characterCount(c.text), c.count) << c.text.toStdString();
}

TEST_F(FeedbackServiceTest, FiveThousandCharactersAreSentTrimmedAndOneMoreIsRefused)
{
    // 5000 characters but 4999 * 8 + 1 = 39,993 UTF-16 units, so a limit based on QString::size()
    // would refuse this text.
    const QString limit = repeated(family, 4999) + QStringLiteral("x");
    ASSERT_EQ(limit.size(), 4999 * 8 + 1) << "the test text is what it claims";
    EXPECT_EQ(FeedbackService::acceptedFeedback(limit), limit);
    EXPECT_FALSE(FeedbackService::acceptedFeedback(limit + family));

    // One answer is enough, because the refused texts further down must not reach the server.
    server.enqueueJson(201, "{}");
    // The eight added whitespace characters would push the text past the limit, so it passes only
    // if trimming comes before counting.
    const Status sent = send(QStringLiteral("\n\n  \t") + limit + QStringLiteral(" \n\n"));
    ASSERT_TRUE(sent) << sent.error().toStdString();
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(lastBody()[QStringLiteral("feedback")].toString(), limit);

    // Too long, only whitespace and empty all lead to the same message.
    for (const QString& refused : {limit + family, QStringLiteral(" \t\n\r\n "), QString()}) {
        const Status status = send(refused);
        ASSERT_FALSE(status);
        EXPECT_EQ(status.error(), QStringLiteral("Enter feedback of up to 5,000 characters."));
    }
    runEventsFor(100); // no request comes later either
    EXPECT_EQ(server.requests().size(), 1) << "refused text never leaves the machine";
}

TEST_F(FeedbackServiceTest, RequestCarriesTheHeadersAndOnlyTheMembersThatApply)
{
    server.enqueue({.status = 204});
    ASSERT_TRUE(send(QStringLiteral("Great app")));
    const LocalHttpServer::Request& plain = server.requests().back();
    EXPECT_EQ(plain.method, "POST");
    EXPECT_EQ(plain.target, "/api/feedback");
    EXPECT_EQ(plain.header("Content-Type"), QByteArray("application/json"));
    EXPECT_EQ(plain.header("Accept"), QByteArray("application/json"));
    EXPECT_EQ(plain.header("X-Sablecrest-Client"), QByteArray("app"));
    EXPECT_EQ(plain.header("User-Agent"), QByteArray("Sablecrest-Linux/9.8.7"));
    const QJsonObject body = lastBody();
    // keys() returns the names sorted, so the list is alphabetical and says nothing about the
    // order sent. Comparing the full list also proves that no "image" member goes out without an
    // attachment.
    EXPECT_EQ(body.keys(), (QStringList{"appVersion", "feedback", "systemVersion"}));
    EXPECT_EQ(body[QStringLiteral("appVersion")].toString(), QStringLiteral("9.8.7"));
    EXPECT_EQ(body[QStringLiteral("systemVersion")].toString(), QStringLiteral("Debian GNU/Linux 12 (bookworm)"));

    // The length is given because the data contains a zero byte, at which a plain C string would
    // end: 4 + 22 + 4 = 30 bytes.
    QByteArray jpeg("\xFF\xD8\xFF\xE0 not really a picture \x00\x01\xFF\xD9", 30);
    const FeedbackImageAttachment attachment{jpeg, QStringLiteral("Screen-Shot.jpg"), QStringLiteral("Screen Shot.png")};
    server.enqueue({.status = 200});
    ASSERT_TRUE(send(QStringLiteral("With a picture"), attachment));
    const QJsonObject image = lastBody()[QStringLiteral("image")].toObject();
    EXPECT_EQ(image.keys(), (QStringList{"content", "contentType", "filename"}));
    // With this option a stray character makes the decoded result empty instead of being skipped,
    // so malformed Base64 cannot pass the comparison.
    EXPECT_EQ(QByteArray::fromBase64(image[QStringLiteral("content")].toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors),
              jpeg);
    EXPECT_EQ(image[QStringLiteral("filename")].toString(), QStringLiteral("Screen-Shot.jpg"));
    EXPECT_EQ(image[QStringLiteral("contentType")].toString(), QStringLiteral("image/jpeg"));
    EXPECT_FALSE(server.requests().back().body.contains("Screen Shot.png")) << "the original name stays on the machine";
}

// The body is compact JSON with its members in the endpoint's order: feedback, appVersion,
// systemVersion, image (content, filename, contentType).
TEST(FeedbackRequestBodyTest, IsCompactWithMembersInTheEndpointsOrder)
{
    const Result<QByteArray> plain = FeedbackService::requestBody(QStringLiteral("Line one\n\"quoted\" é"),
                                                                   QStringLiteral("9.8.7"), QStringLiteral("Debian 12"),
                                                                   std::nullopt);
    ASSERT_TRUE(plain.ok());
    // The line break and quotes are escaped, while the accented letter stays as UTF-8. An absent
    // attachment leaves out the "image" member altogether instead of writing null.
    EXPECT_EQ(*plain, QByteArray(R"({"feedback":"Line one\n\"quoted\" é","appVersion":"9.8.7","systemVersion":"Debian 12"})"));

    // The four bytes FF D8 FF D9 encode to "/9j/2Q==", and the slashes stay unescaped in the JSON.
    const FeedbackImageAttachment attachment{QByteArray("\xFF\xD8\xFF\xD9", 4), QStringLiteral("a.jpg"), QStringLiteral("a.png")};
    const Result<QByteArray> withImage = FeedbackService::requestBody(QStringLiteral("Hi"), QStringLiteral("1"),
                                                                       QStringLiteral("Debian 12"), attachment);
    ASSERT_TRUE(withImage.ok());
    EXPECT_EQ(*withImage, QByteArray(R"({"feedback":"Hi","appVersion":"1","systemVersion":"Debian 12",)"
                                     R"("image":{"content":"/9j/2Q==","filename":"a.jpg","contentType":"image/jpeg"}})"));
}

TEST_F(FeedbackServiceTest, OnlyTwoHundredsSucceedAndFailuresShowTheEndpointsMessageOrTheDefault)
{
    const QString fallback = QStringLiteral("Feedback could not be sent. Please try again.");
    struct Case {
        int status;
        QByteArray body;
        // Empty means the call must succeed. That differs from an empty QString, which expects a
        // failure with an empty message.
        std::optional<QString> failure;
    };
    // The endpoint's message is used whenever "error" is a string, even an empty one, as the 429
    // row shows. Other types, a missing member, an array or a body that is not JSON lead to the
    // fallback. A 300 counts as failure too.
    const std::vector<Case> cases{
        {200, "", std::nullopt},
        {201, R"({"error": "ignored on success"})", std::nullopt},
        {204, "", std::nullopt},
        {300, R"({"error": "Moved"})", QStringLiteral("Moved")},
        {400, R"({"error": "Feedback is too long."})", QStringLiteral("Feedback is too long.")},
        {429, R"({"error": ""})", QString()},
        {500, "<html><body>Internal error</body></html>", fallback},
        {500, "", fallback},
        {502, "{}", fallback},
        {503, R"({"error": null})", fallback},
        {400, R"({"error": 42})", fallback},
        {400, R"(["error"])", fallback},
    };
    for (const Case& c : cases) {
        server.enqueueJson(c.status, c.body);
        const Status status = send(QStringLiteral("Hello"));
        if (!c.failure) {
            EXPECT_TRUE(status) << c.status << ' ' << (status ? "" : status.error().toStdString());
            // A successful status has no error to compare, so the checks below are skipped.
            continue;
        }
        ASSERT_FALSE(status) << c.status << ' ' << c.body.constData();
        EXPECT_EQ(status.error(), *c.failure) << c.status << ' ' << c.body.constData();
    }
}

TEST_F(FeedbackServiceTest, WithoutAUsableMakerAddressNothingIsSent)
{
    FeedbackService::Configuration none = local();
    none.website = QUrl();
    const Status noAddress = send(QStringLiteral("Hello"), std::nullopt, none);
    ASSERT_FALSE(noAddress);
    EXPECT_EQ(noAddress.error(), FeedbackError::unavailable());

    // The build's own address: this test build is made without one.
    if (QByteArray(BuildConfig::makerWebsite).isEmpty()) {
        EXPECT_FALSE(FeedbackService::isAvailable());
        // Called directly without a configuration, since the fixture's send() would fill in
        // local() and hide the build's own address.
        const std::optional<Status> fromBuild = waitForFuture(FeedbackService::send(QStringLiteral("Hello"), std::nullopt));
        ASSERT_TRUE(fromBuild);
        ASSERT_FALSE(*fromBuild);
        EXPECT_EQ(fromBuild->error(), FeedbackError::unavailable());
    }

    // With the permission withdrawn, the address that works in the other tests is refused because
    // it is plain HTTP. TearDown repeats the call without effect.
    OnlineNetwork::allowInsecureLoopbackForTesting(false);
    const Status plainHttp = send(QStringLiteral("Hello"));
    ASSERT_FALSE(plainHttp);
    EXPECT_EQ(plainHttp.error(), FeedbackError::unavailable());

    runEventsFor(100); // no request comes later either
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST(FeedbackEndpointTest, EndpointIsTheMakersHostWithTheFeedbackPath)
{
    EXPECT_EQ(FeedbackService::endpoint(QUrl(QStringLiteral("https://sablecrest.example"))),
              QUrl(QStringLiteral("https://sablecrest.example/api/feedback")));
    // The path and query of the maker's address are replaced, not extended, so a link to any page
    // of the site leads to the same endpoint.
    EXPECT_EQ(FeedbackService::endpoint(QUrl(QStringLiteral("https://sablecrest.example/about?x=1"))),
              QUrl(QStringLiteral("https://sablecrest.example/api/feedback")));
    // No endpoint comes from plain HTTP or from an empty address; send() reports both cases as
    // unavailable.
    EXPECT_FALSE(FeedbackService::endpoint(QUrl(QStringLiteral("http://sablecrest.example"))));
    EXPECT_FALSE(FeedbackService::endpoint(QUrl()));
    EXPECT_EQ(FeedbackService::userAgent(QStringLiteral("unknown")), QStringLiteral("Sablecrest-Linux/unknown"));
    // A reply without a status gets a message of its own, distinct from the fallback used for
    // failing status codes.
    const Status statusless = FeedbackService::outcome(OnlineReply{std::nullopt, {}});
    ASSERT_FALSE(statusless);
    EXPECT_EQ(statusless.error(), QStringLiteral("Sablecrest received an invalid response from the server."));
}

}
