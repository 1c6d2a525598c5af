#include "AppShellTestSupport.h"

#include <QFileInfo>
#include <QImage>

#include <algorithm>

namespace {

// A previous run that had a package and an image file open, each edited since, and ended without
// quitting: its recovery file is on disk when the next run starts.
class StartWithRestoredSessionTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        package = dir.filePath(QStringLiteral("Poster.sablecrest"));
        image = dir.filePath(QStringLiteral("photo.png"));
        QImage pixels(4, 3, QImage::Format_ARGB32_Premultiplied);
        pixels.fill(Qt::red);
        ASSERT_TRUE(pixels.save(image));

        makeModel(true);
        open({shellProject(QStringLiteral("Poster"))});
        panels->saveAnswers = {SavePanelAnswer{QUrl::fromLocalFile(package), SaveFormat::project}};
        store().saveActiveProjectAs();
        ASSERT_TRUE(QFileInfo::exists(package)) << store().statusMessage().toStdString();
        ASSERT_TRUE(store().createProject(QUrl::fromLocalFile(image)));
        for (const PaintProject& project : store().openProjects())
            editTitle(project.id);
        store().waitForRecoveryWrites();
        QFile file(AppPersistenceService::autosavePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        session = file.readAll();
        restoredIDs.clear();
        for (const PaintProject& project : store().openProjects())
            restoredIDs.push_back(project.id);
        model.reset(); // the run ends without a quit: the recovery file stays
    }

    // An unsaved edit recorded as a step.
    void editTitle(const QUuid& id)
    {
        const auto& projects = store().openProjects();
        const int index = int(std::find_if(projects.begin(), projects.end(), [&](const PaintProject& p) { return p.id == id; })
                              - projects.begin());
        PaintProject project = projects[size_t(index)];
        project.title += QStringLiteral(" (edited)");
        store().setOpenProject(index, project);
        store().recordHistory(id, QStringLiteral("Rename"), QStringLiteral("pencil"));
    }

    std::vector<QUuid> openIDs()
    {
        std::vector<QUuid> ids;
        for (const PaintProject& project : store().openProjects())
            ids.push_back(project.id);
        return ids;
    }

    // Each start begins from the session the previous run left.
    void startFromTheLeftSession()
    {
        QFile file(AppPersistenceService::autosavePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(session);
        file.close();
        makeModel(true);
        ASSERT_EQ(openIDs(), restoredIDs) << "the session is restored";
    }

    QTemporaryDir dir;
    QByteArray session;
    QString package;
    QString image;
    std::vector<QUuid> restoredIDs;
};

}

// Starting with a file the restored session already has goes to that file's tab, with the
// restored work in it: neither a second tab of the file nor its older content read over the work.
TEST_F(StartWithRestoredSessionTest, AFileHandedOverAtStartGoesToItsRestoredTab)
{
    QImage other(2, 2, QImage::Format_ARGB32_Premultiplied);
    other.fill(Qt::blue);
    ASSERT_TRUE(other.save(dir.filePath(QStringLiteral("other.png"))));
    struct Case {
        const char* name;
        QStringList paths;
        std::optional<size_t> tab; // the restored tab that ends active; none: a new tab
    };
    const Case cases[] = {
        {"package", {package}, 0},
        {"image", {image}, 1},
        {"image by another path", {dir.path() + QStringLiteral("/./photo.png")}, 1},
        {"both, the package last", {image, package}, 0},
        {"a file the session does not have", {dir.filePath(QStringLiteral("other.png"))}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startFromTheLeftSession();
        AppDelegate delegate(*model);
        delegate.didFinishLaunching();
        delegate.openFilesAtStart(c.paths);
        const std::vector<QUuid> ids = openIDs();
        ASSERT_TRUE(store().hasActiveProject());
        if (c.tab) {
            EXPECT_EQ(ids, restoredIDs) << store().statusMessage().toStdString();
            EXPECT_EQ(store().activeProjectID(), restoredIDs[*c.tab]);
        } else {
            ASSERT_EQ(ids.size(), restoredIDs.size() + 1);
            EXPECT_EQ(store().activeProjectID(), ids.back());
        }
        for (const PaintProject& project : store().openProjects()) {
            if (std::find(restoredIDs.begin(), restoredIDs.end(), project.id) == restoredIDs.end())
                continue;
            EXPECT_TRUE(project.title.endsWith(QStringLiteral("(edited)"))) << project.title.toStdString();
            EXPECT_TRUE(store().hasUnsavedChanges(project.id));
        }
        EXPECT_NE(windows().editorWindow(), nullptr);
        model.reset();
    }
}
