#include "PanelTestSupport.h"

#include "views/panels/ActiveProjectBinding.h"

#include <gtest/gtest.h>

namespace {

const PaintProject& only(const ProjectStore& store) { return store.openProjects().front(); }

TEST(ActiveProjectBinding, WithoutAnActiveProjectNothingIsReadOrWritten)
{
    ProjectStore store(false);
    ActiveProjectBinding binding(store);
    bool changed = false;
    EXPECT_EQ(binding.project(), nullptr);
    EXPECT_FALSE(binding.update([&](PaintProject&) { changed = true; }));
    EXPECT_FALSE(changed);

    // An active id that names no open project counts as none.
    PanelStoreFixture fixture({QStringLiteral("Background")});
    fixture.store->setActiveProjectID(QUuid::createUuid());
    ActiveProjectBinding stale(*fixture.store);
    EXPECT_EQ(stale.project(), nullptr);
    EXPECT_FALSE(stale.update([&](PaintProject&) { changed = true; }));
    EXPECT_FALSE(changed);
}

// The canvas writes its unfinished work when a change is announced: the panel's change is made
// on the project as that left it, so neither write is lost.
TEST(ActiveProjectBinding, TheChangeIsMadeOnTheProjectAsTheAnnouncementLeftIt)
{
    PanelStoreFixture fixture({QStringLiteral("Background"), QStringLiteral("Ink")});
    ProjectStore& store = *fixture.store;
    int announced = 0;
    QObject::connect(&store, &ProjectStore::projectWillChange, [&](const QUuid& id) {
        ++announced;
        EXPECT_EQ(id, fixture.projectID);
        PaintProject finished = only(store);
        finished.layers.front().bitmapPNGData = solidPng(64, 48, Qt::red);
        store.setOpenProject(0, finished);
    });
    ActiveProjectBinding binding(store);
    EXPECT_TRUE(binding.update([](PaintProject& project) { project.layers.back().name = QStringLiteral("Renamed"); }));
    EXPECT_EQ(announced, 1);
    EXPECT_TRUE(only(store).layers.front().bitmapPNGData);
    EXPECT_EQ(only(store).layers.back().name, QStringLiteral("Renamed"));
    EXPECT_EQ(binding.project(), &only(store));
}

// A change meant for one project never lands on another, nor on a project that went away,
// when the announcement switched or closed it.
TEST(ActiveProjectBinding, AChangeNeverLandsOnAnotherProject)
{
    for (const bool closes : {false, true}) {
        SCOPED_TRACE(closes ? "closed on the announcement" : "switched on the announcement");
        PanelStoreFixture fixture({QStringLiteral("Background")});
        ProjectStore& store = *fixture.store;
        PaintProject other = only(store);
        other.id = QUuid::createUuid();
        store.setOpenProjects({only(store), other});
        QObject::connect(&store, &ProjectStore::projectWillChange, [&, closes] {
            if (closes)
                store.setOpenProjects({other});
            store.setActiveProjectID(other.id);
        });
        const std::vector<PaintProject> before = closes ? std::vector<PaintProject>{other} : store.openProjects();
        bool changed = false;
        EXPECT_FALSE(ActiveProjectBinding(store).update([&](PaintProject&) { changed = true; }));
        EXPECT_FALSE(changed);
        EXPECT_EQ(store.openProjects(), before);
    }
}

}
