/*
 * Tests the general state of a project store: its initial values, its change signals, the active
 * project, titles and what happens at start-up. The constructor's flag decides whether stored
 * state is involved. With true, the store loads recents, settings and autosaved work, so tests
 * must plant these before building it. With false, it starts from fixed values and leaves the
 * defaults and the autosave file untouched.
 */
#include "stores/ProjectStore.h"

#include "StoreTestSupport.h"
#include "services/platform/RecoveryPreferences.h"

#include <QFile>

namespace {

class ProjectStoreStateTest : public PersistentStateTest {};

// Fills the settings, the recents and the autosave file first, so that each of them has something
// a store could wrongly pick up.
TEST_F(ProjectStoreStateTest, WithPersistenceOffStartsFromTheInitialValuesWhateverIsStored)
{
    PaintAppSettings stored;
    stored.brushSize = 40;
    stored.selectedTool = PaintTool::eraser;
    setDefault(QLatin1String(AppPersistenceService::settingsKey), *PaintAppSettingsCodec::encode(stored));
    const RecentProject recent{QStringLiteral("A"), QUrl::fromLocalFile(QStringLiteral("/tmp/A.sablecrest")), wholeSeconds(1)};
    setDefault(QStringLiteral("Sablecrest.recents"), *JsonCodec::encodeRecentProjects({recent}));
    {
        // The scope ends this store before the one under test is built, so its autosave must be on
        // disk by then.
        ProjectStore writer(true);
        writer.setOpenProjects({projectWithLayer("pixels")});
        writer.recordHistory(writer.openProjects().front().id, QStringLiteral("New Project"), QStringLiteral("plus.square"));
    }
    // Without this check the empty project list below would prove nothing, since there might have
    // been no saved work to restore.
    ASSERT_TRUE(QFile::exists(AppPersistenceService::autosavePath()));

    ProjectStore store(false);
    EXPECT_TRUE(store.openProjects().empty());
    EXPECT_FALSE(store.activeProjectID());
    // Differs from the stored eraser, just as the brush size of 5 below differs from the stored
    // 40, so neither value can have come from the record.
    EXPECT_EQ(store.selectedTool(), PaintTool::paintbrush);
    EXPECT_EQ(store.primaryColor(), ColorValue::black());
    EXPECT_EQ(store.secondaryColor(), ColorValue::white());
    EXPECT_EQ(store.brushSize(), 5);
    EXPECT_EQ(store.selectedShape(), CanvasShape::rectangle);
    EXPECT_EQ(store.shapeDrawingMode(), ShapeDrawingMode::outline);
    EXPECT_EQ(store.shapeOutlineWidth(), 2);
    EXPECT_EQ(store.pencilHardness(), 100);
    EXPECT_EQ(store.magicWandMatchPercentage(), 50);
    EXPECT_EQ(store.paintBucketMatchPercentage(), 50);
    // The expected family is a fixed name, with no regard to which fonts the machine has.
    EXPECT_EQ(store.textFontFamily(), QStringLiteral("Helvetica Neue"));
    EXPECT_EQ(store.textFontSize(), 20);
    EXPECT_EQ(store.textAlignment(), CanvasTextAlignment::left);
    EXPECT_FALSE(store.textBold() || store.textItalic() || store.textUnderline() || store.textStrikethrough());
    EXPECT_EQ(store.zoomScale(), 1);
    EXPECT_FALSE(store.showsPixelGrid());
    EXPECT_EQ(store.lastCanvasResizeAnchor(), CanvasAnchor::left);
    EXPECT_EQ(store.canvasViewportSize(), QSizeF(0, 0));
    EXPECT_FALSE(store.canvasCursorPosition());
    // A request id exists from the start, so a reader can't take a null id to mean that no fit was
    // requested yet.
    EXPECT_FALSE(store.zoomToFitRequestID().isNull());
    EXPECT_TRUE(store.recents().empty());
    EXPECT_EQ(store.statusMessage(), QStringLiteral("Ready"));
    EXPECT_TRUE(store.histories().empty());
    EXPECT_EQ(store.untitledCount(), 0);
    EXPECT_EQ(store.pastedProjectCount(), 0);
}

TEST_F(ProjectStoreStateTest, WithPersistenceOffWritesNothing)
{
    ProjectStore store(false);
    store.setBrushSize(12);
    store.setOpenProjects({projectWithLayer("pixels")});
    const QUuid id = store.openProjects().front().id;
    store.recordHistory(id, QStringLiteral("New Project"), QStringLiteral("plus.square"));
    store.rememberRecent(QUrl::fromLocalFile(QStringLiteral("/tmp/Poster.sablecrest")));
    // Called directly, so even an explicit request to save must respect the persistence flag.
    store.persistAutosavedSession();

    EXPECT_EQ(store.recents().size(), 1u); // the list changes in memory
    // Looks at the defaults as a whole rather than at known keys, so a write under an unexpected
    // key would be caught too.
    const SettingsSnapshot defaults = UserDefaults::snapshot();
    EXPECT_TRUE(defaults.isEmpty());
    EXPECT_FALSE(QFile::exists(AppPersistenceService::autosavePath()));
}

TEST_F(ProjectStoreStateTest, EveryAssignmentAnnouncesAChangeEvenOfAnEqualValue)
{
    ProjectStore store(false);
    int brush = 0, status = 0, projects = 0, active = 0, viewport = 0;
    // The connections are made after the store is built, so the counters see just the setter calls
    // below.
    QObject::connect(&store, &ProjectStore::brushSizeChanged, [&] { ++brush; });
    QObject::connect(&store, &ProjectStore::statusMessageChanged, [&] { ++status; });
    QObject::connect(&store, &ProjectStore::openProjectsChanged, [&] { ++projects; });
    QObject::connect(&store, &ProjectStore::activeProjectIDChanged, [&] { ++active; });
    QObject::connect(&store, &ProjectStore::canvasViewportSizeChanged, [&] { ++viewport; });

    // Each value passed here equals the one the store already holds, so a setter that skipped
    // equal values would leave its counter at zero.
    store.setBrushSize(5);
    store.setBrushSize(5);
    store.setStatusMessage(QStringLiteral("Ready"));
    store.setOpenProjects({});
    store.setActiveProjectID(std::nullopt);
    store.setCanvasViewportSize(QSizeF(0, 0));

    EXPECT_EQ(brush, 2);
    EXPECT_EQ(status, 1);
    // A count of exactly one also shows that setting the active project doesn't announce the
    // project list again. The next check shows the same the other way round.
    EXPECT_EQ(projects, 1);
    EXPECT_EQ(active, 1);
    EXPECT_EQ(viewport, 1);
}

TEST_F(ProjectStoreStateTest, ActiveProjectMustBeOpen)
{
    ProjectStore store(false);
    const PaintProject a = projectWithLayer("a");
    const PaintProject b = projectWithLayer("b");
    store.setOpenProjects({a, b});
    // Opening projects doesn't make one of them active; that takes a separate call.
    EXPECT_FALSE(store.hasActiveProject());

    store.setActiveProjectID(b.id);
    EXPECT_TRUE(store.hasActiveProject());
    EXPECT_EQ(store.activeIndex(), 1);

    // The setter accepts an id that belongs to no open project. Code that needs a project must
    // therefore ask hasActiveProject or activeIndex, not just test whether an id is set.
    store.setActiveProjectID(QUuid::createUuid());
    EXPECT_FALSE(store.hasActiveProject());
    EXPECT_FALSE(store.activeIndex());
}

TEST_F(ProjectStoreStateTest, ProjectTitleNamesTheFileElseTheTitle)
{
    ProjectStore store(false);
    // Has both a title and a file, and the name of the file must win.
    PaintProject bound = projectWithLayer("a", QStringLiteral("Untitled 3"));
    bound.fileURL = QUrl::fromLocalFile(QStringLiteral("/home/me/Poster.sablecrest"));
    PaintProject folder = projectWithLayer("b");
    // The trailing slash must not lead to an empty name, and just the last suffix is removed, so
    // "Holiday.v2.sablecrest" gives "Holiday.v2".
    folder.fileURL = QUrl::fromLocalFile(QStringLiteral("/home/me/Holiday.v2.sablecrest/"));
    const PaintProject unbound = projectWithLayer("c", QStringLiteral("Pasted Image 2"));
    store.setOpenProjects({bound, folder, unbound});

    EXPECT_EQ(store.projectTitle(bound.id), QStringLiteral("Poster"));
    EXPECT_EQ(store.projectTitle(folder.id), QStringLiteral("Holiday.v2"));
    EXPECT_EQ(store.projectTitle(unbound.id), QStringLiteral("Pasted Image 2"));
    // An id that isn't open gives the application's name instead of an empty title.
    EXPECT_EQ(store.projectTitle(QUuid::createUuid()), QStringLiteral("Sablecrest"));
}

TEST_F(ProjectStoreStateTest, StartUpWritesCleanedRecentsBackAndRestoresSettingsAndWork)
{
    const QUrl url = QUrl::fromLocalFile(QStringLiteral("/home/me/A.sablecrest"));
    // Once "./" and "x/.." are resolved this is the same path as the URL above, so the two entries
    // count as one recent project.
    const QUrl dotted = QUrl::fromLocalFile(QStringLiteral("/home/me/./x/../A.sablecrest"));
    setDefault(QStringLiteral("Sablecrest.recents"),
               *JsonCodec::encodeRecentProjects({{QStringLiteral("A"), url, wholeSeconds(20)},
                                                 {QStringLiteral("A old"), dotted, wholeSeconds(10)}}));
    PaintAppSettings stored;
    stored.brushSize = 33;
    setDefault(QLatin1String(AppPersistenceService::settingsKey), *PaintAppSettingsCodec::encode(stored));
    const PaintProject project = projectWithLayer("pixels");
    // No active project is set in the session, yet the store is expected to make the restored one
    // active.
    PaintAutosaveSession session;
    session.projects = {project};
    session.savedAt = wholeSeconds(5);
    ASSERT_TRUE(AppPersistenceService::writeAutosavedSession(session).ok());

    ProjectStore store(true);
    ASSERT_EQ(store.recents().size(), 1u);
    EXPECT_EQ(RecentProjects::loadRecents(QStringLiteral("Sablecrest.recents")).size(), 1u);
    const SettingsSnapshot defaults = UserDefaults::snapshot();
    // Decodes the stored bytes themselves, so the result can't come from a clean-up done while
    // loading. It shows that start-up replaced the two planted entries with one.
    const auto storedRecents = JsonCodec::decodeRecentProjects(*UserDefaults::dataValue(defaults, QStringLiteral("Sablecrest.recents")));
    ASSERT_TRUE(storedRecents.ok());
    EXPECT_EQ(storedRecents->size(), 1u) << "the cleaned list is written back";
    EXPECT_EQ(store.brushSize(), 33);
    ASSERT_EQ(store.openProjects().size(), 1u);
    EXPECT_EQ(store.openProjects().front(), project);
    EXPECT_EQ(store.activeProjectID(), project.id);
    EXPECT_EQ(store.statusMessage(), QStringLiteral("Restored autosaved work"));
}

TEST_F(ProjectStoreStateTest, RestoreOnLaunchOffLeavesTheRecoveryFileUnread)
{
    PaintAutosaveSession session;
    session.projects = {projectWithLayer("pixels")};
    session.savedAt = wholeSeconds(5);
    // Work to restore must really be on disk; otherwise the empty store below would say nothing
    // about the preference.
    ASSERT_TRUE(AppPersistenceService::writeAutosavedSession(session).ok());
    // Has to be set before the store is built, because the choice to restore is made during
    // construction.
    setDefault(QLatin1String(RecoveryPreferences::restoreOnLaunchKey), false);

    ProjectStore store(true);
    EXPECT_TRUE(store.openProjects().empty());
    // The message stays at its initial value, since nothing was restored to report.
    EXPECT_EQ(store.statusMessage(), QStringLiteral("Ready"));
}

TEST_F(ProjectStoreStateTest, NextUntitledTitleCountsUpFromTheFirstPlainName)
{
    ProjectStore store(false);
    EXPECT_EQ(store.nextUntitledTitle(), QStringLiteral("Untitled"));
    // The first title has no number and the second call gives 2, so there is no "Untitled 1".
    // Asking for a title is enough to advance the count, even though no project is opened here.
    EXPECT_EQ(store.nextUntitledTitle(), QStringLiteral("Untitled 2"));
    EXPECT_EQ(store.untitledCount(), 2);
}

}
