#include "stores/ProjectStore.h"
#include "stores/RecoveryWriter.h"

#include "StoreTestSupport.h"
#include "common/WriteGate.h"
#include "models/pixels/CopyOnWriteImage.h"
#include "models/pixels/PixelCache.h"
#include "models/png/PngCodec.h"
#include "models/png/PngTestSupport.h"
#include "support/MemoryShortage.h"

#include <QPainter>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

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

// With no thread waiting for the writer, a finished write still reaches the writer's own thread,
// through its event loop.
TEST_F(RecoveryWriterTest, AFinishedWriteIsReportedOnTheWritersThreadWithNobodyWaiting)
{
    const PaintProject project = projectWithLayer("a");
    RecoveryWriter writer;
    std::vector<Status> outcomes;
    std::vector<QThread*> reportedOn;
    QObject::connect(&writer, &RecoveryWriter::writeFinished, [&](const Status& outcome) {
        outcomes.push_back(outcome);
        reportedOn.push_back(QThread::currentThread());
    });

    writer.submit(AppPersistenceService::autosaveFolderPath(), sessionOf(project));
    ASSERT_TRUE(waitUntil([&] { return !outcomes.empty(); }));
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_TRUE(outcomes.front().ok()) << outcomes.front().error().toStdString();
    EXPECT_EQ(reportedOn.front(), writer.thread());
    const std::optional<PaintAutosaveSession> written = AppPersistenceService::loadAutosavedSession();
    ASSERT_TRUE(written);
    EXPECT_EQ(written->projects, std::vector<PaintProject>{project});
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


// Told that the background makes bytes still to be made, the writer does not make them beside the
// editor: a session waits for them, not started (a newer one still replaces it), and is written
// once they are made; a thread that waits for the writer has it make them at once.
TEST_F(RecoveryWriterTest, ASessionWaitsForBytesTheBackgroundMakesUnlessTheWriterIsAwaited)
{
    struct Later {
        PngData png;
        std::shared_ptr<std::atomic<int>> makes = std::make_shared<std::atomic<int>>(0);
        std::shared_ptr<std::thread::id> madeOn = std::make_shared<std::thread::id>();
    };
    const auto later = [](const QByteArray& pixels) {
        Later value;
        value.png = PngData::later([pixels, makes = value.makes, madeOn = value.madeOn] {
            ++*makes;
            *madeOn = std::this_thread::get_id();
            return std::vector<QByteArray>{pixels};
        });
        return value;
    };
    const auto projectOf = [](const Later& value, const char* title) {
        PaintProject project = projectWithLayer("pixels", QString::fromUtf8(title));
        project.layers.front().bitmapPNGData = value.png;
        return project;
    };
    RecoveryWriter writer;
    writer.waitForBytesMadeInBackground(true);
    std::atomic<int> writes{0};
    writer.setBeforeWriteHook([&] { ++writes; });
    const QString folder = AppPersistenceService::autosaveFolderPath();

    const Later first = later("first"), second = later("second");
    writer.submit(folder, sessionOf(projectOf(first, "first")));
    EXPECT_TRUE(writer.holdsSessionWaitingForBytes());
    writer.submit(folder, sessionOf(projectOf(second, "second")));
    EXPECT_TRUE(writer.holdsSessionWaitingForBytes());
    second.png.make(); // as the background makes them
    writer.bytesMade();
    writer.waitUntilIdle();
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(first.makes->load(), 0) << "the session replaced before it started made nothing";
    EXPECT_EQ(*second.madeOn, std::this_thread::get_id());
    std::optional<PaintAutosaveSession> written = AppPersistenceService::loadAutosavedSession();
    ASSERT_TRUE(written);
    EXPECT_EQ(written->projects.front().title, "second");

    const Later third = later("third");
    writer.submit(folder, sessionOf(projectOf(third, "third")));
    writer.waitUntilIdle();
    EXPECT_EQ(third.makes->load(), 1);
    EXPECT_NE(*third.madeOn, std::this_thread::get_id()) << "made by the writer, which was waited for";
    written = AppPersistenceService::loadAutosavedSession();
    ASSERT_TRUE(written);
    EXPECT_EQ(written->projects.front().title, "third");
}

// A session holding bytes that memory is too short to make (a large edit compressed later) is
// not written: the write says why, the file is left as it was, and the same session is tried
// again; once memory is back it is written whole.
TEST_F(RecoveryWriterTest, AWriteThatRunsOutOfMemoryIsReportedAndTriedAgain)
{
    PixelCache pixels;
    const QImage layer = PngTestSupport::randomImage(1100, 1000, 31, true);
    const PngData basis = *pixels.encode(layer);
    pixels.holdBackground(true);
    const std::shared_ptr<CopyOnWriteImage> edit = CopyOnWriteImage::over(pixels.rowsOf(basis));
    ASSERT_TRUE(edit->take(0, layer.height()));
    QImage expected = layer.copy();
    for (QImage* image : {&edit->paintable(), &expected})
        QPainter(image).fillRect(QRect(100, 0, 300, 1000), QColor(90, 20, 160));
    const std::optional<PixelCache::EditEncoding> encoded = pixels.encodeEdit(edit, basis);
    ASSERT_TRUE(encoded);
    ASSERT_FALSE(encoded->png.isMade());
    PaintProject project = projectWithLayer("a");
    project.canvasWidth = layer.width();
    project.canvasHeight = layer.height();
    project.layers.front().bitmapPNGData = encoded->png;

    RecoveryWriter writer;
    std::vector<Status> outcomes;
    QObject::connect(&writer, &RecoveryWriter::writeFinished, [&](const Status& outcome) { outcomes.push_back(outcome); });
    {
        const MemoryShortage::Simulation shortage;
        writer.submit(AppPersistenceService::autosaveFolderPath(), sessionOf(project));
        writer.waitUntilIdle();
        ASSERT_EQ(outcomes.size(), 1u);
        EXPECT_FALSE(outcomes.front().ok());
        EXPECT_TRUE(outcomes.front().error().contains("not enough memory")) << outcomes.front().error().toStdString();
        EXPECT_FALSE(QFile::exists(AppPersistenceService::autosavePath()));
    }
    writer.waitUntilIdle(); // the session waiting to be tried again is tried now
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_TRUE(outcomes.back().ok()) << outcomes.back().error().toStdString();
    const std::optional<PaintAutosaveSession> written = AppPersistenceService::loadAutosavedSession();
    ASSERT_TRUE(written);
    ASSERT_EQ(written->projects.size(), 1u);
    EXPECT_EQ(PngCodec::decode(*written->projects.front().layers.front().bitmapPNGData), expected);
    pixels.holdBackground(false);
}

}
