#include "models/PaintHistory.h"

#include <gtest/gtest.h>

namespace {

// Entries whose titles are their original positions, so a window shows where it came from.
PaintHistoryState historyOf(int count, int selectedIndex)
{
    PaintHistoryState history;
    for (int i = 0; i < count; ++i) {
        PaintHistoryEntry entry;
        entry.id = QUuid::createUuid();
        entry.title = QString::number(i);
        entry.symbolName = QStringLiteral("paintbrush");
        entry.project.id = QUuid::createUuid();
        history.entries.push_back(entry);
    }
    history.selectedIndex = selectedIndex;
    return history;
}

}

TEST(PaintHistoryTrimming, KeepsAWindowAroundTheCurrentStep)
{
    struct Case {
        int count;
        int selected;
        int maximum;
        int first; // original position of the first kept entry
        int last;
        int newSelected;
    };
    const Case cases[] = {
        {10, 9, 4, 6, 9, 3},  // at the newest entry the window is pulled back
        {10, 2, 4, 1, 4, 1},  // room on both sides: one undo step, two redo steps
        {10, 0, 4, 0, 3, 0},  // at the oldest entry
        {10, 5, 5, 3, 7, 2},  // odd maximum: as many undo as redo steps
        {3, 1, 2, 1, 2, 0},
        {3, 2, 2, 1, 2, 1},
        {10, 4, 1, 4, 4, 0},  // a maximum of 1 keeps only the current step
        {10, 4, 9, 0, 8, 4},
        {1, 0, 1, 0, 0, 0},
        {1, 0, 50, 0, 0, 0},
        {5, 3, 5, 0, 4, 3},   // maximum equal to the number of entries
        {5, 3, std::numeric_limits<int>::max(), 0, 4, 3},
    };
    for (const Case& c : cases) {
        const PaintHistoryState history = historyOf(c.count, c.selected);
        const auto trimmed = history.trimmedForRecovery(c.maximum);
        const std::string label = std::to_string(c.count) + " entries, current " + std::to_string(c.selected)
            + ", maximum " + std::to_string(c.maximum);
        ASSERT_TRUE(trimmed.has_value()) << label;
        ASSERT_EQ(int(trimmed->entries.size()), c.last - c.first + 1) << label;
        EXPECT_EQ(trimmed->entries.front().title.toInt(), c.first) << label;
        EXPECT_EQ(trimmed->entries.back().title.toInt(), c.last) << label;
        EXPECT_EQ(trimmed->selectedIndex, c.newSelected) << label;
        // The current step itself is kept whole.
        EXPECT_EQ(trimmed->entries[size_t(trimmed->selectedIndex)], history.entries[size_t(c.selected)]) << label;
    }
}

TEST(PaintHistoryTrimming, AnswersNothingForUnusableHistoriesOrMaximums)
{
    struct Case {
        int count;
        int selected;
        int maximum;
    };
    const Case cases[] = {
        {0, -1, 5}, {0, -1, 0}, {0, 0, 5}, // empty
        {3, 3, 5},  {3, 7, 5},  {3, -1, 5}, // selected index outside the entries
        {3, 1, 0},  {3, 1, -4}, {3, 1, std::numeric_limits<int>::min()},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(historyOf(c.count, c.selected).trimmedForRecovery(c.maximum).has_value())
            << c.count << " entries, current " << c.selected << ", maximum " << c.maximum;
}

TEST(PaintHistoryTrimming, LeavesTheOriginalUntouchedAndSharesPixels)
{
    PaintHistoryState history = historyOf(6, 3);
    PaintLayer layer;
    layer.bitmapPNGData = PngData(QByteArray(1000, 'x'));
    history.entries[3].project.layers.push_back(layer);
    const PaintHistoryState before = history;

    const auto trimmed = history.trimmedForRecovery(2);
    ASSERT_TRUE(trimmed.has_value());
    EXPECT_EQ(history, before);
    const auto& kept = trimmed->entries[size_t(trimmed->selectedIndex)].project.layers.front().bitmapPNGData;
    EXPECT_TRUE(kept->sharesBufferWith(*history.entries[3].project.layers.front().bitmapPNGData));
}
