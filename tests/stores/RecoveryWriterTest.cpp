#include "stores/ProjectStore.h"
#include "stores/RecoveryWriter.h"

#include "StoreTestSupport.h"
#include "common/WriteGate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

PaintAutosaveSession sessionOf(const PaintProject& project)
{
    PaintAutosaveSession session;
    session.projects = {project};
    session.activeProjectID = project.id;
    session.savedAt = wholeSeconds(1'700'000'000);
    return session;
}

class RecoveryWriterTest : public PersistentStateTest {};

// While one session is being written, later ones wait; only the newest of them is written
// next, and the file ends with it.
TEST_F(RecoveryWriterTest, TheNewestSessionReplacesOnesNotStarted)
{
    const PaintProject first = projectWithLayer("first");
    const PaintProject second = edited(first, "second");
    const PaintProject third = edited(second, "third");
    WriteGate gate;
    RecoveryWriter writer;
    writer.setBeforeWriteHook(gate.hook());
    int finished = 0;
    QObject::connect(&writer, &RecoveryWriter::writeFinished, [&](const Status& outcome) {
        EXPECT_TRUE(outcome.ok()) << outcome.error().toStdString();
        ++finished;
    });

    const QString folder = AppPersistenceService::autosaveFolderPath();
    writer.submit(folder, sessionOf(first));
    ASSERT_TRUE(gate.waitUntilEntered(1));
    writer.submit(folder, sessionOf(second));
    writer.submit(folder, sessionOf(third));
    gate.release();
    writer.waitUntilIdle();

    EXPECT_EQ(gate.entered(), 2) << "the second session was dropped before it started";
    EXPECT_EQ(finished, 2);
    const std::optional<PaintAutosaveSession> written = AppPersistenceService::loadAutosavedSession();
    ASSERT_TRUE(written);
    EXPECT_EQ(written->projects, std::vector<PaintProject>{third});
}

// A recorded edit returns while its rewrite of the recovery file is still held open.
TEST_F(RecoveryWriterTest, RecordingAnEditDoesNotWaitForTheRecoveryFile)
{
    ProjectStore store(true);
    WriteGate gate;
    store.recoveryWriter().setBeforeWriteHook(gate.hook());
    const PaintProject project = projectWithLayer("a");
    store.setOpenProjects({project});
    store.setActiveProjectID(project.id);
    store.recordHistory(project.id, QStringLiteral("New Project"), QStringLiteral("plus.square"));

    ASSERT_TRUE(gate.waitUntilEntered(1));
    EXPECT_FALSE(QFile::exists(AppPersistenceService::autosavePath())) << "the write is still held";
    gate.release();
    store.waitForRecoveryWrites();
    const std::optional<PaintAutosaveSession> written = AppPersistenceService::loadAutosavedSession();
    ASSERT_TRUE(written);
    EXPECT_EQ(written->projects, store.openProjects());
}

// The hand-off to the writer reads nothing from disk on the editor's thread, and the writer
// reads no settings file either: the recovery preferences come from the settings in memory. A
// settings file too large to be one (which any reading sets aside) shows whether anyone read it.
TEST_F(RecoveryWriterTest, RecordingAnEditReadsNoFileOnTheEditorsThread)
{
    ProjectStore store(true);
    WriteGate gate;
    store.recoveryWriter().setBeforeWriteHook(gate.hook());
    const QString settingsPath = UserDefaults::filePaths().front();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(settingsPath).path()));
    {
        QFile oversized(settingsPath);
        ASSERT_TRUE(oversized.open(QIODevice::WriteOnly));
        ASSERT_TRUE(oversized.resize(qint64(5) << 20));
    }
    const PaintProject project = projectWithLayer("a");
    store.setOpenProjects({project});
    store.setActiveProjectID(project.id);
    store.recordHistory(project.id, QStringLiteral("New Project"), QStringLiteral("plus.square"));
    store.setOpenProject(0, edited(project, "b"));
    store.recordHistory(project.id, QStringLiteral("Paintbrush"), QStringLiteral("paintbrush"));

    ASSERT_TRUE(gate.waitUntilEntered(1));
    EXPECT_TRUE(QFile::exists(settingsPath)) << "the settings were read on the editor's thread";
    gate.release();
    store.waitForRecoveryWrites();
    EXPECT_TRUE(QFile::exists(settingsPath)) << "the preferences come from the settings in memory";
    const std::optional<PaintAutosaveSession> written = AppPersistenceService::loadAutosavedSession();
    ASSERT_TRUE(written);
    EXPECT_EQ(written->histories.at(project.id).entries.size(), 2u);
    QFile::remove(settingsPath + QStringLiteral(".unreadable"));
}

// Ending the session (a normal quit) waits for the write under way, drops the one queued
// behind it, deletes the file, and nothing written later brings it back.
TEST_F(RecoveryWriterTest, EndingTheSessionLeavesNoFileWhateverWasPending)
{
    auto store = std::make_unique<ProjectStore>(true);
    WriteGate gate;
    store->recoveryWriter().setBeforeWriteHook(gate.hook());
    const PaintProject project = projectWithLayer("a");
    store->setOpenProjects({project});
    store->setActiveProjectID(project.id);
    store->recordHistory(project.id, QStringLiteral("New Project"), QStringLiteral("plus.square"));
    ASSERT_TRUE(gate.waitUntilEntered(1));
    store->setOpenProject(0, edited(project, "b"));
    store->recordHistory(project.id, QStringLiteral("Paintbrush"), QStringLiteral("paintbrush"));

    // The write under way ends only once the ending has dropped the queued one.
    RecoveryWriter& writer = store->recoveryWriter();
    std::thread releaser([&gate, &writer] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!writer.isClosed() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        gate.release();
    });
    store->endRecoverySession();
    releaser.join();
    EXPECT_FALSE(QFile::exists(AppPersistenceService::autosavePath()));
    EXPECT_EQ(gate.entered(), 1) << "the queued session was dropped";

    store->setOpenProject(0, edited(store->openProjects()[0], "c"));
    store->recordHistory(project.id, QStringLiteral("Paintbrush"), QStringLiteral("paintbrush"));
    store->persistAutosavedSession();
    store.reset();
    EXPECT_FALSE(QFile::exists(AppPersistenceService::autosavePath()));
}

}
