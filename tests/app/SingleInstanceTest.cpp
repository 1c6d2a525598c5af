#include "app/SingleInstance.h"

#include "common/EventLoopWait.h"
#include "common/TemporaryHome.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <future>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A second launch, on a thread of its own as in a process of its own, while this thread runs the
// running program's event loop; whether it was told its files were taken.
bool handOverFromAnotherLaunch(const QString& name, const QStringList& paths)
{
    std::future<bool> handed = std::async(std::launch::async, [&] { return SingleInstance(name).handOver(paths); });
    EXPECT_TRUE(waitUntil([&] { return handed.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    return handed.get();
}

// A program listening at a name in a folder of its own, and the files it is handed.
struct RunningProgram {
    QTemporaryDir dir;
    QString name = dir.filePath(QStringLiteral("instance"));
    SingleInstance program{name};
    QSignalSpy files{&program, &SingleInstance::filesReceived};
    bool listens = program.listen();
};

// Whether a program that starts listening at `name` now is handed the file of a launch.
bool listensAndIsHandedAFile(SingleInstance& program, const QString& name)
{
    if (!program.listen())
        return false;
    QSignalSpy files(&program, &SingleInstance::filesReceived);
    return handOverFromAnotherLaunch(name, {"/tmp/handed.png"}) && files.count() == 1;
}

// Paths of made-up files, `count` of them, each `length` characters long at least.
QStringList manyPaths(int count, int length = 0)
{
    QStringList paths;
    for (int i = 0; i < count; ++i)
        paths.append(QStringLiteral("/tmp/many/%1%2.png").arg(QString(std::max(0, length - 20), QLatin1Char('n'))).arg(i));
    return paths;
}

// A program in a process of its own, started as main starts (the test helper's "single-instance").
class Program {
public:
    Program(const QTemporaryDir& home, const QString& name, int timeoutMs, const QStringList& files)
    {
        process_.setProcessEnvironment(childProcessEnvironment(home));
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral(SABLECREST_TEST_HELPER_BINARY),
                       QStringList{QStringLiteral("single-instance"), name, QString::number(timeoutMs)} + files);
    }
    // The next line it prints; empty when it ends without one.
    QByteArray nextLine()
    {
        while (!process_.canReadLine()) {
            if (!process_.waitForReadyRead(generousWaitMilliseconds))
                return {};
        }
        return process_.readLine().trimmed();
    }
    void signal(int number) { ::kill(pid_t(process_.processId()), number); }
    // Ends it as a quit does; true when it ended by itself, with status 0.
    bool end()
    {
        process_.write("end\n");
        process_.closeWriteChannel();
        return ended();
    }
    bool ended()
    {
        return process_.waitForFinished(generousWaitMilliseconds) && process_.exitStatus() == QProcess::NormalExit
            && process_.exitCode() == 0;
    }
    QByteArray restOfOutput() { return process_.readAllStandardOutput(); }

private:
    QProcess process_;
};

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
        {"two messages", SingleInstance::encodeMessage({"/a.png"}, true) + SingleInstance::encodeMessage({"/b.png"}),
         QStringList{"/a.png", "/b.png"}},
        {"more said to follow, none does", SingleInstance::encodeMessage({"/a.png"}, true), std::nullopt},
        {"a reopen said to be followed", SingleInstance::encodeMessage({}, true) + SingleInstance::encodeMessage({"/b.png"}),
         std::nullopt},
        {"more after the last", SingleInstance::encodeMessage({"/a.png"}) + SingleInstance::encodeMessage({"/b.png"}),
         std::nullopt},
        {"a sound message, then a relative path", SingleInstance::encodeMessage({"/a.png"}, true) + header + nul("b.png||"),
         std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SingleInstance::decodeMessage(c.message), c.expected) << c.name;
    QStringList many;
    for (int i = 0; i <= SingleInstance::maximumPaths; ++i)
        many.append(QStringLiteral("/f%1.png").arg(i));
    EXPECT_EQ(SingleInstance::decodeMessage(SingleInstance::encodeMessage(many)), std::nullopt);
    EXPECT_EQ(SingleInstance::decodeMessage(SingleInstance::encodeMessage({"/x/y.png"})), QStringList{"/x/y.png"});
    // As many messages as one connection carries, and one more.
    for (const int messages : {SingleInstance::maximumMessagesPerConnection, SingleInstance::maximumMessagesPerConnection + 1}) {
        QByteArray connection;
        QStringList sent;
        for (int i = 0; i < messages; ++i) {
            sent.append(QStringLiteral("/m%1.png").arg(i));
            connection += SingleInstance::encodeMessage({sent.last()}, i + 1 < messages);
        }
        EXPECT_EQ(SingleInstance::decodeMessage(connection),
                  messages <= SingleInstance::maximumMessagesPerConnection ? std::optional(sent) : std::nullopt)
            << messages << " messages";
    }
}

// A launch with more files than one message carries hands them all over, in as many messages as
// they need, and over several connections when one does not carry them all; the running program
// gets them in their order, a connection's files together.
TEST(SingleInstance, ALaunchWithMoreFilesThanAMessageCarriesHandsThemAllOver)
{
    RunningProgram running;
    ASSERT_TRUE(running.listens);
    QSignalSpy& files = running.files;
    const QString& name = running.name;
    struct Case {
        const char* name;
        QStringList paths;
        int deliveries;
    };
    const int perConnection = SingleInstance::maximumPaths * SingleInstance::maximumMessagesPerConnection;
    const Case cases[] = {
        {"as many as one message carries", manyPaths(SingleInstance::maximumPaths), 1},
        {"one more", manyPaths(SingleInstance::maximumPaths + 1), 1},
        {"a few messages' worth", manyPaths(3 * SingleInstance::maximumPaths - 5), 1},
        {"long paths, more bytes than a message carries", manyPaths(200, 3000), 1},
        {"more than one connection carries", manyPaths(perConnection + 3), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        files.clear();
        EXPECT_TRUE(handOverFromAnotherLaunch(name, c.paths)) << "not told its files were taken";
        QStringList received;
        for (const QList<QVariant>& delivery : files)
            received += delivery.at(0).toStringList();
        EXPECT_EQ(files.count(), c.deliveries);
        EXPECT_EQ(received, c.paths);
    }

    // A program that stops answering after a connection's worth (it is ending) took those; the
    // launch opens the rest itself.
    QObject::connect(&running.program, &SingleInstance::filesReceived, &running.program, &SingleInstance::stopListening);
    files.clear();
    const QStringList sent = manyPaths(perConnection + 3);
    QStringList notTaken;
    std::future<bool> handed = std::async(std::launch::async, [&] { return SingleInstance(name).handOver(sent, 10'000, &notTaken); });
    ASSERT_TRUE(waitUntil([&] { return handed.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_FALSE(handed.get());
    ASSERT_EQ(files.count(), 1);
    EXPECT_EQ(files.at(0).at(0).toStringList(), sent.mid(0, perConnection));
    EXPECT_EQ(notTaken, sent.mid(perConnection));
}

// Any name a file can have (only NUL is impossible) reaches the running program unchanged.
TEST(SingleInstance, FileNamesWithLineBreaksAndControlCharactersAreHandedOver)
{
    RunningProgram running;
    ASSERT_TRUE(running.listens);
    const QStringList sent{QStringLiteral("/tmp/two\nlines.png"), QStringLiteral("/tmp/tab\tand\x1b escape.png"),
                           QStringLiteral("/tmp/\x7f\u00e9t\u00e9.SABLECREST")};
    EXPECT_TRUE(handOverFromAnotherLaunch(running.name, sent));
    ASSERT_EQ(running.files.count(), 1);
    EXPECT_EQ(running.files.at(0).at(0).toStringList(), sent);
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
    EXPECT_TRUE(listensAndIsHandedAFile(next, name));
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
        {"two messages", SingleInstance::encodeMessage({"/tmp/e.png"}, true) + SingleInstance::encodeMessage({"/tmp/f.png"}), true},
        {"a reopen said to be followed", SingleInstance::encodeMessage({}, true), false},
        {"a sound message, then a relative path",
         SingleInstance::encodeMessage({"/tmp/e.png"}, true) + QByteArray("SABLECREST-OPEN 2\nb.png\0\0", 25), false},
        {"more after the last", SingleInstance::encodeMessage({"/tmp/e.png"}) + SingleInstance::encodeMessage({"/tmp/f.png"}), false},
        {"more messages than a connection carries",
         SingleInstance::encodeMessage({"/tmp/e.png"}, true).repeated(SingleInstance::maximumMessagesPerConnection)
             + SingleInstance::encodeMessage({"/tmp/f.png"}),
         false},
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
    ASSERT_EQ(files.count(), 3);
    EXPECT_EQ(files.at(1).at(0).toStringList(), (QStringList{"/tmp/e.png", "/tmp/f.png"}));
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
    EXPECT_EQ(files.count(), 3);
}

TEST(SingleInstance, ReplacesASocketLeftByACrashedRun)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("instance");
    // A socket file nobody listens on any more, as a run that crashed leaves it.
    const QByteArray path = QFile::encodeName(name);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(size_t(path.size()), sizeof address.sun_path);
    std::copy(path.begin(), path.end(), address.sun_path);
    const int left = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(::bind(left, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(left);
    ASSERT_TRUE(QFileInfo::exists(name));

    EXPECT_FALSE(SingleInstance(name).handOver({"/tmp/a.png"}, 1000));
    SingleInstance next(name);
    EXPECT_TRUE(listensAndIsHandedAFile(next, name));
}

// A launch that found the running program stalled (a long opening, a machine that stood still)
// opens its files itself and listens in that one's place. The stalled program, when it ends,
// leaves the new one's socket alone: every later launch is still handed to the program that runs,
// rather than each starting one of its own. Three programs, each in a process of its own.
TEST(SingleInstance, AProgramThatEndsLeavesTheSocketOfTheOneThatTookItsPlace)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString name = home.filePath(QStringLiteral("runtime/instance"));
    Program stalled(home, name, 1000, {});
    ASSERT_EQ(stalled.nextLine(), QByteArray("listening"));
    stalled.signal(SIGSTOP);

    Program next(home, name, 1000, {QStringLiteral("/tmp/next.png")});
    EXPECT_EQ(next.nextLine(), QByteArray("listening")) << "the stalled program cannot have answered";
    stalled.signal(SIGCONT);
    ASSERT_TRUE(stalled.end());
    EXPECT_FALSE(stalled.restOfOutput().contains("received")) << "took the files of a launch that opened them itself";
    ASSERT_TRUE(QFileInfo::exists(name)) << "the ended program removed the socket of the one running";

    Program later(home, name, SingleInstance::defaultHandOverTimeoutMs, {QStringLiteral("/tmp/later.png")});
    EXPECT_EQ(later.nextLine(), QByteArray("handed over"));
    EXPECT_TRUE(later.ended());
    EXPECT_EQ(next.nextLine(), QByteArray("received /tmp/later.png"));
    ASSERT_TRUE(next.end());
    EXPECT_FALSE(QFileInfo::exists(name)) << "the program that ends last removes its own socket";
}
