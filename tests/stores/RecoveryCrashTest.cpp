#include "helper/RecoveryEdits.h"
#include "stores/ProjectStore.h"

#include "StoreTestSupport.h"
#include "common/TemporaryHome.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <random>

namespace {

// A child records edits with persistence on and is killed with SIGKILL at random moments,
// many times. Whatever the moment, the recovery file it leaves must decode, and a fresh store
// must bring back exactly one of the recorded states, with a history made only of such states.
class RecoveryCrashTest : public PersistentStateTest {};

TEST_F(RecoveryCrashTest, KilledWriterAlwaysLeavesARecoverableRecordedState)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QProcessEnvironment environment = childProcessEnvironment(home);
    const QString childFolder = home.filePath(QStringLiteral("data/Sablecrest/Autosave"));
    const QString childFile = childFolder + QStringLiteral("/Recovery.sablecrestsession");

    const unsigned testSeed = std::random_device{}();
    SCOPED_TRACE("random seed " + std::to_string(testSeed));
    std::mt19937 random(testSeed);
    std::uniform_int_distribution<int> killDelay(0, 500);

    constexpr int runs = 16;
    int recovered = 0, withHistory = 0, mostEntries = 0;
    std::vector<QString> leftovers;
    for (int run = 0; run < runs; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QStringLiteral(SABLECREST_TEST_HELPER_BINARY), {QStringLiteral("recovery-edits"), QString::number(run + 1)});
        ASSERT_TRUE(child.waitForStarted(5000));
        // Most kills land while edits are being written (after the first one is reported),
        // some during start-up and restore.
        if (run % 4 != 0) {
            ASSERT_TRUE(child.waitForReadyRead(60000)); // the first write, with its disk flush, may wait on a busy disk
            for (const QString& path : leftovers)
                EXPECT_FALSE(QFile::exists(path)) << "a later write removes " << path.toStdString();
            leftovers.clear();
        }
        QThread::msleep(unsigned(killDelay(random))); // a moment picked at random, not a wait for anything
        ::kill(pid_t(child.processId()), SIGKILL);
        ASSERT_TRUE(child.waitForFinished(5000));
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << "the child must still be writing when it is killed";

        // Nothing half-written is left behind. A kill inside the system's final rename can leave
        // its temporary copy, which is complete; the next run's first write removes it.
        for (const QString& name : QDir(childFolder).entryList(QDir::Files | QDir::Hidden)) {
            if (name == QStringLiteral("Recovery.sablecrestsession"))
                continue;
            const QString path = childFolder + QLatin1Char('/') + name;
            const AppPersistenceService::AutosaveRead copy = AppPersistenceService::readAutosavedSession(path);
            EXPECT_EQ(copy.outcome, AppPersistenceService::AutosaveReadOutcome::read) << name.toStdString();
            leftovers.push_back(path);
        }
        if (!QFile::exists(childFile))
            continue; // killed before its first write

        const AppPersistenceService::AutosaveRead read = AppPersistenceService::readAutosavedSession(childFile);
        ASSERT_EQ(read.outcome, AppPersistenceService::AutosaveReadOutcome::read) << read.problem.toStdString();
        ASSERT_EQ(read.session->projects.size(), 1u);
        EXPECT_TRUE(RecoveryEdits::isRecordedState(read.session->projects.front()));

        // A fresh store of our own restores it.
        resetPersistentState();
        ASSERT_TRUE(QDir().mkpath(AppPersistenceService::autosaveFolderPath()));
        ASSERT_TRUE(QFile::copy(childFile, AppPersistenceService::autosavePath()));
        ProjectStore store(true);
        ASSERT_EQ(store.openProjects().size(), 1u);
        const PaintProject& project = store.openProjects().front();
        EXPECT_TRUE(RecoveryEdits::isRecordedState(project));
        EXPECT_EQ(store.activeProjectID(), project.id);
        const PaintHistoryState history = store.history(project.id);
        ASSERT_GE(history.selectedIndex, 0);
        EXPECT_EQ(history.entries[size_t(history.selectedIndex)].project, project);
        for (const PaintHistoryEntry& entry : history.entries) {
            if (entry.title != QLatin1String("Recovered Project")) {
                EXPECT_TRUE(RecoveryEdits::isRecordedState(entry.project)) << entry.project.layers.front().name.toStdString();
            }
        }
        ++recovered;
        if (history.entries.size() > 1)
            ++withHistory;
        mostEntries = std::max(mostEntries, int(history.entries.size()));
    }
    // The kills must have landed while real work was being written, not only at start-up.
    EXPECT_GE(recovered, runs * 3 / 4 - 1);
    EXPECT_GE(withHistory, runs / 4);
    EXPECT_GE(mostEntries, 3);
}

}
