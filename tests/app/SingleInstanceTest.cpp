#include "app/SingleInstance.h"

#include "common/EventLoopWait.h"

#include <QCoreApplication>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace {

// A second launch, on a thread of its own as in a process of its own, while this thread runs the
// running program's event loop; whether it was told its files were taken.
bool handOverFromAnotherLaunch(const QString& name, const QStringList& paths)
{
    std::future<bool> handed = std::async(std::launch::async, [&] { return SingleInstance(name).handOver(paths); });
    EXPECT_TRUE(waitUntil([&] { return handed.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    return handed.get();
}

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
    EXPECT_TRUE(handOverFromAnotherLaunch(name, sent));
    ASSERT_EQ(files.count(), 1);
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
    EXPECT_TRUE(handOverFromAnotherLaunch(name, {"/tmp/a.png", "relative/b.SABLECREST"}));
    ASSERT_EQ(files.count(), 1);
    const QStringList received = files.at(0).at(0).toStringList();
    ASSERT_EQ(received.size(), 2);
    EXPECT_EQ(received[0], "/tmp/a.png");
    EXPECT_TRUE(received[1].startsWith('/')) << "relative paths are made absolute by the sender";
    EXPECT_TRUE(received[1].endsWith("relative/b.SABLECREST"));

    EXPECT_TRUE(handOverFromAnotherLaunch(name, {}));
    EXPECT_EQ(reopen.count(), 1);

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

// A program that is ending takes nothing more. Once its quit is decided it stops listening, and
// its last steps (the settings, the recovery file) hold its thread before its event loop ends: a
// launch then is answered by nobody, is not told its files were taken, and opens them itself,
// listening in the ending program's place. So whether it came while those steps held the
// program's thread, once the program had stopped listening, or had begun its message before the
// quit was decided.
TEST(SingleInstance, AProgramThatIsEndingIsHandedNothing)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("instance");
    auto ending = std::make_unique<SingleInstance>(name);
    ASSERT_TRUE(ending->listen());
    QSignalSpy files(ending.get(), &SingleInstance::filesReceived);

    // Begun before the quit: half the message read by the program.
    const QByteArray message = SingleInstance::encodeMessage({"/tmp/early.png"});
    QLocalSocket early;
    early.connectToServer(name);
    ASSERT_TRUE(early.waitForConnected(1000));
    early.write(message.first(message.size() / 2));
    ASSERT_TRUE(early.waitForBytesWritten(1000));
    ASSERT_TRUE(waitUntil([&] { return ending->findChild<QLocalSocket*>() != nullptr; })) << "taken by the program";

    // Handed over while this thread, the ending program's, is held by its last steps.
    EXPECT_FALSE(SingleInstance(name).handOver({"/tmp/a.png"}, 300)) << "told its files were taken";
    ending->stopListening();
    early.write(message.sliced(message.size() / 2));
    early.flush();
    // The rest of the ending program's last turn of its event loop.
    EXPECT_TRUE(waitUntil([&] { return early.state() == QLocalSocket::UnconnectedState; }, 1000));
    EXPECT_EQ(early.bytesAvailable(), 0) << "answered as if its files were taken";

    SingleInstance next(name);
    EXPECT_FALSE(next.handOver({"/tmp/b.png"}, 200)) << "nobody listens any more";
    ending.reset();
    EXPECT_EQ(files.count(), 0);
    ASSERT_TRUE(next.listen());
    QSignalSpy handed(&next, &SingleInstance::filesReceived);
    EXPECT_TRUE(handOverFromAnotherLaunch(name, {"/tmp/c.png"}));
    EXPECT_EQ(handed.count(), 1);
}

// The running program answers a launch once it has taken its files, before they are opened
// (opening one may wait on a question), and the launch ends on that answer. A message it does
// not take gets no answer.
TEST(SingleInstance, TheRunningProgramAnswersTheLaunchWhoseFilesItTakes)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("instance");
    SingleInstance running(name);
    ASSERT_TRUE(running.listen());
    QSignalSpy files(&running, &SingleInstance::filesReceived);
    QSignalSpy reopen(&running, &SingleInstance::reopenRequested);
    // Opening the files: the launch (its socket is this thread's too) has its answer by then.
    QLocalSocket* launching = nullptr;
    QByteArray answer;
    bool answeredBeforeOpening = false;
    const auto opening = [&] {
        answeredBeforeOpening = launching && (!answer.isEmpty() || launching->waitForReadyRead(1000));
    };
    QObject::connect(&running, &SingleInstance::filesReceived, opening);
    QObject::connect(&running, &SingleInstance::reopenRequested, opening);

    struct Case {
        const char* name;
        QByteArray message;
        bool taken;
    };
    const Case cases[] = {
        {"files", SingleInstance::encodeMessage({"/tmp/a.png", "/tmp/b c.png"}), true},
        {"reopen", SingleInstance::encodeMessage({}), true},
        {"relative path", QByteArray("SABLECREST-OPEN 2\nb.png\0\0", 25), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype takenBefore = files.count() + reopen.count();
        answer.clear();
        answeredBeforeOpening = false;
        QLocalSocket launch;
        launching = &launch;
        launch.connectToServer(name);
        ASSERT_TRUE(launch.waitForConnected(1000));
        QObject::connect(&launch, &QLocalSocket::readyRead, [&] { answer += launch.readAll(); });
        launch.write(c.message);
        ASSERT_TRUE(waitUntil([&] { return launch.state() == QLocalSocket::UnconnectedState; }));
        answer += launch.readAll();
        EXPECT_EQ(files.count() + reopen.count(), takenBefore + (c.taken ? 1 : 0));
        EXPECT_EQ(answer, c.taken ? SingleInstance::takenAnswer() : QByteArray());
        EXPECT_EQ(answeredBeforeOpening, c.taken);
        launching = nullptr;
    }

    EXPECT_TRUE(handOverFromAnotherLaunch(name, {"/tmp/c.png"}));
    ASSERT_EQ(files.count(), 2);
    EXPECT_EQ(files.last().at(0).toStringList(), QStringList{"/tmp/c.png"});

    // A launch that waited in vain (the program's thread was held) and opened its files itself
    // is gone by the time the program reads its message: the files are not opened a second time.
    {
        QLocalSocket gaveUp;
        gaveUp.connectToServer(name);
        ASSERT_TRUE(gaveUp.waitForConnected(1000));
        gaveUp.write(SingleInstance::encodeMessage({"/tmp/d.png"}));
        ASSERT_TRUE(gaveUp.waitForBytesWritten(1000));
        gaveUp.abort();
    }
    // Long enough for a wrong delivery to show.
    runEventsFor(500);
    EXPECT_EQ(files.count(), 2);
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
