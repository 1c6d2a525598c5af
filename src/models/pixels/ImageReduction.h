#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <QSizeF>

#include <cstdint>
#include <map>
#include <mutex>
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

// Rows of level `times` (1 or more) of an image, one at a time, each made from the image rows
// under it through the levels between, whose rows are kept only while that one row is made: the
// very pixels of halving the whole image, without any level between ever held whole, and without
// the image's other rows (a pass that writes the image a block of 2^times rows at a time can make
// each block's level row while its rows are at hand). One per thread.
class RowHalving {
public:
    RowHalving(const QImage& image, int times);
    // Row `y` of the level into out, which holds the level's width. image is premultiplied ARGB32.
    void row(int y, std::uint32_t* out);

private:
    std::uint32_t* rowOf(int level, int index);
    // Row `r` of level `level`; a kept level holds the rows from 2 × `first` of the next level's
    // rows made now.
    const std::uint32_t* finerRow(int level, int r, int first);

    const QImage& image_;
    const int times_;
    std::vector<QSize> sizes_;
    std::vector<std::vector<std::uint32_t>> scratch_;
};

// Level `times` (1 or more) of an image made from bands of its rows as they come, in any order
// and from several threads at once, without the image ever being held whole: the blocks a band
// covers are reduced while its rows are at hand, and the rows of blocks it shares with other
// bands are set aside until finish() reduces them. Gives the very pixels halved() gives.
class BandedHalving {
public:
    BandedHalving(QSize imageSize, int times);
    // True when the level's memory could not be had (or the size or times make no level).
    bool isNull() const { return level_.isNull(); }
    // Rows [firstRow, firstRow + rows.height()) of the image: premultiplied ARGB32 at the image's
    // width. Bands must not overlap; several threads may add at once.
    void add(int firstRow, const QImage& rows);
    // The level, once every row of the image has been added; null if it is null.
    QImage finish();

private:
    std::uint32_t* setAside(int block);

    const QSize size_;
    const int times_;
    QImage level_;
    uchar* levelBits_ = nullptr;
    std::mutex mutex_;
    // The rows of blocks cut by a band's edge, by block: 2^times rows each.
    std::map<int, std::vector<std::uint32_t>> setAside_;
};

}
