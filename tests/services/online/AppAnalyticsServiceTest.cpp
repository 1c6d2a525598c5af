/*
 * Runs the analytics service against a small HTTP collector on the loopback interface and checks
 * what reaches the wire and what is stored afterwards. A test builds a collector with a fixed
 * status, gets a service aimed at it, triggers events and then waits on counters driven by the
 * service's signals. Only after that wait does it read the recorded requests, because sending is
 * asynchronous. The stored version and the consent setting are the state that links one launch to
 * the next, so tests that need an earlier state write it before they track anything.
 */
#include "services/online/AppAnalyticsService.h"

#include "stores/StoreTestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

// An HTTP collector of the test's own on 127.0.0.1 that records each request and answers
// every one with the same status.
class LocalCollector : public QObject {
public:
    // The head is kept without the blank line that ends it. A body that is not a JSON object
    // parses to an empty object, so lookups in it yield empty strings instead of failing.
    struct Request {
        QByteArray head;
        QJsonObject body;
        QByteArray bytes; // the body as it came over the wire
    };

    // Port 0 lets the system pick a free port, so collectors in parallel test runs do not collide.
    explicit LocalCollector(int status)
        : status_(status)
    {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several waiting sockets, so the loop drains
            // the queue until it returns null.
            while (QTcpSocket* socket = server_.nextPendingConnection())
                serve(socket);
        });
    }

    // The port is known only after listen() in the constructor, so the address is built on request
    // and differs from run to run.
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/api/send").arg(server_.serverPort())); }
    const QList<Request>& requests() const { return requests_; }
    // Event names in order of arrival. A request without a name adds an empty string instead of
    // being skipped, so positions here match positions in requests().
    QStringList names() const
    {
        QStringList list;
        for (const Request& r : requests_)
            list << r.body[QStringLiteral("payload")].toObject()[QStringLiteral("name")].toString();
        return list;
    }

private:
    void serve(QTcpSocket* socket)
    {
        // The handler runs many times after serve() has returned, so the buffer is shared with the
        // lambda and lives as long as the connection does.
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            // TCP may deliver a request in pieces. Until the blank line after the headers has
            // arrived, the handler returns and the next readyRead continues with the same buffer.
            const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
            if (headEnd < 0)
                return;
            const QByteArray head = buffer->left(headEnd);
            // Stays 0 when no Content-Length header is present, and the request then counts as
            // complete with an empty body.
            qsizetype length = 0;
            // Splitting at the line feed leaves a carriage return on each header line; trimmed()
            // below removes it before the number is read. The 15 is the length of
            // "content-length:".
            for (const QByteArray& line : head.split('\n')) {
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            }
            // The 4 is the blank-line separator. With a head of 200 bytes and a length of 50, the
            // request is complete at 254 bytes.
            if (buffer->size() < headEnd + 4 + length)
                return;
            const QByteArray bytes = buffer->mid(headEnd + 4, length);
            // Recorded before the answer is written, so a test that waits for the service to
            // finish finds the request already in the list.
            requests_.push_back({head, QJsonDocument::fromJson(bytes).object(), bytes});
            // The buffer is never cleared, so a connection carries one request, and "Connection:
            // close" makes the client open a new one for the next event. disconnectFromHost()
            // still flushes the pending answer first.
            socket->write(QStringLiteral("HTTP/1.1 %1 Answer\r\nContent-Length: 0\r\nConnection: close\r\n\r\n").arg(status_).toLatin1());
            socket->disconnectFromHost();
        });
        // The server owns its sockets until it is destroyed, so each is freed as soon as it
        // disconnects.
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    int status_;
    QTcpServer server_;
    QList<Request> requests_;
};

// Fixed values that the expectations repeat literally: build 42, channel release, language en-US.
// Only the version can vary, because the launch logic compares it with the stored one.
AppAnalyticsEnvironment environment(const QString& version = QStringLiteral("1.3"))
{
    return {version, QStringLiteral("42"), QStringLiteral("release"), QStringLiteral("en-US"),
            QStringLiteral("Debian GNU/Linux 12 (bookworm)")};
}

