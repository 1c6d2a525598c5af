#pragma once

#include <QImage>

#include <cstdint>
#include <utility>
#include <vector>

// The pixels of one image where it differs from another of the same size, as runs along rows:
// what an edit changed, kept at the cost of the pixels it touched rather than of whole rows.
// Differences less than a few pixels apart on a row are one run. Where most pixels differ (a move
// of the whole layer), the earlier image itself is kept instead, shared, which costs no more.
class PixelRuns {
public:
    PixelRuns() = default;
    // The pixels of `from` (premultiplied ARGB32) where it differs from `to` (the same size and
    // format), looked for within `rows` ([first, last) each) only. Throws std::bad_alloc when
    // memory runs out as any band of rows is stored: runs short of some rows would put back only
    // part of the earlier pixels.
    static PixelRuns between(const QImage& from, const QImage& to, const std::vector<std::pair<int, int>>& rows);

    // Puts the pixels back into `image` (premultiplied ARGB32), turning `to` into `from`; false
    // when the image is not of the size they were taken at.
    bool putInto(QImage& image) const;
    qint64 bytes() const;

private:
    struct Run {
        int y = 0;
        int x = 0;
        int length = 0;
    };
    QSize size_;
    std::vector<Run> runs_;
    std::vector<std::uint32_t> pixels_;
    // Kept whole instead of runs: the earlier image, and the rows it is put back in.
    QImage whole_;
    std::vector<std::pair<int, int>> wholeRows_;
};
