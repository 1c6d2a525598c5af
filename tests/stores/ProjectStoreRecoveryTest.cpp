/*
 * Exercises crash recovery from both ends: what a ProjectStore writes to the recovery file after
 * edits, and what a new store makes of the file it finds. Sessions are prepared and read back
 * through AppPersistenceService, while stores built with true restore during construction and
 * write after a recorded step or persistAutosavedSession. The state shared between the two is the
 * file on disk, the preferences and the status line. A test calls waitForRecoveryWrites before it
 * judges the effect of a write, and a file or preference meant to shape restoring must be in place
 * before the store is constructed.
 */
#include "stores/ProjectStore.h"

#include "StoreTestSupport.h"
#include "models/png/PngCodec.h"
#include "services/platform/RecoveryPreferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <cerrno>
#include <functional>

#include <sys/stat.h>

namespace {

// Gives the permission bits of a path, or 0 when stat fails, so a missing file fails a comparison
// with 0600 or 0700 rather than passing unnoticed.
unsigned modeOf(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    // st_mode also carries the file type, so a regular file with mode 0600 reads as 0100600 until
    // the mask removes the upper bits.
    return info.st_mode & 0777;
}

// The helpers go straight to AppPersistenceService, so a test can prepare or inspect the recovery
// file without a store taking part. Those that use ASSERT return void, as GoogleTest requires, and
// a failure there ends only the helper, not the test that called it.
class ProjectStoreRecoveryTest : public PersistentStateTest {
protected:
    // Reads the file anew on each call, so two calls around a write can give different sessions.
    // An unreadable or absent file is recorded as a failure and then yields an empty session,
    // which lets the calling test go on to its own expectations without dereferencing an empty
    // optional.
    static PaintAutosaveSession written()
    {
        const AppPersistenceService::AutosaveRead read = AppPersistenceService::readAutosavedSession();
        EXPECT_EQ(read.outcome, AppPersistenceService::AutosaveReadOutcome::read) << read.problem.toStdString();
        return read.session.value_or(PaintAutosaveSession{});
    }
    static void write(const PaintAutosaveSession& session)
    {
        ASSERT_TRUE(AppPersistenceService::writeAutosavedSession(session).ok());
    }
    // A file where the Autosave folder belongs makes every recovery write fail, even for root.
    static void blockRecoveryFolder()
    {
        // The real folder has to go first, together with a recovery file in it, because a file
        // cannot be created under a name that a directory holds. The parent is made in case
        // nothing has been written yet. The QFile closes when it leaves scope but the empty file
        // stays, and that is what blocks the writes.
        const QString folder = AppPersistenceService::autosaveFolderPath();
        QDir(folder).removeRecursively();
        QDir().mkpath(QFileInfo(folder).path());
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    // Leaves nothing at the path, not even an empty folder, so the next write has to create the
    // folder again before it can succeed.
    static void unblockRecoveryFolder() { ASSERT_TRUE(QFile::remove(AppPersistenceService::autosaveFolderPath())); }
    // Each entry gets a fresh id, so two entries with the same project and title still compare as
    // different steps.
    static PaintHistoryEntry entry(const PaintProject& project, const QString& title)
    {
        return {QUuid::createUuid(), title, QStringLiteral("pencil"), project};
    }
};

TEST_F(ProjectStoreRecoveryTest, RecordedEditsAreWrittenWithTheirHistory)
{
    // The edit is put into the store before its step is recorded, because recordHistory is given
    // only the project's id, a title and a symbol and has to take the snapshot from the open
    // project. The file must then hold the project as last edited and the same history as the
    // store has.
    ProjectStore store(true);
    PaintProject project = projectWithLayer("a");
    store.setOpenProjects({project});
    store.setActiveProjectID(project.id);
    store.recordHistory(project.id, QStringLiteral("New Project"), QStringLiteral("plus.square"));
    store.setOpenProject(0, edited(store.openProjects()[0], "b"));
    store.recordHistory(project.id, QStringLiteral("Paintbrush"), QStringLiteral("paintbrush"));

    store.waitForRecoveryWrites();
    const PaintAutosaveSession session = written();
    ASSERT_EQ(session.projects.size(), 1u);
    EXPECT_EQ(session.projects[0], store.openProjects()[0]);
    EXPECT_EQ(session.activeProjectID, project.id);
    ASSERT_EQ(session.histories.count(project.id), 1u);
    EXPECT_EQ(session.histories.at(project.id), store.history(project.id));
}

TEST_F(ProjectStoreRecoveryTest, PreferencesShapeWhatIsWritten)
{
    ProjectStore store(true);
    PaintProject project = projectWithLayer("0");
    store.setOpenProjects({project});
    // The file must not carry an active id that matches none of its projects, so the id written is
    // the first project's and not the one set here.
    store.setActiveProjectID(QUuid::createUuid()); // not open: the first project is written as active
    for (int i = 0; i < 12; ++i) {
        store.setOpenProject(0, edited(store.openProjects()[0], QByteArray::number(i)));
        store.recordHistory(project.id, QStringLiteral("Step"), QStringLiteral("pencil"));
    }
    store.waitForRecoveryWrites();
    EXPECT_EQ(written().activeProjectID, project.id);
    EXPECT_EQ(written().histories.at(project.id).entries.size(), 12u);

    // Lowering the limit takes effect at the next write without a new step. Twelve entries with
    // the last one, index 11, selected are cut to ten: the two oldest go and the selection moves
    // down by two, to 9.
    setDefault(QLatin1String(RecoveryPreferences::historyEntryLimitKey), 10);
    store.persistAutosavedSession();
    store.waitForRecoveryWrites();
    EXPECT_EQ(written().histories.at(project.id).entries.size(), 10u);
    EXPECT_EQ(written().histories.at(project.id).selectedIndex, 9);

    // Turning histories off removes only the steps from the file. The project itself must still be
    // written, or the preference would cost the user the recovered work.
    setDefault(QLatin1String(RecoveryPreferences::keepHistoryKey), false);
    store.persistAutosavedSession();
    store.waitForRecoveryWrites();
    EXPECT_TRUE(written().histories.empty());
    EXPECT_EQ(written().projects.size(), 1u);
}

TEST_F(ProjectStoreRecoveryTest, RecoveryFolderAndFileArePrivate)
{
    PaintAutosaveSession session;
    session.projects = {projectWithLayer("a")};
    // The recovery file keeps dates in whole seconds, so sessions built here use such dates and
    // survive a round trip unchanged.
    session.savedAt = wholeSeconds(1);
    write(session);
    const QString path = AppPersistenceService::autosavePath();
    // The mode is checked at three levels: 0600 on the file, and 0700 on its folder and on the
    // folder above that. The listing includes hidden files, so a temporary copy left behind under
    // a dotted name would show up as well.
    EXPECT_TRUE(path.endsWith(QStringLiteral("/Sablecrest/Autosave/Recovery.sablecrestsession")));
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_EQ(modeOf(QFileInfo(path).path()), 0700);
    EXPECT_EQ(modeOf(QFileInfo(QFileInfo(path).path()).path()), 0700);
    EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Recovery.sablecrestsession"});
}

TEST_F(ProjectStoreRecoveryTest, RestoreNormalisesHistoriesAndActivatesAnOpenProject)
{
    PaintProject first = projectWithLayer("first");
    first.fileURL = QUrl::fromLocalFile(QStringLiteral("/home/me/First.sablecrest"));
    const PaintProject second = projectWithLayer("second");
    // A snapshot whose id and file binding differ from those of the project that owns the history.
    // Without being adapted on restore, an undo to it would swap the open project for one with
    // another id and no file.
    PaintProject foreignSnapshot = edited(first, "older");
    foreignSnapshot.id = QUuid::createUuid();
    foreignSnapshot.fileURL.reset();

    PaintAutosaveSession session;
    session.projects = {first, second};
    session.activeProjectID = QUuid::createUuid(); // names no restored project
    session.savedProjectFingerprints.insert_or_assign(first.id, ProjectFingerprint(QByteArray("fingerprint")));
    session.histories[first.id] = PaintHistoryState{{entry(foreignSnapshot, "Open Project"), entry(edited(first, "x"), "Paintbrush")}, 1};
    // Index 4 in a history of one entry points at nothing, so this history cannot be used as it
    // stands.
    session.histories[second.id] = PaintHistoryState{{entry(second, "New Project")}, 4}; // selection out of range
    session.savedAt = wholeSeconds(1);
    write(session);

    // The constructor does the whole restore, so the results can be read at once. As the stored
    // active id matches no project, the first restored one becomes active.
    ProjectStore store(true);
    ASSERT_EQ(store.openProjects().size(), 2u);
    EXPECT_EQ(store.activeProjectID(), first.id);
    EXPECT_EQ(store.statusMessage(), QStringLiteral("Restored autosaved work and history"));

    const PaintHistoryState firstHistory = store.history(first.id);
    ASSERT_EQ(firstHistory.entries.size(), 2u);
    EXPECT_EQ(firstHistory.selectedIndex, 1);
    EXPECT_EQ(firstHistory.entries[0].title, QStringLiteral("Open Project"));
    // The snapshot takes over the id and file URL of the restored project but keeps its own
    // pixels, "older".
    EXPECT_EQ(firstHistory.entries[0].project.id, first.id);
    EXPECT_EQ(firstHistory.entries[0].project.fileURL, first.fileURL);
    EXPECT_EQ(firstHistory.entries[0].project.layers[0].bitmapPNGData->bytes(), QByteArray("older"));
    // In the file this entry held the pixels "x", while the project held "first". The project
    // wins, so the selected entry and the open project agree from the start.
    EXPECT_EQ(firstHistory.entries[1].project, first) << "the selected entry is the restored project";

    // The history with the bad selection is replaced by a single entry made from the restored
    // project. Its title changes from "New Project" to "Recovered Project", which shows that it
    // was not merely given a corrected index.
    const PaintHistoryState secondHistory = store.history(second.id);
    ASSERT_EQ(secondHistory.entries.size(), 1u);
    EXPECT_EQ(secondHistory.entries[0].title, QStringLiteral("Recovered Project"));
    EXPECT_EQ(secondHistory.entries[0].symbolName, QStringLiteral("clock.arrow.circlepath"));
    EXPECT_EQ(secondHistory.entries[0].project, second);

    // Undo goes back to the older pixels but keeps the restored file binding.
    store.undo(first.id);
    EXPECT_EQ(store.openProjects()[0].layers[0].bitmapPNGData->bytes(), QByteArray("older"));
    EXPECT_EQ(store.openProjects()[0].fileURL, first.fileURL);
}

TEST_F(ProjectStoreRecoveryTest, WithKeepHistoryOffEveryProjectGetsARecoveredEntry)
{
    const PaintProject project = projectWithLayer("a");
    PaintAutosaveSession session;
    session.projects = {project};
    session.activeProjectID = project.id;
    // The file does hold two usable steps, so the single entry found afterwards is due to the
    // preference at restore time and not to a lack of data.
    session.histories[project.id] = PaintHistoryState{{entry(edited(project, "b"), "One"), entry(project, "Two")}, 1};
    session.savedAt = wholeSeconds(1);
    write(session);
    setDefault(QLatin1String(RecoveryPreferences::keepHistoryKey), false);

    ProjectStore store(true);
    // The message leaves out "and history", unlike the one shown when histories are restored too.
    EXPECT_EQ(store.statusMessage(), QStringLiteral("Restored autosaved work"));
    ASSERT_EQ(store.history(project.id).entries.size(), 1u);
    EXPECT_EQ(store.history(project.id).entries[0].title, QStringLiteral("Recovered Project"));
}

TEST_F(ProjectStoreRecoveryTest, RestoredNumbersContinueTheNewProjectNames)
{
    PaintAutosaveSession session;
    // Only a title made of the known words and a usable number may move a counter. The last number
    // is too large even for 64 bits and must not raise the count or wrap it. The highest valid
    // number wins, so "Untitled 12" gives 12 and the next title is "Untitled 13", while pasted
    // images have a counter of their own that ends at 3.
    for (const char* title : {"Untitled 12", "Pasted Image 3", "Untitled x", "Untitled 0", "Untitled -2", "Untitled +5",
                              "Untitled", "Untitled 99999999999999999999"})
        session.projects.push_back(projectWithLayer("a", QString::fromLatin1(title)));
    session.savedAt = wholeSeconds(1);
    write(session);

    ProjectStore store(true);
    EXPECT_EQ(store.untitledCount(), 12);
    EXPECT_EQ(store.pastedProjectCount(), 3);
    EXPECT_EQ(store.nextUntitledTitle(), QStringLiteral("Untitled 13"));
}

TEST_F(ProjectStoreRecoveryTest, SessionWithoutProjectsRestoresNothing)
{
    // A valid file with an empty project list is not an error. The store starts as if there were
    // nothing to recover, with no active project and the usual "Ready" instead of a message about
    // restoring.
    PaintAutosaveSession session;
    session.savedAt = wholeSeconds(1);
    write(session);
    ProjectStore store(true);
    EXPECT_TRUE(store.openProjects().empty());
    EXPECT_FALSE(store.activeProjectID());
    EXPECT_EQ(store.statusMessage(), QStringLiteral("Ready"));
}

TEST_F(ProjectStoreRecoveryTest, UnreadableFileIsMovedAsideNotOverwritten)
{
    // This is well-formed JSON whose project id cannot be parsed, so it gets past the syntax and
    // is refused for its content.
    const QByteArray damaged = R"({"projects": [{"id": "not a uuid"}]})";
    QDir().mkpath(AppPersistenceService::autosaveFolderPath());
    {
        // The inner scope closes the file, and with that flushes it, before the store tries to
        // read it.
        QFile file(AppPersistenceService::autosavePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(damaged);
    }
    ProjectStore store(true);
    EXPECT_TRUE(store.openProjects().empty());
    EXPECT_TRUE(store.statusMessage().startsWith(QStringLiteral("Restore failed: "))) << store.statusMessage().toStdString();
    EXPECT_TRUE(store.statusMessage().contains(QStringLiteral("Recovery.sablecrestsession.unreadable")));

    // The new work is written under the normal name. As the damaged file was moved away when the
    // store was constructed, this write cannot replace it, and its bytes must still be exactly
    // those put there above.
    const PaintProject project = projectWithLayer("a");
    store.setOpenProjects({project});
    store.recordHistory(project.id, QStringLiteral("New Project"), QStringLiteral("plus.square"));
    store.waitForRecoveryWrites();
    QFile kept(AppPersistenceService::autosavePath() + QStringLiteral(".unreadable"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), damaged);
    EXPECT_EQ(written().projects.size(), 1u);
}

TEST_F(ProjectStoreRecoveryTest, AWriteRemovesTemporaryCopiesLeftByAKilledWriteAndKeepsSetAsideFiles)
{
    const QString folder = AppPersistenceService::autosaveFolderPath();
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString base = AppPersistenceService::autosavePath();
    // Both names end in a dot and exactly six letters or digits, the form a temporary copy has.
    // The names to keep come close to it: "abc" has three characters, "a1b2c3d" has seven, and the
    // set-aside files end in "unreadable" or a number after it. A looser match would delete files
    // that may hold the user's only copy.
    const QStringList leftovers = {base + ".iCaQJx", base + ".A1b2C3"};
    const QStringList kept = {base + ".unreadable", base + ".unreadable.2", base + ".abc", base + ".a1b2c3d"};
    for (const QString& path : leftovers + kept) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    PaintAutosaveSession session;
    session.savedAt = QDateTime::currentDateTimeUtc();
    write(session);
    for (const QString& path : leftovers)
        EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
    // The files that stay are checked after the same write that removed the leftovers, so one pass
    // has to tell the two groups apart.
    for (const QString& path : kept)
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
    EXPECT_TRUE(QFile::exists(base));
}

TEST_F(ProjectStoreRecoveryTest, OversizedProjectIsRefused)
{
    PaintProject huge = projectWithLayer("a");
    // Only the stated canvas is huge, 100000 by 100000 or ten thousand million pixels, while the
    // layer data is a single byte. Writing it succeeds, so it is the reader that has to refuse the
    // size, and the store then sets the file aside like other unreadable ones.
    huge.canvasWidth = 100000;
    huge.canvasHeight = 100000;
    PaintAutosaveSession session;
    session.projects = {huge};
    session.savedAt = wholeSeconds(1);
    write(session);

    EXPECT_EQ(AppPersistenceService::readAutosavedSession().outcome, AppPersistenceService::AutosaveReadOutcome::unreadable);
    ProjectStore store(true);
    EXPECT_TRUE(store.openProjects().empty());
    EXPECT_TRUE(QFile::exists(AppPersistenceService::autosavePath() + QStringLiteral(".unreadable")));
}

TEST_F(ProjectStoreRecoveryTest, FailedWriteIsReportedOnceUntilAWriteSucceeds)
{
    // A file where the Autosave folder belongs makes every write fail, even for root.
    const QString folder = AppPersistenceService::autosaveFolderPath();
    QDir().mkpath(QFileInfo(folder).path());
    // The empty file outlives the QFile that made it. The lambda expects the name to be free,
    // which is why the folder is removed before its second use below.
    auto block = [&] {
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    };
    block();

    ProjectStore store(true);
    const PaintProject project = projectWithLayer("a");
    store.setOpenProjects({project});
    store.recordHistory(project.id, QStringLiteral("New Project"), QStringLiteral("plus.square"));
    store.waitForRecoveryWrites();
    EXPECT_TRUE(store.statusMessage().startsWith(QStringLiteral("Autosave failed: "))) << store.statusMessage().toStdString();

    // Another message replaces the report so that a repeated one would be noticed when the next
    // write fails too.
    store.setStatusMessage(QStringLiteral("Pixel grid on"));
    store.setOpenProject(0, edited(store.openProjects()[0], "b"));
    store.recordHistory(project.id, QStringLiteral("Paintbrush"), QStringLiteral("paintbrush"));
    store.waitForRecoveryWrites();
    EXPECT_EQ(store.statusMessage(), QStringLiteral("Pixel grid on")) << "said once";

    // With the blocking file gone a write succeeds, and this ends the run of failures. The next
    // failure counts as a new one and has to be reported again.
    ASSERT_TRUE(QFile::remove(folder));
    store.persistAutosavedSession();
    store.waitForRecoveryWrites();
    EXPECT_EQ(written().projects.size(), 1u);

    // The successful write has put a real folder with a recovery file here, and it must be removed
    // before a plain file can take its name.
    QDir(folder).removeRecursively();
    block();
    store.persistAutosavedSession();
    store.waitForRecoveryWrites();
    EXPECT_TRUE(store.statusMessage().startsWith(QStringLiteral("Autosave failed: ")));
}

// A save's outcome is what the user must learn. Recovery writes that fail around it (a full disk
// fails both) do not replace it; the user's next command ends that, and its failing write is
// then said.
TEST_F(ProjectStoreRecoveryTest, ASaveOutcomeStandsUntilTheNextCommandWhateverTheRecoveryWriterSays)
{
    QTemporaryDir folder;
    // A plain file named "Taken" makes the path "Taken/Photo.sablecrest" impossible to create, so
    // the first case has a save that fails and the second, next to it, one that succeeds.
    QFile taken(folder.filePath(QStringLiteral("Taken")));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly)) << "a file where the package's folder belongs";
    const struct {
        const char* file;
        const char* outcome;
    } cases[] = {
        {"Taken/Photo.sablecrest", "Save failed: "},
        {"Photo.sablecrest", "Saved Photo.sablecrest"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Blocked before the store exists, so there is no successful recovery write in this round
        // that could influence the status line.
        blockRecoveryFolder();
        ProjectStore store(true);
        QImage pixels(8, 6, QImage::Format_ARGB32);
        pixels.fill(Qt::red);
        PaintProject project = projectWithLayer(PngCodec::encode(pixels)->bytes(), QStringLiteral("Photo"));
        project.fileURL = QUrl::fromLocalFile(folder.filePath(QString::fromLatin1(c.file)));
        store.setOpenProjects({project});
        store.setActiveProjectID(project.id);
        store.recordHistory(project.id, QStringLiteral("Pencil"), QStringLiteral("pencil"));
        store.saveActiveProject();
        // The text is taken before the wait. Reports of failed recovery writes may still be
        // outstanding at this point, and after the wait the line must read the same.
        const QString saved = store.statusMessage();
        ASSERT_TRUE(saved.startsWith(QLatin1String(c.outcome))) << saved.toStdString();
        store.waitForRecoveryWrites();
        EXPECT_EQ(store.statusMessage().toStdString(), saved.toStdString());

        // A recorded step counts as the user's next command. From here the save's outcome no
        // longer holds the line, and the failure of the write that follows is shown.
        PaintProject renamed = store.openProjects()[0];
        renamed.layers[0].name = QStringLiteral("Ink");
        store.setOpenProject(0, renamed);
        store.recordHistory(project.id, QStringLiteral("Layer Properties"), QStringLiteral("slider.horizontal.3"));
        store.waitForRecoveryWrites();
        EXPECT_TRUE(store.statusMessage().startsWith(QStringLiteral("Autosave failed: "))) << store.statusMessage().toStdString();
        unblockRecoveryFolder();
    }
}

// Once recovery writes succeed again (space was freed), their failure no longer stands: the
// line goes back to the outcome the failure had replaced, or to "Ready" when that was a failure
// of its own (a save that failed on the same full disk) or a save's outcome, and edits have come
// after it. An outcome shown since stays.
TEST_F(ProjectStoreRecoveryTest, AnAutosaveFailureThatHasRecoveredDoesNotStand)
{
    QTemporaryDir files;
    QFile taken(files.filePath(QStringLiteral("Taken")));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly)) << "a file where the package's folder belongs";
    const struct {
        const char* name;
        std::function<void(ProjectStore&)> before; // the outcome on the line when the disk fills
        const char* afterRecovery;                  // empty: the outcome itself
    } cases[] = {
        {"a command's outcome", [](ProjectStore& store) { store.setStatusMessage(QStringLiteral("Pixel grid on")); }, ""},
        // "Saved …" says the project is as its file: not so after the edits that came since.
        {"a save",
         [&](ProjectStore& store) {
             PaintProject project = store.openProjects()[0];
             QImage pixels(8, 6, QImage::Format_ARGB32);
             pixels.fill(Qt::red);
             project.layers[0].bitmapPNGData = PngCodec::encode(pixels);
             project.fileURL = QUrl::fromLocalFile(files.filePath(QStringLiteral("Poster.sablecrest")));
             store.setOpenProject(0, project);
             store.saveActiveProject();
             store.waitForRecoveryWrites();
             ASSERT_EQ(store.statusMessage(), QStringLiteral("Saved Poster.sablecrest"));
             // In whole seconds, as the recovery file writes dates, for the comparison below.
             project = store.openProjects()[0];
             project.lastModified = wholeSeconds(project.lastModified.toSecsSinceEpoch());
             store.setOpenProject(0, project);
         },
         "Ready"},
        {"a failed save",
         [&](ProjectStore& store) {
             // The file from the start of the test stands where a folder is needed, so this save
             // fails for a reason that has nothing to do with recovery writes.
             PaintProject project = store.openProjects()[0];
             project.fileURL = QUrl::fromLocalFile(files.filePath(QStringLiteral("Taken/Photo.sablecrest")));
             store.setOpenProject(0, project);
             store.saveActiveProject();
         },
         "Ready"},
        {"a failed open",
         [](ProjectStore& store) {
             ASSERT_FALSE(store.createProject(QUrl::fromLocalFile(QStringLiteral("/nonexistent/photo.png"))));
         },
         "Ready"},
        // Whether a message is a failure is said by the command, not read from its words.
        {"an outcome that reads like a failure", // an opened file's name can say anything
         [](ProjectStore& store) { store.setStatusMessage(QStringLiteral("Opened Scan failed: retry.png")); }, ""},
        {"a failure in other words",
         [](ProjectStore& store) {
             store.setStatusMessage(QStringLiteral("The layer could not be exported"), StatusKind::failure);
         },
         "Ready"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // From the second case on, the constructor restores the session the previous case left on
        // disk. Setting the open projects replaces it, so each case works on a project of its own.
        ProjectStore store(true);
        const PaintProject project = projectWithLayer("a");
        store.setOpenProjects({project});
        store.setActiveProjectID(project.id);
        // One user command with its recovery write finished: the project changes, the step is
        // recorded, and the wait lets the result of the write reach the status line.
        auto edit = [&](const QByteArray& pixels) {
            store.setOpenProject(0, edited(store.openProjects()[0], pixels));
            store.recordHistory(project.id, QStringLiteral("Paintbrush"), QStringLiteral("paintbrush"));
            store.waitForRecoveryWrites();
        };
        // The outcome has to be on the line, and noted, before the folder is blocked, because the
        // failing write that follows replaces it.
        c.before(store);
        const QString outcome = store.statusMessage();
        blockRecoveryFolder();
        edit("b");
        // The whole message is compared here, including the folder's path and the system's text
        // for ENOTDIR, which fits a plain file standing where a directory is expected.
        EXPECT_EQ(store.statusMessage().toStdString(),
                  QStringLiteral("Autosave failed: The folder %1 could not be created: %2.")
                      .arg(AppPersistenceService::autosaveFolderPath(), qt_error_string(ENOTDIR))
                      .toStdString());
        unblockRecoveryFolder();
        edit("c");
        // An empty afterRecovery begins with the terminating zero, so the test of its first
        // character picks the noted outcome. "Ready" begins with a letter and is itself the
        // expected text.
        EXPECT_EQ(store.statusMessage().toStdString(), *c.afterRecovery ? c.afterRecovery : outcome.toStdString());

        // The second round puts a new message on the line while the failure still stands. When
        // writing works again there is no failure left to take back, so "Pixel grid off" must
        // stay.
        blockRecoveryFolder();
        edit("d");
        EXPECT_TRUE(store.statusMessage().startsWith(QStringLiteral("Autosave failed: ")));
        store.setStatusMessage(QStringLiteral("Pixel grid off"));
        unblockRecoveryFolder();
        edit("e");
        EXPECT_EQ(store.statusMessage().toStdString(), "Pixel grid off");
        // Recovery must bring back the writing as well as the message: the file holds the last
        // edit, "e", and not the state from before the folder was blocked.
        EXPECT_EQ(written().projects, store.openProjects());
    }
}

// A failure the recovery write replaced with no command since is still the last outcome.
TEST_F(ProjectStoreRecoveryTest, AFailureWithNoCommandSinceComesBackWhenAutosaveRecovers)
{
    ProjectStore store(true);
    const PaintProject project = projectWithLayer("a");
    store.setOpenProjects({project});
    store.setActiveProjectID(project.id);
    // The step is recorded and written before the failed open, so no command follows that failure.
    // In the test above an edit did follow it, and there the line ended at "Ready".
    store.recordHistory(project.id, QStringLiteral("Paintbrush"), QStringLiteral("paintbrush"));
    store.waitForRecoveryWrites();
    ASSERT_FALSE(store.createProject(QUrl::fromLocalFile(QStringLiteral("/nonexistent/photo.png"))));
    const QString failed = store.statusMessage();
    ASSERT_TRUE(failed.startsWith(QStringLiteral("Open failed: ")));
    blockRecoveryFolder();
    // Persisting writes the session without recording a step, so it does not count as a command
    // and the failed open remains the last outcome.
    store.persistAutosavedSession(); // the tab chosen again
    store.waitForRecoveryWrites();
    EXPECT_TRUE(store.statusMessage().startsWith(QStringLiteral("Autosave failed: ")));
    unblockRecoveryFolder();
    store.persistAutosavedSession();
    store.waitForRecoveryWrites();
    EXPECT_EQ(store.statusMessage(), failed);
}

TEST_F(ProjectStoreRecoveryTest, SessionFileRoundTripsAndReadsMissingKeysAsEmpty)
{
    PaintAutosaveSession session;
    const PaintProject project = projectWithLayer(QByteArray(200'000, 'z'));
    session.projects = {project};
    session.activeProjectID = project.id;
    // The length is passed because the data begins with a zero byte. Without it the constructor
    // would stop there and the fingerprint would be empty.
    session.savedProjectFingerprints.insert_or_assign(project.id, ProjectFingerprint(QByteArray("\x00\x01\xff", 3)));
    // A fingerprint made from a project, as the store makes them: written as it is made, not kept.
    const PaintProject saved = projectWithLayer(QByteArray(300'001, 's'));
    const ProjectFingerprint made = *ProjectFingerprint::of(saved);
    session.projects.push_back(saved);
    session.savedProjectFingerprints.insert_or_assign(saved.id, made);
    session.histories[project.id] = PaintHistoryState{{entry(project, "One"), entry(edited(project, "b"), "Two")}, 0};
    session.savedAt = wholeSeconds(1'700'000'123);
    write(session);
    // Writing the session must not leave the fingerprint's bytes in memory. The one read back
    // still has to match the project it was made from, which the last expectation checks.
    EXPECT_FALSE(made.holdsBytes());
    EXPECT_EQ(written(), session);
    EXPECT_TRUE(written().savedProjectFingerprints.at(saved.id).matches(saved));

    // Opening for writing truncates the earlier session. What remains has only the project list
    // and an unknown key: the unknown key is ignored and the missing ones read as empty.
    QFile file(AppPersistenceService::autosavePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"projects": [], "unknown": 1})");
    file.close();
    // With no date in the file, savedAt must not be earlier than about the time of reading. The
    // second taken off allows for a time cut to whole seconds.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    const PaintAutosaveSession minimal = written();
    EXPECT_TRUE(minimal.projects.empty());
    EXPECT_FALSE(minimal.activeProjectID);
    EXPECT_TRUE(minimal.savedProjectFingerprints.empty());
    EXPECT_TRUE(minimal.histories.empty());
    EXPECT_GE(minimal.savedAt, before);

    // The three contents fail in different ways: the project list is missing, the text is not
    // JSON, and the histories hold a key that is no id with a value that is no history. So the
    // project list is required, and a key that is present must be valid even where leaving it out
    // is allowed.
    for (const QByteArray& bad : {QByteArray("{}"), QByteArray("not json"), QByteArray(R"({"projects": [], "histories": {"x": 1}})")}) {
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bad);
        // Closing flushes the bytes for the reader and lets the same QFile be opened again in the
        // next round.
        file.close();
        EXPECT_EQ(AppPersistenceService::readAutosavedSession().outcome, AppPersistenceService::AutosaveReadOutcome::unreadable)
            << bad.constData();
    }
    // The last bad content is still on disk, so loading gives nothing. After clearing, the outcome
    // is absent and no longer unreadable, and clearing a second time has no file to remove.
    EXPECT_FALSE(AppPersistenceService::loadAutosavedSession());
    AppPersistenceService::clearAutosavedSession();
    EXPECT_EQ(AppPersistenceService::readAutosavedSession().outcome, AppPersistenceService::AutosaveReadOutcome::absent);
    AppPersistenceService::clearAutosavedSession();
}

}