class AppAnalyticsServiceTest : public PersistentStateTest {
protected:
    // The service is the context object of both connections, so they end with it. The lambdas
    // write to the fixture, which outlives a service held by a test body.
    std::unique_ptr<AppAnalyticsService> serviceFor(const LocalCollector& collector, const QString& version = QStringLiteral("1.3"))
    {
        auto service = std::make_unique<AppAnalyticsService>(
            AppAnalyticsConfiguration::forLoopbackTesting(collector.url(), QStringLiteral("site-1")), environment(version));
        QObject::connect(service.get(), &AppAnalyticsService::eventFinished, service.get(), [this] { ++finished; });
        QObject::connect(service.get(), &AppAnalyticsService::launchRecorded, service.get(), [this] { ++launches; });
        return service;
    }
    // Takes a new snapshot on each call, so it sees what the service has stored since the last
    // one. Empty when no version is recorded.
    static std::optional<QString> trackedVersion()
    {
        const SettingsSnapshot defaults = UserDefaults::snapshot();
        return UserDefaults::stringValue(defaults, QLatin1String(AppAnalyticsService::lastTrackedVersionKey));
    }
    // Both counters run on through a whole test, so a second launch is awaited as launches == 2,
    // not 1.
    int finished = 0;
    int launches = 0;
};

// With no stored version, one trackLaunch() call sends two events in a fixed order but raises
// launchRecorded for the pair.
TEST_F(AppAnalyticsServiceTest, FirstLaunchThenLaunchAndTheVersionIsRemembered)
{
    LocalCollector collector(201);
    auto service = serviceFor(collector);
    service->trackLaunch();
    ASSERT_TRUE(waitUntil([&] { return launches == 1; }));
    EXPECT_EQ(collector.names(), (QStringList{"app_first_launch", "app_launch"}));
    EXPECT_EQ(trackedVersion(), QStringLiteral("1.3"));

    // Points into the collector's list, so no further event may be sent while it is in use.
    const LocalCollector::Request& first = collector.requests().front();
    EXPECT_TRUE(first.head.startsWith("POST /api/send "));
    EXPECT_TRUE(first.head.toLower().contains("content-type: application/json"));
    EXPECT_TRUE(first.head.contains("Sablecrest/1.3 (Linux; Debian GNU/Linux 12 (bookworm))")) << first.head.constData();
    // Header names are case-insensitive, so the head is lowered before the search.
    EXPECT_FALSE(first.head.toLower().contains("cookie"));
    EXPECT_EQ(first.body[QStringLiteral("type")].toString(), QStringLiteral("event"));
    const QJsonObject payload = first.body[QStringLiteral("payload")].toObject();
    EXPECT_EQ(payload[QStringLiteral("website")].toString(), QStringLiteral("site-1"));
    EXPECT_EQ(payload[QStringLiteral("language")].toString(), QStringLiteral("en-US"));
    EXPECT_EQ(payload[QStringLiteral("title")].toString(), QStringLiteral("Sablecrest for Linux"));
    const QJsonObject data = payload[QStringLiteral("data")].toObject();
    EXPECT_EQ(data[QStringLiteral("app_version")].toString(), QStringLiteral("1.3"));
    EXPECT_EQ(data[QStringLiteral("build")].toString(), QStringLiteral("42"));
    EXPECT_EQ(data[QStringLiteral("channel")].toString(), QStringLiteral("release"));
}

// The collector gets one compact object, its members in the documented order, not a file's
// indented and sorted form.
TEST_F(AppAnalyticsServiceTest, AnEventGoesOutAsCompactJsonInTheDocumentedKeyOrder)
{
    LocalCollector collector(200);
    auto service = serviceFor(collector);
    service->track(AppAnalyticsEvent::projectSaved, UsageEventData::saved(SaveFormat::project));
    ASSERT_TRUE(waitUntil([&] { return finished == 1; }));
    ASSERT_EQ(collector.requests().size(), 1);
    // The raw bytes are compared because QJsonObject keeps its keys sorted and would hide the
    // order sent. The event's own "format" follows the three common data keys.
    const std::string expected = "{\"payload\":{"
                                "\"hostname\":\"sablecrest-desktop\","
                                "\"language\":\"en-US\","
                                "\"title\":\"Sablecrest for Linux\","
                                "\"url\":\"/linux-app\","
                                "\"website\":\"site-1\","
                                "\"name\":\"project_saved\","
                                "\"data\":{\"app_version\":\"1.3\",\"build\":\"42\",\"channel\":\"release\",\"format\":\"sablecrest\"}"
                                "},\"type\":\"event\"}";
    EXPECT_EQ(collector.requests().front().bytes.toStdString(), expected);
}

