#include "helper/RecoveryEdits.h"
#include "stores/ProjectStore.h"

#include "StoreTestSupport.h"
#include "common/TemporaryHome.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

namespace {

class RecoverySideBySideTest : public PersistentStateTest {
protected:
    // The recovery files in the Autosave folder, by name.
    static QStringList recoveryFiles()
    {
        return QDir(AppPersistenceService::autosaveFolderPath())
            .entryList({QStringLiteral("*.sablecrestsession*")}, QDir::Files, QDir::Name);
    }
};

// A program in a process of its own, with this test's data folder (the test helper's
// "side-by-side"): it has restored what it printed and written its own step.
class Program {
public:
    Program(const QTemporaryDir& home, quint32 seed)
    {
        QProcessEnvironment environment = childProcessEnvironment(home);
        environment.insert(QStringLiteral("XDG_DATA_HOME"), qEnvironmentVariable("XDG_DATA_HOME"));
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral(SABLECREST_TEST_HELPER_BINARY), {QStringLiteral("side-by-side"), QString::number(seed)});
        restored_ = nextLine();
        written_ = nextLine() == "written";
    }
    QByteArray restored() const { return restored_; }
    bool written() const { return written_; }
    // Ends it as a quit does; true when it said so and ended by itself.
    bool quit()
    {
        process_.write("quit\n");
        return nextLine() == "quit" && process_.waitForFinished(generousWaitMilliseconds)
            && process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
    }
    // Ends it as a crash or a logout that kills it does.
    void kill()
    {
        ::kill(pid_t(process_.processId()), SIGKILL);
        process_.waitForFinished(generousWaitMilliseconds);
    }

private:
    QByteArray nextLine()
    {
        while (!process_.canReadLine()) {
            if (!process_.waitForReadyRead(generousWaitMilliseconds))
                return {};
        }
        return process_.readLine().trimmed();
    }

    QProcess process_;
    QByteArray restored_;
    bool written_ = false;
};

}

// Two programs that run side by side (the second started while the first was running, by a
// launch the first could not answer) each keep a recovery file of their own: the second brings
// back none of the first's work while the first runs, and neither writes over the other's. After
// both end without a quit (a logout, a crash), the next start brings back the work of both, and
// once that is written in its own file, the files it came from go. A program that quits removes
// its own file and no other.
TEST_F(RecoverySideBySideTest, TheNextStartBringsBackTheWorkOfBothPrograms)
{
    struct Case {
        const char* name;
        bool firstQuits;
        std::vector<int> restoredSeeds;
    };
    const Case cases[] = {
        {"both end without a quit", false, {1, 2}},
        {"the first quits, the second is killed", true, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetPersistentState();
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        Program first(home, 1);
        EXPECT_EQ(first.restored(), QByteArray("restored 0"));
        ASSERT_TRUE(first.written());
        Program second(home, 2);
        EXPECT_EQ(second.restored(), QByteArray("restored 0")) << "took the work of the program that runs";
        ASSERT_TRUE(second.written());
        if (c.firstQuits)
            ASSERT_TRUE(first.quit());
        else
            first.kill();
        second.kill();

        std::vector<PaintProject> expected;
        for (const int seed : c.restoredSeeds)
            expected.push_back(RecoveryEdits::state(quint32(seed), 1));
        {
            ProjectStore next(true);
            EXPECT_EQ(next.openProjects(), expected);
            EXPECT_EQ(next.statusMessage(), QStringLiteral("Restored autosaved work and history"));
            // The files taken over go once their work is written in its own, beside the window.
            const QStringList own{QStringLiteral("Recovery.sablecrestsession")};
            waitUntil([&] { return recoveryFiles() == own; });
            EXPECT_EQ(recoveryFiles(), own);
            // It too ends without a quit: the work is all in its file, once.
        }
        ProjectStore after(true);
        EXPECT_EQ(after.openProjects(), expected);
    }
}

// A file another program left that cannot be read is set aside, never written over, and the
// work of the others comes back all the same. One that holds no projects simply goes.
TEST_F(RecoverySideBySideTest, AnUnreadableFileOfAnotherProgramIsSetAsideAndTheRestComesBack)
{
    const QString folder = AppPersistenceService::autosaveFolderPath();
    PaintAutosaveSession left;
    left.projects = {RecoveryEdits::state(7, 1)};
    left.savedAt = wholeSeconds(1'700'000'000);
    ASSERT_TRUE(AppPersistenceService::writeAutosavedSession(folder, QStringLiteral("Recovery-3.sablecrestsession"), left).ok());
    PaintAutosaveSession empty;
    empty.savedAt = left.savedAt;
    ASSERT_TRUE(AppPersistenceService::writeAutosavedSession(folder, QStringLiteral("Recovery-4.sablecrestsession"), empty).ok());
    QFile unreadable(folder + QStringLiteral("/Recovery-2.sablecrestsession"));
    ASSERT_TRUE(unreadable.open(QIODevice::WriteOnly));
    unreadable.write("{ not a session");
    unreadable.close();

    ProjectStore store(true);
    EXPECT_EQ(store.openProjects(), left.projects);
    EXPECT_TRUE(store.statusMessage().startsWith(QStringLiteral("Restore failed: the recovery file could not be read")))
        << store.statusMessage().toStdString();
    EXPECT_TRUE(store.statusMessage().endsWith(QStringLiteral("It was kept as Recovery-2.sablecrestsession.unreadable")))
        << store.statusMessage().toStdString();
    const QStringList remaining{QStringLiteral("Recovery-2.sablecrestsession.unreadable"), QStringLiteral("Recovery.sablecrestsession")};
    waitUntil([&] { return recoveryFiles() == remaining; });
    EXPECT_EQ(recoveryFiles(), remaining);
}
