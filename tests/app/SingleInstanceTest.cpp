#include "app/SingleInstance.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

bool waitFor(const std::function<bool()>& condition, int ms = 3000)
{
    QDeadlineTimer deadline(ms);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

}

TEST(SingleInstance, MessagesCarryOnlyAbsolutePaths)
{
    const QByteArray header = "SABLECREST-OPEN 1\n";
    struct Case {
        const char* name;
        QByteArray message;
        std::optional<QStringList> expected;
    };
    const std::vector<Case> cases = {
        {"reopen", header + "\n", QStringList()},
        {"two files", header + "/a/b.png\n/c/d e.SABLECREST\n\n", QStringList{"/a/b.png", "/c/d e.SABLECREST"}},
        {"cleaned", header + "/a/./x/../b.png\n\n", QStringList{"/a/b.png"}},
        {"relative", header + "b.png\n\n", std::nullopt},
        {"control character", header + "/a\tb.png\n\n", std::nullopt},
        {"wrong header", QByteArray("OPEN\n/a.png\n\n"), std::nullopt},
        {"unterminated", header + "/a.png\n", std::nullopt},
        {"not UTF-8", header + QByteArray("/a\xff.png\n\n"), std::nullopt},
        {"oversized", header + "/" + QByteArray(SingleInstance::maximumMessageBytes, 'a') + "\n\n", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SingleInstance::decodeMessage(c.message), c.expected) << c.name;
    QStringList many;
    for (int i = 0; i <= SingleInstance::maximumPaths; ++i)
        many.append(QStringLiteral("/f%1.png").arg(i));
    EXPECT_EQ(SingleInstance::decodeMessage(SingleInstance::encodeMessage(many)), std::nullopt);
    EXPECT_EQ(SingleInstance::decodeMessage(SingleInstance::encodeMessage({"/x/y.png"})), QStringList{"/x/y.png"});
}

TEST(SingleInstance, SecondLaunchHandsItsFilesToTheRunningOne)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("instance");
    SingleInstance running(name);
    SingleInstance second(name);
    EXPECT_FALSE(second.handOver({"/tmp/a.png"}, 200)) << "nobody listens yet";
    ASSERT_TRUE(running.listen());

    QSignalSpy files(&running, &SingleInstance::filesReceived);
    QSignalSpy reopen(&running, &SingleInstance::reopenRequested);
    EXPECT_TRUE(second.handOver({"/tmp/a.png", "relative/b.SABLECREST"}, 200));
    ASSERT_TRUE(waitFor([&] { return files.count() == 1; }));
    const QStringList received = files.at(0).at(0).toStringList();
    ASSERT_EQ(received.size(), 2);
    EXPECT_EQ(received[0], "/tmp/a.png");
    EXPECT_TRUE(received[1].startsWith('/')) << "relative paths are made absolute by the sender";
    EXPECT_TRUE(received[1].endsWith("relative/b.SABLECREST"));

    EXPECT_TRUE(second.handOver({}, 200));
    ASSERT_TRUE(waitFor([&] { return reopen.count() == 1; }));

    // Anything but a well-formed message does nothing.
    QLocalSocket rogue;
    rogue.connectToServer(name);
    ASSERT_TRUE(rogue.waitForConnected(1000));
    rogue.write("SABLECREST-OPEN 1\n../../etc/passwd\n\n");
    rogue.flush();
    waitFor([&] { return rogue.state() == QLocalSocket::UnconnectedState; }, 1000);
    EXPECT_EQ(files.count(), 1);
    EXPECT_EQ(reopen.count(), 1);
}

TEST(SingleInstance, ReplacesASocketLeftByACrashedRun)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("instance");
    {
        SingleInstance crashed(name);
        ASSERT_TRUE(crashed.listen());
    }
    // The old server is gone but may have left its file; a new run must still listen.
    SingleInstance next(name);
    EXPECT_TRUE(next.listen());
}