// An error answer to the first event does not stop the second, and launchRecorded still arrives.
// As no version is stored, the next launch would again count as the first.
TEST_F(AppAnalyticsServiceTest, FailedAnswerLeavesTheVersionUnrecorded)
{
    LocalCollector collector(500);
    auto service = serviceFor(collector);
    service->trackLaunch();
    ASSERT_TRUE(waitUntil([&] { return launches == 1; }));
    EXPECT_EQ(collector.names(), (QStringList{"app_first_launch", "app_launch"}));
    EXPECT_FALSE(trackedVersion());
}

TEST_F(AppAnalyticsServiceTest, UpdateAndPlainLaunch)
{
    // A stored 1.2 against the environment's 1.3 makes this launch an update.
    setDefault(QLatin1String(AppAnalyticsService::lastTrackedVersionKey), QStringLiteral("1.2"));
    LocalCollector collector(200);
    auto service = serviceFor(collector);
    service->trackLaunch();
    ASSERT_TRUE(waitUntil([&] { return launches == 1; }));
    ASSERT_EQ(collector.names(), (QStringList{"app_updated", "app_launch"}));
    const QJsonObject data = collector.requests()[0].body[QStringLiteral("payload")].toObject()[QStringLiteral("data")].toObject();
    EXPECT_EQ(data[QStringLiteral("previous_version")].toString(), QStringLiteral("1.2"));
    EXPECT_EQ(data[QStringLiteral("current_version")].toString(), QStringLiteral("1.3"));
    EXPECT_EQ(trackedVersion(), QStringLiteral("1.3"));

    // The stored version now equals the running one, so only the plain launch event is due.
    service->trackLaunch();
    ASSERT_TRUE(waitUntil([&] { return launches == 2; }));
    // Skips the two names of the first launch; one of the three must remain.
    EXPECT_EQ(collector.names().mid(2), QStringList{"app_launch"});
}

TEST_F(AppAnalyticsServiceTest, SwitchOffSendsNothingAndRecordsNothing)
{
    setDefault(QLatin1String(AppAnalyticsService::consentKey), false);
    LocalCollector collector(201);
    auto service = serviceFor(collector);
    EXPECT_FALSE(service->isEnabled());
    service->trackLaunch();
    service->track(AppAnalyticsEvent::projectSaved, UsageEventData::saved(SaveFormat::project));
    // Both signals arrive although nothing is sent, so a caller waiting for them does not hang
    // when consent is off.
    ASSERT_TRUE(waitUntil([&] { return launches == 1 && finished == 1; }));
    // Gives a connection already on its way the chance to reach the collector before the list is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(collector.requests().isEmpty());
    EXPECT_FALSE(trackedVersion());

    // A text that is not a Boolean counts as consent.
    setDefault(QLatin1String(AppAnalyticsService::consentKey), QStringLiteral("maybe"));
    // The same service object follows the changed setting, so consent is not fixed at
    // construction.
    EXPECT_TRUE(service->isEnabled());
}

