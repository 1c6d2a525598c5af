/*
 * Finds the part of a premultiplied ARGB image that is not fully transparent, and moves a
 * rectangle of pixels within an image. The bounds search trims empty rows from the top and bottom
 * first, then narrows the columns over the rows that remain. The move lifts the block into a copy,
 * clears its old place and composites the copy at the new one. Images that are null or of another
 * format are turned away before their pixels are read.
 */
#include "raster/ContentKernels.h"

#include "raster/PixelBlend.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace RasterKernels {

namespace {

bool isPremultipliedArgb(const QImage& image)
{
    return !image.isNull() && image.format() == QImage::Format_ARGB32_Premultiplied;
}

const uint32_t* constLine(const QImage& image, int y)
{
    return reinterpret_cast<const uint32_t*>(image.constScanLine(y));
}

// Integer part (toward zero) of an edge, kept within int range.
int truncatedEdge(double v)
{
    // The clamp keeps the conversion to int defined and leaves room for the callers' subtraction
    // of 1.
    return int(std::trunc(std::clamp(v, -1e9, 1e9)));
}

bool anyAlpha(const uint32_t* px, int from, int to)
{
    // OR-ing whole chunks keeps the loop branch-free enough to vectorise.
    for (int x = from; x <= to; x += 256) {
        const int end = std::min(to, x + 255);
        uint32_t seen = 0;
        for (int i = x; i <= end; ++i)
            seen |= px[i];
        if (seen & 0xff000000u)
            return true;
    }
    return false;
}

}

std::optional<QRect> opaqueBounds(const QImage& image, const QRectF& target)
{
    if (!isPremultipliedArgb(image))
        return std::nullopt;
    const QRectF t = target.normalized();
    // A NaN would pass through truncatedEdge's clamp and make its conversion to int undefined.
    if (!std::isfinite(t.left()) || !std::isfinite(t.top()) || !std::isfinite(t.right()) || !std::isfinite(t.bottom()))
        return std::nullopt;
    const int firstColumn = std::max(0, truncatedEdge(t.left()));
    const int firstRow = std::max(0, truncatedEdge(t.top()));
    // The last column is inclusive: edges 2.7 and 5.9 truncate to 2 and 5, so columns 2 to 4 are
    // searched.
    const int lastColumn = std::min(truncatedEdge(t.right()) - 1, image.width() - 1);
    const int lastRow = std::min(truncatedEdge(t.bottom()) - 1, image.height() - 1);
    if (lastColumn < firstColumn || lastRow < firstRow)
        return std::nullopt;

    int minRow = firstRow;
    while (minRow <= lastRow && !anyAlpha(constLine(image, minRow), firstColumn, lastColumn))
        ++minRow;
    if (minRow > lastRow)
        return std::nullopt;
    int maxRow = lastRow;
    // Needs no lower limit, since row minRow is known to hold alpha and stops it.
    while (!anyAlpha(constLine(image, maxRow), firstColumn, lastColumn))
        --maxRow;

    // Each row only needs scanning up to the edges found so far.
    int minColumn = lastColumn + 1;
    // Both edges start just outside the range, so row minRow is scanned until it sets them.
    int maxColumn = firstColumn - 1;
    for (int y = minRow; y <= maxRow; ++y) {
        const uint32_t* px = constLine(image, y);
        for (int x = firstColumn; x < minColumn; ++x) {
            if (px[x] >> 24) {
                minColumn = x;
                break;
            }
        }
        for (int x = lastColumn; x > maxColumn; --x) {
            if (px[x] >> 24) {
                maxColumn = x;
                break;
            }
        }
    }
    return QRect(QPoint(minColumn, minRow), QPoint(maxColumn, maxRow));
}

void moveBlock(QImage& image, const QRect& block, QPoint offset)
{
    if (!isPremultipliedArgb(image))
        return;
    const QRect source = block.intersected(image.rect());
    if (source.isEmpty())
        return;
    // Copied before the clearing, so a landing place that overlaps the old one still gets the
    // original pixels.
    const QImage moving = image.copy(source);
    for (int y = source.top(); y <= source.bottom(); ++y) {
        uint32_t* px = reinterpret_cast<uint32_t*>(image.scanLine(y));
        std::fill(px + source.left(), px + source.right() + 1, 0u);
    }
    const QRect landing = source.translated(offset).intersected(image.rect());
    for (int y = landing.top(); y <= landing.bottom(); ++y) {
        // Undoes the offset and the copy's origin: with source top 10 and offset 5, row 15 reads
        // the copy's row 0.
        const uint32_t* from = constLine(moving, y - offset.y() - source.top());
        uint32_t* to = reinterpret_cast<uint32_t*>(image.scanLine(y));
        for (int x = landing.left(); x <= landing.right(); ++x)
            to[x] = PixelBlend::sourceOver(from[x - offset.x() - source.left()], to[x]);
    }
}

}
