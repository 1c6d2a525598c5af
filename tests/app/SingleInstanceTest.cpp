#include "app/SingleInstance.h"

#include "common/EventLoopWait.h"

#include <QCoreApplication>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

}

TEST(SingleInstance, MessagesCarryOnlyAbsolutePaths)
{
    const QByteArray header = "SABLECREST-OPEN 2\n";
    const auto nul = [](const char* text) { return QByteArray(text).replace('|', '\0'); };
    struct Case {
        const char* name;
        QByteArray message;
        std::optional<QStringList> expected;
    };
    const std::vector<Case> cases = {
        {"reopen", header + nul("|"), QStringList()},
        {"two files", header + nul("/a/b.png|/c/d e.SABLECREST||"), QStringList{"/a/b.png", "/c/d e.SABLECREST"}},
        {"cleaned", header + nul("/a/./x/../b.png||"), QStringList{"/a/b.png"}},
        {"control characters", header + nul("/a\tb\nc\x01.png||"), QStringList{"/a\tb\nc\x01.png"}},
        {"relative", header + nul("b.png||"), std::nullopt},
        {"empty path", header + nul("/a.png|||"), std::nullopt},
        {"no path", header + nul("||"), std::nullopt},
        {"wrong header", nul("OPEN\n/a.png||"), std::nullopt},
        {"old header", QByteArray("SABLECREST-OPEN 1\n/a.png\n\n"), std::nullopt},
        {"unterminated", header + nul("/a.png|"), std::nullopt},
        {"not UTF-8", header + nul("/a\xff.png||"), std::nullopt},
        {"oversized", header + "/" + QByteArray(SingleInstance::maximumMessageBytes, 'a') + nul("||"), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SingleInstance::decodeMessage(c.message), c.expected) << c.name;
    QStringList many;
    for (int i = 0; i <= SingleInstance::maximumPaths; ++i)
        many.append(QStringLiteral("/f%1.png").arg(i));
    EXPECT_EQ(SingleInstance::decodeMessage(SingleInstance::encodeMessage(many)), std::nullopt);
    EXPECT_EQ(SingleInstance::decodeMessage(SingleInstance::encodeMessage({"/x/y.png"})), QStringList{"/x/y.png"});
}

// Any name a file can have (only NUL is impossible) reaches the running program unchanged.
TEST(SingleInstance, FileNamesWithLineBreaksAndControlCharactersAreHandedOver)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("instance");
    SingleInstance running(name);
    ASSERT_TRUE(running.listen());
    QSignalSpy files(&running, &SingleInstance::filesReceived);
    const QStringList sent{QStringLiteral("/tmp/two\nlines.png"), QStringLiteral("/tmp/tab\tand\x1b escape.png"),
                           QStringLiteral("/tmp/\x7f\u00e9t\u00e9.SABLECREST")};
    EXPECT_TRUE(SingleInstance(name).handOver(sent, 1000));
    ASSERT_TRUE(waitUntil([&] { return files.count() == 1; }));
    EXPECT_EQ(files.at(0).at(0).toStringList(), sent);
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
    ASSERT_TRUE(waitUntil([&] { return files.count() == 1; }));
    const QStringList received = files.at(0).at(0).toStringList();
    ASSERT_EQ(received.size(), 2);
    EXPECT_EQ(received[0], "/tmp/a.png");
    EXPECT_TRUE(received[1].startsWith('/')) << "relative paths are made absolute by the sender";
    EXPECT_TRUE(received[1].endsWith("relative/b.SABLECREST"));

    EXPECT_TRUE(second.handOver({}, 200));
    ASSERT_TRUE(waitUntil([&] { return reopen.count() == 1; }));

    // Anything but a well-formed message does nothing.
    QLocalSocket rogue;
    rogue.connectToServer(name);
    ASSERT_TRUE(rogue.waitForConnected(1000));
    rogue.write(QByteArray("SABLECREST-OPEN 2\n../../etc/passwd\0\0", 36));
    rogue.flush();
    // Until the instance hangs up, or a second (it may wait for the rest of the message): long
    // enough for a wrong delivery to show.
    waitUntil([&] { return rogue.state() == QLocalSocket::UnconnectedState; }, 1000);
    EXPECT_EQ(files.count(), 1);
    EXPECT_EQ(reopen.count(), 1);
}

// A program that is ending stops listening first: a launch meanwhile finds nobody, rather than
// hand its files to a program that would never open them, and starts listening itself.
TEST(SingleInstance, AProgramThatIsEndingIsHandedNothing)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("instance");
    SingleInstance ending(name);
    ASSERT_TRUE(ending.listen());
    QSignalSpy files(&ending, &SingleInstance::filesReceived);
    ending.stopListening();
    SingleInstance next(name);
    EXPECT_FALSE(next.handOver({"/tmp/a.png"}, 200));
    ASSERT_TRUE(next.listen());
    QSignalSpy handed(&next, &SingleInstance::filesReceived);
    EXPECT_TRUE(SingleInstance(name).handOver({"/tmp/b.png"}, 1000));
    ASSERT_TRUE(waitUntil([&] { return handed.count() == 1; }));
    EXPECT_EQ(files.count(), 0);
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