TEST_F(AppAnalyticsServiceTest, PlainHttpIsRefusedOutsideTheTestSeam)
{
    LocalCollector collector(201);
    // The ordinary factory refuses plain HTTP even for loopback, the testing factory refuses a
    // host that is not loopback, and an empty site id is refused even over HTTPS. The last line is
    // the counter-check that a complete HTTPS configuration passes.
    EXPECT_FALSE(AppAnalyticsConfiguration::from(collector.url().toString(), QStringLiteral("site-1")));
    EXPECT_FALSE(AppAnalyticsConfiguration::forLoopbackTesting(QUrl(QStringLiteral("http://example.com/api/send")), QStringLiteral("site-1")));
    EXPECT_FALSE(AppAnalyticsConfiguration::from(QStringLiteral("https://collector.example/api/send"), QString()));
    EXPECT_TRUE(AppAnalyticsConfiguration::from(QStringLiteral("https://collector.example/api/send"), QStringLiteral("x")));

    // Built by hand because serviceFor() would use the testing factory. An empty configuration
    // gives a disabled service that still reports each event as finished.
    AppAnalyticsService service(AppAnalyticsConfiguration::from(collector.url().toString(), QStringLiteral("site-1")), environment());
    int done = 0;
    QObject::connect(&service, &AppAnalyticsService::eventFinished, &service, [&] { ++done; });
    EXPECT_FALSE(service.isEnabled());
    service.track(AppAnalyticsEvent::projectCreated, UsageEventData::createdProject(QStringLiteral("blank")));
    ASSERT_TRUE(waitUntil([&] { return done == 1; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(collector.requests().isEmpty());
}

TEST_F(AppAnalyticsServiceTest, CommonKeysOverwriteTheCallersAndStoreEventsCarryNoFileNames)
{
    LocalCollector collector(204);
    auto service = serviceFor(collector);
    service->track(AppAnalyticsEvent::projectOpened,
                   UsageEventData::openedImageFile(QUrl::fromLocalFile(QStringLiteral("/home/me/Secret Plans/Photo.JPEG"))));
    // The caller's "build" collides with a common key; the common value 42 must win.
    service->track(AppAnalyticsEvent::imageExported, {{QStringLiteral("build"), QStringLiteral("mine")}});
    ASSERT_TRUE(waitUntil([&] { return finished == 2; }));
    ASSERT_EQ(collector.requests().size(), 2);
    for (const LocalCollector::Request& request : collector.requests()) {
        // The whole body is searched, not just its data, so a path leaking into a member such as
        // the title or url would show too.
        const QByteArray body = QJsonDocument(request.body).toJson();
        EXPECT_FALSE(body.contains("Secret") || body.contains("Photo") || body.contains("/home")) << body.constData();
        const QJsonObject data = request.body[QStringLiteral("payload")].toObject()[QStringLiteral("data")].toObject();
        EXPECT_EQ(data[QStringLiteral("build")].toString(), QStringLiteral("42"));
    }
}

// The suffix is matched without regard to case, and one that is not recognised, or is absent,
// becomes "other" so that it is not passed on.
TEST(UsageEventData, OpenedImageFormats)
{
    struct Case {
        const char* path;
        const char* format;
    };
    const Case cases[] = {{"/a/Photo.JPEG", "jpeg"}, {"/a/b.jpe", "other"}, {"/a/c.tif", "tif"}, {"/a/d.jp2", "jp2"}, {"/a/noext", "other"}};
    for (const Case& c : cases) {
        const AnalyticsData data = UsageEventData::openedImageFile(QUrl::fromLocalFile(QString::fromLatin1(c.path)));
        EXPECT_EQ(data.value(QStringLiteral("format")), QString::fromLatin1(c.format)) << c.path;
        EXPECT_EQ(data.value(QStringLiteral("kind")), QStringLiteral("image"));
    }
    EXPECT_EQ(UsageEventData::savedEvent(SaveFormat::project), AppAnalyticsEvent::projectSaved);
    EXPECT_EQ(UsageEventData::savedEvent(SaveFormat::jpeg), AppAnalyticsEvent::imageExported);
    // Saving reports "jpg", while opening Photo.JPEG above reports "jpeg". The two spellings are
    // separate expectations.
    EXPECT_EQ(UsageEventData::saved(SaveFormat::jpeg).value(QStringLiteral("format")), QStringLiteral("jpg"));
    EXPECT_EQ(eventName(AppAnalyticsEvent::generativeFillCompleted), QStringLiteral("generative_fill_completed"));
}

}
