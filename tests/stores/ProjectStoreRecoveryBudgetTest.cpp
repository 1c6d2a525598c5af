#include "stores/ProjectStore.h"

#include "StoreTestSupport.h"

namespace {

// A history of snapshots of one project whose layer sizes are given, selected at `selected`.
PaintHistoryState historyOf(const PaintProject& project, const std::vector<int>& layerSizes, int selected)
{
    PaintHistoryState history;
    char fill = 'a';
    for (int size : layerSizes) {
        PaintProject snapshot = edited(project, QByteArray(size, fill++));
        history.entries.push_back({QUuid::createUuid(), QStringLiteral("Step"), QStringLiteral("pencil"), snapshot});
    }
    history.selectedIndex = selected;
    return history;
}

std::vector<int> sizesOf(const PaintHistoryState& history)
{
    std::vector<int> sizes;
    for (const PaintHistoryEntry& entry : history.entries)
        sizes.push_back(int(entry.project.layers[0].bitmapPNGData->size()));
    return sizes;
}

struct Fixture {
    PaintProject project = projectWithLayer(QByteArray(10, 'p')); // counts 10 bytes
    std::map<QUuid, PaintHistoryState> histories;
    std::map<QUuid, ProjectFingerprint> fingerprints;
};

TEST(RecoveryBudget, ThreeEntriesOverBudgetLoseTheEndWithTheLargerSnapshot)
{
    struct Case {
        std::vector<int> sizes;
        int selected;
        std::vector<int> keptSizes;
        int keptSelected;
    };
    const Case cases[] = {
        {{100, 50, 200}, 1, {100, 50}, 1}, // last is larger: it goes
        {{200, 50, 100}, 1, {50, 100}, 0}, // first is larger: it goes, the selection moves down
        {{100, 50, 100}, 1, {50, 100}, 0}, // equal: the first goes
        {{10, 20, 30}, 2, {20, 30}, 1},    // the far end is the front when the last is selected
        {{10, 20, 30}, 0, {10, 20}, 0},    // and the back when the first is
    };
    for (const Case& c : cases) {
        Fixture f;
        f.histories[f.project.id] = historyOf(f.project, c.sizes, c.selected);
        int total = 10;
        for (int s : c.sizes)
            total += s;
        const auto kept = ProjectHistories::recoveryHistories(f.histories, {f.project}, f.fingerprints, 25, total - 1);
        ASSERT_EQ(kept.count(f.project.id), 1u);
        EXPECT_EQ(sizesOf(kept.at(f.project.id)), c.keptSizes);
        EXPECT_EQ(kept.at(f.project.id).selectedIndex, c.keptSelected);
    }
}

TEST(RecoveryBudget, TwoEntriesLeftAreDroppedWholeAndTheSelectedEntryNeverGoes)
{
    Fixture f;
    f.histories[f.project.id] = historyOf(f.project, {40, 40, 40, 40}, 3);
    // Room for the project and two snapshots: two entries go from the front, then the budget fits.
    auto kept = ProjectHistories::recoveryHistories(f.histories, {f.project}, f.fingerprints, 25, 10 + 80);
    ASSERT_EQ(kept.count(f.project.id), 1u);
    EXPECT_EQ(kept.at(f.project.id).entries.size(), 2u);
    EXPECT_EQ(kept.at(f.project.id).entries.back().id, f.histories[f.project.id].entries[3].id);
    EXPECT_EQ(kept.at(f.project.id).selectedIndex, 1);

    kept = ProjectHistories::recoveryHistories(f.histories, {f.project}, f.fingerprints, 25, 10 + 79);
    EXPECT_TRUE(kept.empty());
}

TEST(RecoveryBudget, TheLongestHistoryIsCutFirstAndTheLargerAmongEqualOnes)
{
    Fixture f;
    const PaintProject second = projectWithLayer(QByteArray(10, 'q'));
    const PaintProject third = projectWithLayer(QByteArray(10, 'r'));
    f.histories[f.project.id] = historyOf(f.project, {1, 1, 1, 1, 1}, 2);   // longest
    f.histories[second.id] = historyOf(second, {5, 5, 5}, 1);
    f.histories[third.id] = historyOf(third, {50, 50, 50}, 1);              // same length, larger
    const qint64 all = 30 + 5 + 15 + 150;

    // One entry over: the five-entry history loses one entry.
    auto kept =
        ProjectHistories::recoveryHistories(f.histories, {f.project, second, third}, f.fingerprints, 25, all - 1);
    EXPECT_EQ(kept.at(f.project.id).entries.size(), 4u);
    EXPECT_EQ(kept.at(second.id).entries.size(), 3u);
    EXPECT_EQ(kept.at(third.id).entries.size(), 3u);

    // Three entries over (3 bytes): the long one is cut to three entries, then the larger of the
    // three-entry histories loses one.
    kept = ProjectHistories::recoveryHistories(f.histories, {f.project, second, third}, f.fingerprints, 25, all - 3);
    EXPECT_EQ(kept.at(f.project.id).entries.size(), 3u);
    EXPECT_EQ(kept.at(second.id).entries.size(), 3u);
    EXPECT_EQ(kept.at(third.id).entries.size(), 2u);
}

TEST(RecoveryBudget, ProjectsAndFingerprintsAloneOverTheBudgetDropEveryHistory)
{
    Fixture f;
    f.histories[f.project.id] = historyOf(f.project, {1, 1, 1}, 1);
    f.fingerprints.insert_or_assign(f.project.id, ProjectFingerprint(QByteArray(100, 'f')));
    EXPECT_TRUE(ProjectHistories::recoveryHistories(f.histories, {f.project}, f.fingerprints, 25, 50).empty());
}

TEST(RecoveryBudget, LimitsAndStrayHistories)
{
    Fixture f;
    f.histories[f.project.id] = historyOf(f.project, {1, 1, 1, 1, 1, 1}, 5);
    const PaintProject single = projectWithLayer("s");
    f.histories[single.id] = historyOf(single, {1}, 0);
    f.histories[QUuid::createUuid()] = historyOf(f.project, {1, 1, 1}, 0); // no open project

    EXPECT_TRUE(
        ProjectHistories::recoveryHistories(f.histories, {f.project, single}, f.fingerprints, 1, 1 << 30).empty());
    EXPECT_TRUE(
        ProjectHistories::recoveryHistories(f.histories, {f.project, single}, f.fingerprints, 0, 1 << 30).empty());

    const auto kept = ProjectHistories::recoveryHistories(f.histories, {f.project, single}, f.fingerprints, 4, 1 << 30);
    ASSERT_EQ(kept.size(), 1u) << "a one-entry history and histories of closed projects are not written";
    EXPECT_EQ(kept.at(f.project.id).entries.size(), 4u);
    EXPECT_EQ(kept.at(f.project.id).selectedIndex, 3);
}

}
