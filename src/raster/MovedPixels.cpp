#include "raster/MovedPixels.h"

#include "models/pixels/ImageReduction.h"
#include "raster/PixelBlend.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <utility>

namespace {

// The level columns [from, to) whose blocks' corners (column << shift) lie in the canvas's
// columns [first, last], both on the canvas.
std::pair<int, int> levelColumnsOver(int first, int last, int shift)
{
    return {(first + (1 << shift) - 1) >> shift, (last >> shift) + 1};
}

// The canvas pixels [first, end) along an axis of `limit` whose centres lie in [from, to).
std::pair<int, int> centresWithin(double from, double to, int limit)
{
    const auto edge = [limit](double v) { return int(std::clamp(std::ceil(v - 0.5), 0.0, double(limit))); };
    return {edge(from), edge(to)};
}

// The lifted pixel under the centre of canvas pixel `at`, along one axis; a centre on the border
// of two takes the first, as the painter's scaled drawing does.
int sourceAt(int at, double targetStart, double targetExtent, int liftedStart, int liftedExtent)
{
    const double s = std::ceil((at + 0.5 - targetStart) * liftedExtent / targetExtent) - 1;
    return liftedStart + int(std::clamp(s, 0.0, double(liftedExtent - 1)));
}

}

MovedPixels::MovedPixels(QImage layer, const QRect& lifted, std::optional<QImage> mask, const QRectF& target)
    : layer_(std::move(layer))
    , lifted_(lifted & layer_.rect())
    , mask_(std::move(mask))
    , target_(target)
{
    if (mask_ && (mask_->size() != lifted.size() || mask_->format() != QImage::Format_ARGB32_Premultiplied))
        mask_.reset();
    if (lifted_ != lifted)
        mask_.reset(); // a mask fits only the rectangle it was made for
    if (lifted_.isEmpty() || !(target_.width() > 0) || !(target_.height() > 0))
        return;
    const auto [first, end] = centresWithin(target_.left(), target_.right(), layer_.width());
    landedLeft_ = first;
    sourceColumns_.reserve(size_t(std::max(end - first, 0)));
    for (int x = first; x < end; ++x)
        sourceColumns_.push_back(sourceAt(x, target_.x(), target_.width(), lifted_.x(), lifted_.width()));
    unscaledColumns_ = true;
    for (size_t i = 1; i < sourceColumns_.size() && unscaledColumns_; ++i)
        unscaledColumns_ = sourceColumns_[i] == sourceColumns_[0] + int(i);
}

QRect MovedPixels::changed() const
{
    if (lifted_.isEmpty())
        return {};
    QRect landed;
    if (!sourceColumns_.empty()) {
        const auto [top, bottom] = centresWithin(target_.top(), target_.bottom(), layer_.height());
        if (bottom > top)
            landed = QRect(landedLeft_, top, int(sourceColumns_.size()), bottom - top);
    }
    return lifted_ | landed;
}

int MovedPixels::sourceRow(int y) const
{
    if (sourceColumns_.empty() || y + 0.5 < target_.top() || !(y + 0.5 < target_.bottom()))
        return -1;
    return sourceAt(y, target_.y(), target_.height(), lifted_.y(), lifted_.height());
}

uint MovedPixels::maskAlpha(int x, int y) const
{
    return PixelBlend::alphaOf(reinterpret_cast<const QRgb*>(mask_->constScanLine(y - lifted_.y()))[x - lifted_.x()]);
}

void MovedPixels::row(int y, int x0, int x1, QRgb* out) const { levelRow(layer_, 0, y, x0, x1, out); }

struct MovedPixels::LevelRow {
    const QRgb* own = nullptr;
    const QRgb* landing = nullptr;
    int levelShift = 0;
    int y = 0;
    int sy = -1;
    bool inHole = false;
    int landedEnd = 0;
    int lastColumn = 0;
};

