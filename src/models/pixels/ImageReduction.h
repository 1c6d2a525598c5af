#pragma once

#include <QImage>
#include <QSize>

#include <utility>
#include <vector>

// Images scaled down by a whole factor with area averaging: each pixel of the reduced copy is
// the mean of a factor × factor block of the image (fewer at the right and bottom edges), in
// premultiplied colour, so coverage and colour average alike. A copy can be brought up to date
// with an edit of the image by reducing again only the rows the edit changed.
namespace ImageReduction {

// The factor that brings the longer side of an image of `size` down to at least `side`.
int factorFor(QSize size, int side);

// The size of the copy of an image of `size` reduced by `factor`.
QSize reducedSize(QSize size, int factor);

// The image reduced by factor, premultiplied ARGB32; the image itself for factor 1.
QImage reducedCopy(const QImage& image, int factor);

// `reduced`, a copy of an earlier image reduced by factor, brought up to date with `image`,
// which differs from that earlier image only in changedRows ([first, last) each, in image
// rows): those rows are reduced again. A null image when reduced does not fit the image's size.
QImage updatedCopy(const QImage& reduced, const QImage& image, int factor,
                   const std::vector<std::pair<int, int>>& changedRows);

}
