/*
 * Checks the list of recently opened projects, both as the store shows it and as it is written to
 * the settings. Remembering a project puts it at the front, drops an older entry for the same
 * standardised path and cuts the list to eight. The tests seed the settings before they build a
 * store, and read them back without going through the store.
 */
#include "stores/ProjectStore.h"

#include "StoreTestSupport.h"

namespace {

class ProjectStoreRecentsTest : public PersistentStateTest {
protected:
    // The name given here is also the expected title, because the store derives titles from the
    // file name without its extension.
    static QUrl package(const QString& name) { return QUrl::fromLocalFile(QStringLiteral("/home/me/") + name + QStringLiteral(".sablecrest")); }
    static QStringList titles(const std::vector<RecentProject>& recents)
    {
        QStringList list;
        for (const RecentProject& r : recents)
            list << r.title;
        return list;
    }
    // Decodes the settings directly, so a change made only in the store's memory would be noticed.
    // A missing value and an undecodable one both come back as an empty list.
    static std::vector<RecentProject> stored()
    {
        const SettingsSnapshot defaults = UserDefaults::snapshot();
        const auto bytes = UserDefaults::dataValue(defaults, QStringLiteral("Sablecrest.recents"));
        if (!bytes)
            return {};
        return JsonCodec::decodeRecentProjects(*bytes).toOptional().value_or(std::vector<RecentProject>{});
    }
};

TEST_F(ProjectStoreRecentsTest, NineOpensLeaveTheEightNewest)
{
    ProjectStore store(true);
    for (int i = 1; i <= 9; ++i)
        store.rememberRecent(package(QStringLiteral("P%1").arg(i)));
    // Newest first: the ninth open pushes P1 off the end.
    const QStringList expected = {"P9", "P8", "P7", "P6", "P5", "P4", "P3", "P2"};
    EXPECT_EQ(titles(store.recents()), expected);
    EXPECT_EQ(titles(stored()), expected);
}

TEST_F(ProjectStoreRecentsTest, ReopeningMovesTheEntryToTheFront)
{
    ProjectStore store(true);
    store.rememberRecent(package("A"));
    store.rememberRecent(package("B"));
    // A is at index 1 because B was opened after it. The time is copied now, as reopening A
    // replaces the entry.
    const QDateTime before = store.recents()[1].openedAt;
    store.rememberRecent(package("A"));
    EXPECT_EQ(titles(store.recents()), (QStringList{"A", "B"}));
    // Not strictly greater, since both opens can fall within the same clock tick.
    EXPECT_GE(store.recents()[0].openedAt, before);
}

TEST_F(ProjectStoreRecentsTest, DotAndDotDotSpellingsAreOneEntryStoredStandardised)
{
    ProjectStore store(true);
    // "work/.." cancels out and "." adds nothing, so both spellings come down to
    // /home/me/Poster.sablecrest.
    store.rememberRecent(QUrl::fromLocalFile(QStringLiteral("/home/me/work/../Poster.sablecrest")));
    store.rememberRecent(QUrl::fromLocalFile(QStringLiteral("/home/me/./Poster.sablecrest")));
    ASSERT_EQ(store.recents().size(), 1u);
    EXPECT_EQ(store.recents()[0].url, QUrl::fromLocalFile(QStringLiteral("/home/me/Poster.sablecrest")));
    EXPECT_EQ(store.recents()[0].title, QStringLiteral("Poster"));
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(stored()[0].url, QUrl::fromLocalFile(QStringLiteral("/home/me/Poster.sablecrest")));
}

TEST_F(ProjectStoreRecentsTest, RemoveMatchesThePathOnly)
{
    ProjectStore store(true);
    store.rememberRecent(package("A"));
    store.rememberRecent(package("B"));
    // Title and time differ from the remembered entry, and the path matches only once "x/.." is
    // resolved.
    store.removeRecent(RecentProject{QStringLiteral("Other title"), QUrl::fromLocalFile(QStringLiteral("/home/me/x/../A.sablecrest")),
                                     wholeSeconds(3)});
    EXPECT_EQ(titles(store.recents()), QStringList{"B"});
    EXPECT_EQ(titles(stored()), QStringList{"B"});
}

TEST_F(ProjectStoreRecentsTest, UnreadableValueReadsEmptyAndIsReplacedByTheNextWrite)
{
    // Well-formed JSON of the wrong shape, an object where a list is expected, so it is the
    // decoding that has to reject it.
    setDefault(QStringLiteral("Sablecrest.recents"), QByteArray(R"({"title": "not a list"})"));
    ProjectStore store(true);
    EXPECT_TRUE(store.recents().empty());
    store.rememberRecent(package("A"));
    EXPECT_EQ(titles(stored()), QStringList{"A"});
}

TEST_F(ProjectStoreRecentsTest, LongStoredListIsShownUntilTheNextChange)
{
    std::vector<RecentProject> many;
    // The times fall as i rises, from 100 for P0 to 91 for P9, which keeps the seeded list newest
    // first.
    for (int i = 0; i < 10; ++i)
        many.push_back({QStringLiteral("P%1").arg(i), package(QStringLiteral("P%1").arg(i)), wholeSeconds(100 - i)});
    setDefault(QStringLiteral("Sablecrest.recents"), *JsonCodec::encodeRecentProjects(many));
    ProjectStore store(true);
    // Loading doesn't trim; the limit is applied when the list changes. The next open makes eleven
    // entries, of which eight stay.
    EXPECT_EQ(store.recents().size(), 10u);
    store.rememberRecent(package("New"));
    EXPECT_EQ(store.recents().size(), 8u);
    EXPECT_EQ(store.recents().front().title, QStringLiteral("New"));
    EXPECT_EQ(stored().size(), 8u);
}

TEST_F(ProjectStoreRecentsTest, DeduplicationKeepsTheFirstOfEachPath)
{
    const std::vector<RecentProject> list = {
        {QStringLiteral("A new"), package("A"), wholeSeconds(3)},
        {QStringLiteral("B"), package("B"), wholeSeconds(2)},
        {QStringLiteral("A old"), QUrl::fromLocalFile(QStringLiteral("/home/me/./A.sablecrest")), wholeSeconds(1)},
    };
    // The first entry of each path wins by position, without a look at the times. It is the newest
    // one only because the list is ordered newest first: "A new" at 3 stays and "A old" at 1 goes.
    const std::vector<RecentProject> cleaned = RecentProjects::deduplicatedRecents(list);
    EXPECT_EQ(titles(cleaned), (QStringList{"A new", "B"}));
    EXPECT_EQ(cleaned[0].openedAt, wholeSeconds(3));
}

}