MovedPixels::LevelRow MovedPixels::levelRowAt(const QImage& level, int levelShift, int levelY) const
{
    LevelRow r;
    r.own = reinterpret_cast<const QRgb*>(level.constScanLine(levelY));
    r.levelShift = levelShift;
    r.y = levelY << levelShift;
    r.inHole = r.y >= lifted_.top() && r.y <= lifted_.bottom();
    r.sy = sourceRow(r.y);
    if (r.sy >= 0)
        r.landing = reinterpret_cast<const QRgb*>(level.constScanLine(std::min(r.sy >> levelShift, level.height() - 1)));
    r.landedEnd = landedLeft_ + int(sourceColumns_.size());
    r.lastColumn = level.width() - 1;
    return r;
}

inline QRgb MovedPixels::levelPixel(const LevelRow& r, int lx) const
{
    const int x = lx << r.levelShift;
    QRgb v = r.own[lx];
    if (r.inHole && x >= lifted_.left() && x <= lifted_.right())
        v = mask_ ? PixelBlend::destinationOut(v, maskAlpha(x, r.y)) : 0;
    if (r.landing && x >= landedLeft_ && x < r.landedEnd) {
        const int sx = sourceColumns_[size_t(x - landedLeft_)];
        QRgb s = r.landing[std::min(sx >> r.levelShift, r.lastColumn)];
        if (mask_)
            s = PixelBlend::mulPixel(s, maskAlpha(sx, r.sy));
        v = PixelBlend::sourceOver(s, v);
    }
    return v;
}

struct MovedPixels::Crossed {
    // The whole row: an edge of the hole or of the landed pixels runs through its blocks.
    bool row = false;
    // Else the row's blocks an edge runs through: `count` level columns, ascending.
    std::array<int, 4> columns{};
    int count = 0;

    // The place of a level column among them, or -1.
    int indexOf(int levelX) const
    {
        const auto end = columns.begin() + count;
        const auto at = std::lower_bound(columns.begin(), end, levelX);
        return at != end && *at == levelX ? int(at - columns.begin()) : -1;
    }
};

MovedPixels::Crossed MovedPixels::crossedAt(int levelShift, int levelY) const
{
    Crossed crossed;
    if (levelShift <= 0)
        return crossed;
    const QRect changedRows = changed();
    const int top = levelY << levelShift;
    const int bottom = (levelY + 1) << levelShift; // past the block
    if (changedRows.isEmpty() || bottom <= changedRows.top() || top > changedRows.bottom())
        return crossed; // the move changes none of the row: the corner rule holds
    // An edge inside a block: inside the canvas, not between two blocks.
    const int within = (1 << levelShift) - 1;
    const auto crosses = [within](int edge, int limit) { return edge > 0 && edge < limit && (edge & within) != 0; };
    const auto [landedTop, landedBottom] = centresWithin(target_.top(), target_.bottom(), layer_.height());
    const bool lands = !sourceColumns_.empty() && landedBottom > landedTop;
    for (const int edge : {lifted_.top(), lifted_.bottom() + 1, lands ? landedTop : -1, lands ? landedBottom : -1}) {
        if (crosses(edge, layer_.height()) && edge >> levelShift == levelY)
            crossed.row = true;
    }
    const int landedEnd = landedLeft_ + int(sourceColumns_.size());
    for (const int edge : {lifted_.left(), lifted_.right() + 1, lands ? landedLeft_ : -1, lands ? landedEnd : -1}) {
        if (!crosses(edge, layer_.width()) || crossed.indexOf(edge >> levelShift) >= 0)
            continue;
        // In its place among those before.
        int at = crossed.count++;
        for (; at > 0 && crossed.columns[size_t(at - 1)] > edge >> levelShift; --at)
            crossed.columns[size_t(at)] = crossed.columns[size_t(at - 1)];
        crossed.columns[size_t(at)] = edge >> levelShift;
    }
    return crossed;
}

