/*
 * Clicks cells of the tool palette and checks that the choice goes to the ProjectStore and comes
 * back as the highlight, so the store's selected tool is the state the two share. Other tests
 * measure the grid: cells of 28 pixels with gaps of 6 give a step of 34, both at two cells to a
 * row and when the column count changes. The last one runs the palette inside the whole editor
 * view, with no project open.
 */
#include "stores/ProjectStore.h"
#include "views/editor/EditorContentView.h"
#include "views/editor/EditorWorkspace.h"
#include "views/widgets/HoverTooltip.h"
#include "views/editor/ToolPaletteButton.h"
#include "views/editor/ToolsPalette.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGridLayout>
#include <QTest>

namespace {

TEST(ToolsPaletteTest, ClickingACellSelectsItsToolAndMovesTheHighlight)
{
    ProjectStore store(false);
    ToolsPalette palette(store);
    palette.show();
    ASSERT_EQ(store.selectedTool(), PaintTool::paintbrush);
    EXPECT_TRUE(palette.button(PaintTool::paintbrush)->isSelectedTool());

    QTest::mouseClick(palette.button(PaintTool::lassoSelect), Qt::LeftButton);
    EXPECT_EQ(store.selectedTool(), PaintTool::lassoSelect);
    EXPECT_TRUE(palette.button(PaintTool::lassoSelect)->isSelectedTool());
    EXPECT_FALSE(palette.button(PaintTool::paintbrush)->isSelectedTool());

    // Clicking the selected tool writes it again.
    int writes = 0;
    // Connected only after the first click, so the count covers the second click alone.
    QObject::connect(&store, &ProjectStore::selectedToolChanged, [&writes] { ++writes; });
    QTest::mouseClick(palette.button(PaintTool::lassoSelect), Qt::LeftButton);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(store.selectedTool(), PaintTool::lassoSelect);
}

TEST(ToolsPaletteTest, NineteenToolsTwoToARowWithShapesAloneInTheLastRow)
{
    ProjectStore store(false);
    ToolsPalette palette(store);
    palette.show();
    ASSERT_EQ(palette.buttons().size(), 19u);
    // Row by row, left cell first: the first row holds rectangle select and move selected pixels.
    const auto at = [&](PaintTool tool) { return palette.button(tool)->mapTo(&palette, QPoint(0, 0)); };
    EXPECT_EQ(at(PaintTool::rectangleSelect).y(), at(PaintTool::moveSelectedPixels).y());
    EXPECT_LT(at(PaintTool::rectangleSelect).x(), at(PaintTool::moveSelectedPixels).x());
    EXPECT_EQ(at(PaintTool::moveSelectedPixels).x() - at(PaintTool::rectangleSelect).x(), 28 + 6);
    EXPECT_EQ(at(PaintTool::lassoSelect).y() - at(PaintTool::rectangleSelect).y(), 28 + 6);
    EXPECT_EQ(at(PaintTool::shapes).x(), at(PaintTool::rectangleSelect).x());
    // Nineteen cells at two to a row take ten rows. The last cell has index 18, which is row 9, so
    // it starts 9 x 34 = 306 pixels below the first.
    EXPECT_EQ(at(PaintTool::shapes).y() - at(PaintTool::rectangleSelect).y(), 9 * (28 + 6));
    // These tools exist as values but have no cell of their own, and the lookup answers with null,
    // which callers have to expect.
    EXPECT_EQ(palette.button(PaintTool::rectangle), nullptr);
    EXPECT_EQ(palette.button(PaintTool::ellipse), nullptr);
    EXPECT_EQ(palette.width(), 94);
    // The delayed bubble explains the tool, opening to the cell's right.
    const HoverTooltip* tip = HoverTooltip::of(palette.button(PaintTool::eraser));
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->title(), title(PaintTool::eraser));
    EXPECT_EQ(tip->description(), helpDescription(PaintTool::eraser));
    EXPECT_EQ(tip->placement(), HoverTooltipPlacement::trailing);
}

// Where the workspace is short the palette takes more cells to a row: the same order, row by
// row, every cell inside the palette at the size it reports; back at two the designed width.
TEST(ToolsPaletteTest, MoreCellsToARowKeepTheOrderAndEveryCellInside)
{
    ProjectStore store(false);
    QWidget workspace; // the palette's place, as in the editor
    workspace.resize(800, 600);
    ToolsPalette& palette = *new ToolsPalette(store, &workspace);
    workspace.show();
    for (int columns : {3, 5, 19, 2}) {
        SCOPED_TRACE(columns);
        // The test stands in for whoever places the palette: a new column count is followed by a
        // resize to the size the palette reports for it, and by a layout pass before the cells are
        // measured.
        palette.setColumnCount(columns);
        palette.resize(palette.sizeForColumns(columns));
        QApplication::processEvents();
        EXPECT_EQ(palette.columnCount(), columns);
        EXPECT_EQ(palette.width(), palette.sizeForColumns(columns).width());
        const std::vector<ToolPaletteButton*>& cells = palette.buttons();
        const QPoint first = cells.front()->pos();
        for (size_t index = 0; index < cells.size(); ++index) {
            const QPoint at = cells[index]->pos() - first;
            // Measured from the first cell, so the padding drops out. With 5 columns, index 7 is
            // column 2 of row 1, at (68, 34).
            EXPECT_EQ(at, QPoint(int(index) % columns, int(index) / columns) * (28 + 6)) << index;
            EXPECT_TRUE(palette.rect().contains(cells[index]->geometry())) << index;
        }
        // Rounds up: 3 columns give 21 / 3 = 7 rows, 5 give 23 / 5 = 4, 19 give one and 2 give
        // ten.
        const int rows = (19 + columns - 1) / columns;
        // QRect::bottom() is the last row inside the rectangle, hence the extra 1.
        EXPECT_EQ(palette.height() - cells.back()->geometry().bottom() - 1, 8) << "the padding below the last row";
        EXPECT_EQ(cells.back()->y() - first.y(), (rows - 1) * (28 + 6));
    }
    EXPECT_EQ(palette.width(), ToolsPalette::panelWidth);
    palette.setColumnCount(1);
    EXPECT_EQ(palette.columnCount(), 2) << "never fewer than two";
}

TEST(ToolsPaletteTest, ALegacyToolHighlightsNoCellAndAClickReplacesIt)
{
    ProjectStore store(false);
    // Set before the palette is built, so this covers the state it starts with rather than a later
    // change signal.
    store.setSelectedTool(PaintTool::ellipse);
    ToolsPalette palette(store);
    palette.show();
    for (ToolPaletteButton* cell : palette.buttons())
        EXPECT_FALSE(cell->isSelectedTool()) << title(cell->tool()).toStdString();
    QTest::mouseClick(palette.button(PaintTool::shapes), Qt::LeftButton);
    EXPECT_EQ(store.selectedTool(), PaintTool::shapes);
}

TEST(ToolsPaletteTest, ThePaletteInTheEditorSelectsToolsWithoutAProject)
{
    ProjectStore store(false);
    EditorContentView view(store, {});
    view.resize(1000, 700);
    view.show();
    ASSERT_TRUE(view.toolsPalette());
    const QPoint corner = view.toolsPalette()->mapTo(view.workspace(), QPoint(0, 0));
    EXPECT_EQ(corner, QPoint(14, 18));
    QTest::mouseClick(view.toolsPalette()->button(PaintTool::text), Qt::LeftButton);
    EXPECT_EQ(store.selectedTool(), PaintTool::text);
}

}
