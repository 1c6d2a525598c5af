#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

// Selection bitmaps: Indexed8 images (see RasterKernels::blankMaskBitmap) whose cells are 1 where
// selected and 0 elsewhere. Their colour table makes them selection masks as they stand.
namespace RasterKernels {

// A mask pixel counts as selected when its alpha is above 0.1 (26 of 255 or more).
inline constexpr int maskSelectedAlphaMinimum = 26;

// Sets (selected = true) or clears the cells a selection covers: a block of the given size at
// the offset, clipped to the bitmap. With a mask, only the cells whose mask pixel is selected;
// the mask is not scaled, a smaller one repeats its last column and row.
void markSelectionBlock(QImage& bitmap, QPoint offset, QSize block, const QImage* mask, bool selected);

// The smallest rectangle holding every selected cell, or nothing when no cell is selected.
std::optional<QRect> selectedCellBounds(const QImage& bitmap);

}