bool MovedPixels::blockPixels(int levelShift, int levelY, const std::pair<int, int>* spans, int spanCount,
                              QRgb* out) const
{
    // The spans' blocks at full size side by side, each cut only at the canvas's own edge (the
    // last block of a row, so only the last span's), halved together as the level is made.
    const int top = levelY << levelShift;
    const int bottom = std::min((levelY + 1) << levelShift, layer_.height());
    int width = 0;
    int pixels = 0;
    for (int i = 0; i < spanCount; ++i) {
        const int left = spans[i].first << levelShift;
        const int right = std::min(spans[i].second << levelShift, layer_.width());
        if (right <= left)
            return false;
        width += right - left;
        pixels += spans[i].second - spans[i].first;
    }
    if (width == 0 || bottom <= top)
        return false;
    QImage blocks(width, bottom - top, QImage::Format_ARGB32_Premultiplied);
    if (blocks.isNull())
        return false;
    for (int y = top; y < bottom; ++y) {
        auto* at = reinterpret_cast<QRgb*>(blocks.scanLine(y - top));
        for (int i = 0; i < spanCount; ++i) {
            const int left = spans[i].first << levelShift;
            const int right = std::min(spans[i].second << levelShift, layer_.width());
            row(y, left, right, at);
            at += right - left;
        }
    }
    const QImage halved = ImageReduction::halved(blocks, levelShift);
    if (halved.isNull() || halved.width() < pixels)
        return false;
    const auto* from = reinterpret_cast<const QRgb*>(halved.constScanLine(0));
    std::copy(from, from + pixels, out);
    return true;
}

void MovedPixels::levelRow(const QImage& level, int levelShift, int levelY, int x0, int x1, QRgb* out) const
{
    if (x1 <= x0)
        return;
    // Where the blocks' pixels cannot be had (no memory), the corner rule's stay.
    const Crossed crossed = crossedAt(levelShift, levelY);
    const std::pair<int, int> wholeRow(x0, x1);
    if (crossed.row && blockPixels(levelShift, levelY, &wholeRow, 1, out))
        return;
    cornerRow(level, levelShift, levelY, x0, x1, out);
    std::array<std::pair<int, int>, 4> spans;
    int count = 0;
    for (int i = 0; i < crossed.count; ++i) {
        if (const int lx = crossed.columns[size_t(i)]; lx >= x0 && lx < x1)
            spans[size_t(count++)] = {lx, lx + 1};
    }
    std::array<QRgb, 4> blocks;
    if (count > 0 && blockPixels(levelShift, levelY, spans.data(), count, blocks.data())) {
        for (int i = 0; i < count; ++i)
            out[spans[size_t(i)].first - x0] = blocks[size_t(i)];
    }
}

void MovedPixels::levelColumns(const QImage& level, int levelShift, int levelY, const int* columns, int count,
                               QRgb* out) const
{
    if (count <= 0)
        return;
    cornerColumns(level, levelShift, levelY, columns, count, out);
    const Crossed crossed = crossedAt(levelShift, levelY);
    if (crossed.row) {
        // The row's blocks under every column listed, made at once.
        const auto [first, last] = std::minmax_element(columns, columns + count);
        const std::pair<int, int> span(*first, *last + 1);
        std::vector<QRgb> blocks(size_t(span.second - span.first));
        if (blockPixels(levelShift, levelY, &span, 1, blocks.data())) {
            for (int i = 0; i < count; ++i)
                out[i] = blocks[size_t(columns[i] - span.first)];
        }
        return;
    }
    std::array<std::pair<int, int>, 4> spans;
    for (int i = 0; i < crossed.count; ++i)
        spans[size_t(i)] = {crossed.columns[size_t(i)], crossed.columns[size_t(i)] + 1};
    std::array<QRgb, 4> blocks;
    if (crossed.count == 0 || !blockPixels(levelShift, levelY, spans.data(), crossed.count, blocks.data()))
        return;
    for (int i = 0; i < count; ++i) {
        if (const int at = crossed.indexOf(columns[i]); at >= 0)
            out[i] = blocks[size_t(at)];
    }
}

