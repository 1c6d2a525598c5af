/*
 * Checks how blocks of cells are marked and cleared in a selection bitmap and how the bounds of
 * the selected cells are found. Each step works on the bitmap the previous one left, so the order
 * of calls matters.
 */
#include "raster/RegionFlood.h"
#include "raster/SelectionBitmap.h"

#include "RasterTestImages.h"

#include <gtest/gtest.h>

using namespace RasterKernels;
using RasterTestImages::selectedRows;

namespace {

const RasterTestImages::Legend kMask = {
    {'#', qRgba(255, 255, 255, 255)},
    {'+', qRgba(26, 26, 26, 26)}, // just above 0.1
    {'-', qRgba(25, 25, 25, 25)}, // just below
    {'.', 0},
};

}

TEST(SelectionBitmap, BlocksAreClippedAndMasksRepeatTheirLastColumnAndRow)
{
    QImage bitmap = blankMaskBitmap(6, 4);
    const QImage mask = RasterTestImages::fromRows({"#.", "+-"}, kMask);
    // A 4 × 3 block from a 2 × 2 mask: column 1 and row 1 repeat.
    markSelectionBlock(bitmap, QPoint(1, 0), QSize(4, 3), &mask, true);
    // Only mask column 0 selects: 255 and 26 pass the threshold, 0 and 25 do not.
    EXPECT_EQ(selectedRows(bitmap), (std::vector<std::string>{".#....", ".#....", ".#....", "......"}));

    // A block hanging over the left and bottom edges keeps only its cells inside.
    markSelectionBlock(bitmap, QPoint(-2, 2), QSize(4, 5), nullptr, true);
    // Columns -2 to 1 and rows 2 to 6 are clipped to columns 0 to 1 and rows 2 to 3.
    EXPECT_EQ(selectedRows(bitmap), (std::vector<std::string>{".#....", ".#....", "##....", "##...."}));

    markSelectionBlock(bitmap, QPoint(1, 1), QSize(1, 2), nullptr, false);
    EXPECT_EQ(selectedRows(bitmap), (std::vector<std::string>{".#....", "......", "#.....", "##...."}));
}

TEST(SelectionBitmap, BoundsOfSelectedCells)
{
    QImage bitmap = blankMaskBitmap(7, 5);
    // With nothing selected there are no bounds.
    EXPECT_FALSE(selectedCellBounds(bitmap));
    markSelectionBlock(bitmap, QPoint(4, 1), QSize(1, 1), nullptr, true);
    markSelectionBlock(bitmap, QPoint(1, 3), QSize(2, 1), nullptr, true);
    // Columns 1 to 4 and rows 1 to 3 give 4 × 3.
    EXPECT_EQ(selectedCellBounds(bitmap), QRect(1, 1, 4, 3));
}
