/*
 * Tests the history list in two ways. Bare panels with empty actions are fed made-up histories to
 * check row marks, button states and scrolling. A fixture joins the panel to a real store, so a
 * click runs an action, the store changes its history, and its signal hands the new state back to
 * the panel.
 */
#include "PanelTestSupport.h"

#include "views/panels/HistoryPanelView.h"
#include "views/panels/HistoryRow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

namespace {

// Builds count entries titled from "Step 1" with new ids on each call. The selected index is not
// checked, so -1 can stand for no current step.
PaintHistoryState historyOf(int count, int selected)
{
    PaintHistoryState history;
    for (int i = 0; i < count; ++i)
        history.entries.push_back(
            PaintHistoryEntry{QUuid::createUuid(), QStringLiteral("Step %1").arg(i + 1), QStringLiteral("paintbrush"), {}});
    history.selectedIndex = selected;
    return history;
}

TEST(HistoryPanelViewTest, RowsMarkTheCurrentStepAndFadeTheRedoSteps)
{
    HistoryPanelView panel({});
    panel.setHistory(historyOf(5, 2));
    ASSERT_EQ(panel.rowCount(), 5);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(panel.row(i)->title(), QStringLiteral("Step %1").arg(i + 1));
        EXPECT_EQ(panel.row(i)->isSelectedEntry(), i == 2);
        EXPECT_EQ(panel.row(i)->isFuture(), i > 2);
    }
    // A shorter history leaves no stale rows behind.
    panel.setHistory(historyOf(2, 1));
    EXPECT_EQ(panel.rowCount(), 2);
    // Asking for a row past the end gives null rather than a leftover widget.
    EXPECT_EQ(panel.row(2), nullptr);
    EXPECT_FALSE(panel.row(1)->isFuture());
}

TEST(HistoryPanelViewTest, UndoAndRedoAreEnabledOnlyWhereTheyLead)
{
    struct Case {
        int count, selected;
        bool undo, redo;
    };
    // Undo needs an entry before the current one and redo an entry after it. With three entries,
    // index 2 allows undo alone and index 0 redo alone, while index -1 allows neither.
    const Case cases[] = {
        {0, -1, false, false}, {1, 0, false, false}, {3, 2, true, false},
        {3, 1, true, true},    {3, 0, false, true},  {3, -1, false, false},
    };
    HistoryPanelView panel({});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " entries, selected " << c.selected);
        panel.setHistory(historyOf(c.count, c.selected));
        EXPECT_EQ(panel.undoButton()->isEnabled(), c.undo);
        EXPECT_EQ(panel.redoButton()->isEnabled(), c.redo);
    }
}

// The panel wired to a store as the editor wires it.
struct HistoryPanelFixture : PanelStoreFixture {
    std::unique_ptr<HistoryPanelView> panel;

    HistoryPanelFixture()
        : PanelStoreFixture({"A"})
    {
        // Four renames on top of the starting entry make five. Index 0 holds the name "A", and
        // index i + 1 holds "Name i".
        for (int i = 0; i < 4; ++i) {
            change([i](PaintProject& p) { p.layers.front().name = QStringLiteral("Name %1").arg(i); });
            store->recordHistory(projectID, QStringLiteral("Rename %1").arg(i), QStringLiteral("pencil"));
        }
        HistoryPanelActions actions;
        actions.restore = [this](const QUuid& id) { store->restoreHistory(projectID, id); };
        actions.undo = [this] { store->undo(projectID); };
        actions.redo = [this] { store->redo(projectID); };
        panel = std::make_unique<HistoryPanelView>(std::move(actions));
        // Passing the panel as context drops the connection when the panel is destroyed, so the
        // lambda is not called for a dead panel.
        QObject::connect(store.get(), &ProjectStore::historiesChanged, panel.get(),
                         [this] { panel->setHistory(history()); });
        // The signal reports later changes only, so the entries recorded above must be handed over
        // once by hand.
        panel->setHistory(history());
        panel->show();
    }
};

TEST(HistoryPanelViewTest, ClickingARowRestoresItsStepAndTheButtonsStep)
{
    HistoryPanelFixture f;
    ASSERT_EQ(f.panel->rowCount(), 5);
    QTest::mouseClick(f.panel->row(1), Qt::LeftButton);
    EXPECT_EQ(f.history().selectedIndex, 1);
    EXPECT_EQ(f.project().layers.front().name, "Name 0");
    EXPECT_TRUE(f.panel->row(1)->isSelectedEntry());
    EXPECT_TRUE(f.panel->row(4)->isFuture());
    EXPECT_EQ(f.panel->rowCount(), 5);

    // The selected row again still restores it.
    QTest::mouseClick(f.panel->row(1), Qt::LeftButton);
    EXPECT_EQ(f.history().selectedIndex, 1);

    QTest::mouseClick(f.panel->redoButton(), Qt::LeftButton);
    EXPECT_EQ(f.history().selectedIndex, 2);
    EXPECT_EQ(f.project().layers.front().name, "Name 1");
    QTest::mouseClick(f.panel->undoButton(), Qt::LeftButton);
    // Two undos from index 2 reach index 0, where the layer has its first name again.
    QTest::mouseClick(f.panel->undoButton(), Qt::LeftButton);
    EXPECT_EQ(f.history().selectedIndex, 0);
    EXPECT_EQ(f.project().layers.front().name, "A");
    EXPECT_FALSE(f.panel->undoButton()->isEnabled());
}

TEST(HistoryPanelViewTest, TheCurrentStepIsScrolledToTheMiddleWhenItMoves)
{
    HistoryPanelView panel({});
    panel.show();
    panel.setHistory(historyOf(40, 39));
    // Pending layout work has to run before the scroll bar's range and the row positions can be
    // read.
    QApplication::processEvents();
    QScrollBar* bar = panel.list()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());

    // Gives the distance in pixels from a row's centre to the middle of the viewport. Row geometry
    // is in content coordinates, so the scroll offset is taken off first; 0 means centred.
    const auto centreOf = [&](int index) {
        return panel.row(index)->geometry().center().y() - bar->value() - panel.list()->viewport()->height() / 2;
    };
    PaintHistoryState moved = panel.history();
    moved.selectedIndex = 20;
    panel.setHistory(moved);
    QApplication::processEvents();
    // Integer halving of heights can leave the row one pixel off the exact middle.
    EXPECT_LE(std::abs(centreOf(20)), 1);

    // New entries alone, with the same current step, leave the scroll position where it is.
    bar->setValue(0);
    PaintHistoryState longer = moved;
    longer.entries.push_back(PaintHistoryEntry{QUuid::createUuid(), "Extra", "eye", {}});
    panel.setHistory(longer);
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), 0);
}

}
