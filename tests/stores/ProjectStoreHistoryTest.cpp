/*
 * Checks the undo history that a ProjectStore keeps for a project: what a recording adds or drops,
 * how undo, redo and restore move through the entries, and what comes back from an entry. The
 * fixture opens one project and keeps its id. Edits go in through setOpenProject, which by itself
 * adds no entry; a step exists once recordHistory is called. The tests therefore alternate between
 * editing and recording, then compare the entries, the selected index and the layer bytes.
 */
#include "stores/ProjectStore.h"

#include "StoreTestSupport.h"

#include <QFile>

namespace {

class ProjectStoreHistoryTest : public PersistentStateTest {
protected:
    // A store with one open, active project; the canvas edits it through setOpenProject.
    void open(ProjectStore& store, const PaintProject& project)
    {
        store.setOpenProjects({project});
        store.setActiveProjectID(project.id);
        id = project.id;
    }
    void edit(ProjectStore& store, const QByteArray& pixels)
    {
        // Replaces the whole project at index 0 with an edited copy, so open must have run first:
        // front() on an empty list is undefined.
        store.setOpenProject(0, edited(store.openProjects().front(), pixels));
    }
    QStringList titles(const ProjectStore& store) const
    {
        QStringList list;
        for (const PaintHistoryEntry& entry : store.history(id).entries)
            list << entry.title;
        return list;
    }
    QUuid id;
};

TEST_F(ProjectStoreHistoryTest, FirstRecordStartsTheHistory)
{
    ProjectStore store(false);
    // An id the store does not know gives an empty history with index -1, so a caller can ask
    // without checking first.
    EXPECT_TRUE(store.history(QUuid::createUuid()).entries.empty());
    EXPECT_EQ(store.history(QUuid::createUuid()).selectedIndex, -1);

    open(store, projectWithLayer("a"));
    store.recordHistory(id, QStringLiteral("New Project"), QStringLiteral("plus.square"));
    const PaintHistoryState history = store.history(id);
    ASSERT_EQ(history.entries.size(), 1u);
    EXPECT_EQ(history.selectedIndex, 0);
    EXPECT_EQ(history.entries[0].symbolName, QStringLiteral("plus.square"));
    EXPECT_EQ(history.entries[0].project, store.openProjects().front());
}

TEST_F(ProjectStoreHistoryTest, RecordAfterUndoDropsTheRedoStep)
{
    ProjectStore store(false);
    open(store, projectWithLayer("a"));
    store.recordHistory(id, QStringLiteral("New Project"), QStringLiteral("plus.square"));
    edit(store, "b");
    store.recordHistory(id, QStringLiteral("Paintbrush"), QStringLiteral("paintbrush"));
    store.undo(id);
    EXPECT_EQ(store.openProjects().front().layers[0].bitmapPNGData->bytes(), QByteArray("a"));

    // Undo left index 0 selected with Paintbrush still after it as the redo step. The recording
    // below cuts off what follows index 0 and then appends, so New Project, Paintbrush becomes New
    // Project, Eraser with index 1, and the redo has nothing to move to.
    edit(store, "c");
    store.recordHistory(id, QStringLiteral("Eraser"), QStringLiteral("eraser"));
    EXPECT_EQ(titles(store), (QStringList{"New Project", "Eraser"}));
    EXPECT_EQ(store.history(id).selectedIndex, 1);
    store.redo(id);
    EXPECT_EQ(store.history(id).selectedIndex, 1);
    EXPECT_EQ(store.openProjects().front().layers[0].bitmapPNGData->bytes(), QByteArray("c"));
}

TEST_F(ProjectStoreHistoryTest, RecordOfTheUndoneStateOnlyDropsTheRedoStep)
{
    ProjectStore store(false);
    open(store, projectWithLayer("a"));
    store.recordHistory(id, QStringLiteral("New Project"), QStringLiteral("plus.square"));
    edit(store, "b");
    store.recordHistory(id, QStringLiteral("Paintbrush"), QStringLiteral("paintbrush"));
    store.undo(id);
    // The open project now equals the entry at index 0, so no entry named Nothing is added. The
    // recording still removes Paintbrush, which is why the redo afterwards stays at 0.
    store.recordHistory(id, QStringLiteral("Nothing"), QStringLiteral("nothing"));
    EXPECT_EQ(titles(store), QStringList{"New Project"});
    EXPECT_EQ(store.history(id).selectedIndex, 0);
    store.redo(id);
    EXPECT_EQ(store.history(id).selectedIndex, 0);
}

TEST_F(ProjectStoreHistoryTest, UnchangedProjectRecordsNothingAndWritesNothing)
{
    ProjectStore store(true);
    open(store, projectWithLayer(QByteArray(1000, 'a')));
    store.recordHistory(id, QStringLiteral("New Project"), QStringLiteral("plus.square"));
    const QString path = AppPersistenceService::autosavePath();
    // The file may still be on its way after the recording returns, so the wait must come before
    // the check. Removing the file then makes its later presence proof of a new write.
    store.waitForRecoveryWrites();
    ASSERT_TRUE(QFile::exists(path));
    ASSERT_TRUE(QFile::remove(path));

    // An equal project whose layer bytes live in another buffer is still unchanged.
    PaintProject same = store.openProjects().front();
    same.layers[0].bitmapPNGData = PngData(QByteArray(1000, 'a'));
    store.setOpenProject(0, same);
    store.recordHistory(id, QStringLiteral("Again"), QStringLiteral("again"));
    EXPECT_EQ(store.history(id).entries.size(), 1u);
    store.waitForRecoveryWrites();
    EXPECT_FALSE(QFile::exists(path));

    edit(store, "changed");
    store.recordHistory(id, QStringLiteral("Paintbrush"), QStringLiteral("paintbrush"));
    EXPECT_EQ(store.history(id).entries.size(), 2u);
    store.waitForRecoveryWrites();
    EXPECT_TRUE(QFile::exists(path));
}

TEST_F(ProjectStoreHistoryTest, OnlyTheModificationDateChangedIsAChange)
{
    ProjectStore store(false);
    open(store, projectWithLayer("a"));
    store.recordHistory(id, QStringLiteral("New Project"), QStringLiteral("plus.square"));
    // The pixels stay the same and the date moves by 60 seconds: the comparison that decides
    // whether to record covers the date too.
    PaintProject stamped = store.openProjects().front();
    stamped.lastModified = stamped.lastModified.addSecs(60);
    store.setOpenProject(0, stamped);
    store.recordHistory(id, QStringLiteral("Touch"), QStringLiteral("hand.point.up"));
    EXPECT_EQ(store.history(id).entries.size(), 2u);
}

TEST_F(ProjectStoreHistoryTest, RestoreKeepsTheFileBindingAndActivatesTheProject)
{
    ProjectStore store(false);
    const PaintProject other = projectWithLayer("other");
    PaintProject project = projectWithLayer("a", QStringLiteral("Untitled"));
    store.setOpenProjects({project, other});
    store.setActiveProjectID(project.id);
    id = project.id;
    store.recordHistory(id, QStringLiteral("New Project"), QStringLiteral("plus.square"));
    store.setOpenProject(0, edited(store.openProjects()[0], "b"));
    store.recordHistory(id, QStringLiteral("Paintbrush"), QStringLiteral("paintbrush"));

    // Saved under a new name, then the other tab is shown.
    PaintProject saved = store.openProjects()[0];
    // The new URL is set without recording, so neither history entry holds it. It has to come from
    // the open project when the first entry is restored, whereas the pixels and the modification
    // date come from the entry.
    saved.fileURL = QUrl::fromLocalFile(QStringLiteral("/home/me/Poster.sablecrest"));
    store.setOpenProject(0, saved);
    store.setActiveProjectID(other.id);

    const QUuid firstEntry = store.history(id).entries[0].id;
    store.restoreHistory(id, firstEntry);
    const PaintProject& restored = store.openProjects()[0];
    EXPECT_EQ(restored.layers[0].bitmapPNGData->bytes(), QByteArray("a"));
    EXPECT_EQ(restored.fileURL, saved.fileURL);
    EXPECT_EQ(restored.id, id);
    EXPECT_EQ(restored.lastModified, project.lastModified);
    EXPECT_EQ(store.activeProjectID(), id);
    EXPECT_EQ(store.history(id).selectedIndex, 0);
    EXPECT_EQ(store.history(id).entries.size(), 2u);
    EXPECT_EQ(store.statusMessage(), QStringLiteral("Restored New Project"));
}

TEST_F(ProjectStoreHistoryTest, ViewsReactingToARestoreDoNotRecordIt)
{
    ProjectStore store(false);
    open(store, projectWithLayer("a"));
    store.recordHistory(id, QStringLiteral("New Project"), QStringLiteral("plus.square"));
    edit(store, "b");
    store.recordHistory(id, QStringLiteral("Paintbrush"), QStringLiteral("paintbrush"));
    // Connected after the two recordings, so that the undo is what sets it off. A recording
    // accepted in the middle of the undo could add Echo or cut off Paintbrush.
    QObject::connect(&store, &ProjectStore::openProjectsChanged, [&] {
        store.recordHistory(id, QStringLiteral("Echo"), QStringLiteral("echo"));
    });
    store.undo(id);
    EXPECT_EQ(titles(store), (QStringList{"New Project", "Paintbrush"}));
    EXPECT_EQ(store.history(id).selectedIndex, 0);
}

TEST_F(ProjectStoreHistoryTest, UnknownIdsAndEdgesDoNothing)
{
    ProjectStore store(false);
    open(store, projectWithLayer("a"));
    // An id that is not open creates no history at all, not even an empty one.
    store.recordHistory(QUuid::createUuid(), QStringLiteral("Closed"), QStringLiteral("xmark"));
    EXPECT_TRUE(store.histories().empty());

    store.recordHistory(id, QStringLiteral("New Project"), QStringLiteral("plus.square"));
    // With a single entry at index 0 there is no step on either side. The two restores then fail
    // on an unknown entry and on an unknown project, and the status staying at Ready shows that
    // nothing was reported.
    store.undo(id);
    store.redo(id);
    store.restoreHistory(id, QUuid::createUuid());
    store.restoreHistory(QUuid::createUuid(), store.history(id).entries[0].id);
    EXPECT_EQ(store.statusMessage(), QStringLiteral("Ready"));
    EXPECT_EQ(store.history(id).selectedIndex, 0);
}

}
