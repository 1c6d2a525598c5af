/*
 * Writes and measures selection bitmaps that hold one byte per cell. One function stamps a clipped
 * block of cells with 1 or 0, optionally through the alpha of a mask; the other scans the finished
 * bitmap for the cells equal to 1. They share no state but the bitmap itself, and both turn away
 * images that are not Indexed8, because they address cells as single bytes.
 */
#include "raster/SelectionBitmap.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace RasterKernels {

void markSelectionBlock(QImage& bitmap, QPoint offset, QSize block, const QImage* mask, bool selected)
{
    if (bitmap.format() != QImage::Format_Indexed8)
        return;
    const QRect cells = QRect(offset, block).intersected(bitmap.rect());
    if (cells.isEmpty())
        return;
    // Clearing takes the same path as selecting with 0 as the value, so a masked clear removes
    // just the cells its mask selects and leaves the others as they were.
    const uchar value = selected ? 1 : 0;
    if (!mask || mask->isNull()) {
        for (int y = cells.top(); y <= cells.bottom(); ++y)
            std::memset(bitmap.scanLine(y) + cells.left(), value, size_t(cells.width()));
        return;
    }

    const QImage alpha = mask->format() == QImage::Format_ARGB32_Premultiplied
        ? *mask
        : mask->convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int lastMaskColumn = alpha.width() - 1;
    const int lastMaskRow = alpha.height() - 1;
    // Which cells of a row the mask selects depends only on the mask row, so rows past the
    // mask's last one reuse it.
    std::vector<uchar> rowSelected(size_t(cells.width()));
    // No mask row is -1, so the first pass of the loop always fills rowSelected before it is read.
    int preparedMaskRow = -1;
    for (int y = cells.top(); y <= cells.bottom(); ++y) {
        const int maskRow = std::min(y - offset.y(), lastMaskRow);
        if (maskRow != preparedMaskRow) {
            const uint32_t* line = reinterpret_cast<const uint32_t*>(alpha.constScanLine(maskRow));
            for (int x = cells.left(); x <= cells.right(); ++x) {
                // Clipping to the block keeps x - offset.x() at 0 or more, so only the upper end
                // needs a limit. With offset 5 and a mask 10 wide, cell 14 reads column 9, and
                // cells 15 and beyond read column 9 again.
                const uint32_t p = line[std::min(x - offset.x(), lastMaskColumn)];
                rowSelected[size_t(x - cells.left())] = (p >> 24) >= uint32_t(maskSelectedAlphaMinimum);
            }
            preparedMaskRow = maskRow;
        }
        uchar* cellsLine = bitmap.scanLine(y) + cells.left();
        const int count = cells.width();
        for (int i = 0; i < count; ++i) {
            if (rowSelected[size_t(i)])
                cellsLine[i] = value;
        }
    }
}

std::optional<QRect> selectedCellBounds(const QImage& bitmap)
{
    if (bitmap.format() != QImage::Format_Indexed8)
        return std::nullopt;
    int minX = bitmap.width(), minY = bitmap.height(), maxX = -1, maxY = -1;
    for (int y = 0; y < bitmap.height(); ++y) {
        const uchar* line = bitmap.constScanLine(y);
        const uchar* end = line + bitmap.width();
        const uchar* first = std::find(line, end, uchar(1));
        if (first == end)
            continue;
        // This backward search needs no bound: the forward search has already found a 1 in the
        // row, so it stops there at the latest.
        const uchar* last = end - 1;
        while (*last != 1)
            --last;
        minY = std::min(minY, y);
        maxY = y;
        minX = std::min(minX, int(first - line));
        maxX = std::max(maxX, int(last - line));
    }
    if (maxX < 0)
        return std::nullopt;
    return QRect(QPoint(minX, minY), QPoint(maxX, maxY));
}

}
