#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <QSizeF>

#include <utility>
#include <vector>

// Images scaled down with area averaging, in premultiplied colour, so coverage and colour
// average alike: by a whole factor, each pixel of the reduced copy the mean of a factor × factor
// block of the image (fewer at the right and bottom edges); and as levels of halvings, level 0
// being the image and each further level the one before reduced by 2. A pixel of level k stands
// for the block of image pixels [x·2^k, (x+1)·2^k) × [y·2^k, (y+1)·2^k) cut at the edges, and is
// made from that block only, so any part of a level can be made from the image's pixels under
// it, and a level can be brought up to date with an edit by reducing again only the rows the
// edit changed: either gives the very pixels a reduction of the whole image gives.
namespace ImageReduction {

// The size of the copy of an image of `size` reduced by `factor`.
QSize reducedSize(QSize size, int factor);

// The image reduced by factor, premultiplied ARGB32; the image itself for factor 1.
QImage reducedCopy(const QImage& image, int factor);

// The size of level `level` of an image of `size`.
QSize levelSize(QSize size, int level);

// The smallest level of an image of `size` that is at least `shown` in both directions: the
// level a view showing the image at that size reads (0 when it shows it at full size or more).
int levelFor(QSize size, QSizeF shown);

// The coarsest level whose longer side is at least `side` (0 when the image's is less than 2 ×
// side).
int levelWithSide(QSize size, int side);

// The image halved `times` times (`times` levels further down), premultiplied ARGB32; the image
// itself for 0.
QImage halved(const QImage& image, int times);

// The pixels of `rect` (in the level's pixels) of `image` halved `times` times, made from the
// image's pixels under them only; rect is cut to the level.
QImage halvedRegion(const QImage& image, int times, const QRect& rect);

// `kept`, an earlier image halved `times` times, brought up to date with `image`, which
// differs from that earlier image only in changedRows ([first, last) each, in image rows): the
// level rows over them are made again. A null image when kept does not fit the image's size.
QImage updatedHalving(const QImage& kept, const QImage& image, int times,
                      const std::vector<std::pair<int, int>>& changedRows);

// changedRows of an image ([first, last) each) as the rows of its level `times` halvings down
// that they touch, in order and merged.
std::vector<std::pair<int, int>> halvedRows(const std::vector<std::pair<int, int>>& changedRows, int imageHeight,
                                            int times);

}