void MovedPixels::cornerRow(const QImage& level, int levelShift, int levelY, int x0, int x1, QRgb* out) const
{
    const LevelRow r = levelRowAt(level, levelShift, levelY);
    if (mask_) {
        for (int lx = x0; lx < x1; ++lx)
            out[lx - x0] = levelPixel(r, lx);
        return;
    }
    // Without a mask, as levelPixel works each pixel out, a span at a time, each pixel written
    // once: the level's row, the hole cleared, the lifted pixels drawn over it where they land.
    // Where they land in the hole they are drawn over nothing: copied as they are.
    const auto columnsOver = [&](int first, int last) {
        const auto [from, to] = levelColumnsOver(first, last, levelShift);
        return std::pair(std::clamp(from, x0, x1), std::clamp(to, x0, x1));
    };
    const auto [holeFrom, holeTo] =
        r.inHole ? columnsOver(lifted_.left(), lifted_.right()) : std::pair(x0, x0);
    const auto [landedFrom, landedTo] =
        r.landing && r.landedEnd > landedLeft_ ? columnsOver(landedLeft_, r.landedEnd - 1) : std::pair(x0, x0);
    const auto landedAt = [&](int lx) {
        const int sx = sourceColumns_[size_t((lx << levelShift) - landedLeft_)];
        return r.landing[std::min(sx >> levelShift, r.lastColumn)];
    };
    // At full size with the lifted columns unscaled, the pixel landing on column x is contiguous[x].
    const QRgb* contiguous =
        levelShift == 0 && unscaledColumns_ && r.landing ? r.landing + sourceColumns_.front() - landedLeft_ : nullptr;
    int cuts[] = {x0, holeFrom, holeTo, landedFrom, landedTo, x1};
    std::sort(std::begin(cuts), std::end(cuts));
    for (int i = 0; i + 1 < int(std::size(cuts)); ++i) {
        const int from = std::max(cuts[i], x0), to = std::min(cuts[i + 1], x1);
        if (to <= from)
            continue;
        const bool inHole = from >= holeFrom && from < holeTo;
        const bool landed = from >= landedFrom && from < landedTo;
        QRgb* at = out + (from - x0);
        if (landed && inHole && contiguous)
            std::copy(contiguous + from, contiguous + to, at);
        else if (landed && inHole)
            for (int lx = from; lx < to; ++lx)
                out[lx - x0] = landedAt(lx);
        else if (landed)
            for (int lx = from; lx < to; ++lx)
                out[lx - x0] = PixelBlend::sourceOver(landedAt(lx), r.own[lx]);
        else if (inHole)
            std::fill(at, at + (to - from), QRgb(0));
        else
            std::copy(r.own + from, r.own + to, at);
    }
}

void MovedPixels::cornerColumns(const QImage& level, int levelShift, int levelY, const int* columns, int count,
                                QRgb* out) const
{
    const LevelRow r = levelRowAt(level, levelShift, levelY);
    if (mask_) {
        for (int i = 0; i < count; ++i)
            out[i] = levelPixel(r, columns[i]);
        return;
    }
    // As levelPixel without a mask, with the hole's and the landing's level columns worked out
    // once: [holeFrom, holeTo) and [landedFrom, landedTo).
    const auto [holeFrom, holeTo] =
        r.inHole ? levelColumnsOver(lifted_.left(), lifted_.right(), levelShift) : std::pair(0, 0);
    const auto [landedFrom, landedTo] = r.landing && r.landedEnd > landedLeft_
        ? levelColumnsOver(landedLeft_, r.landedEnd - 1, levelShift)
        : std::pair(0, 0);
    for (int i = 0; i < count; ++i) {
        const int lx = columns[i];
        QRgb v = lx >= holeFrom && lx < holeTo ? 0 : r.own[lx];
        if (lx >= landedFrom && lx < landedTo) {
            const int sx = sourceColumns_[size_t((lx << levelShift) - landedLeft_)];
            v = PixelBlend::sourceOver(r.landing[std::min(sx >> levelShift, r.lastColumn)], v);
        }
        out[i] = v;
    }
}
