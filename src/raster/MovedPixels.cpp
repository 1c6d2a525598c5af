#include "raster/MovedPixels.h"

#include "raster/PixelBlend.h"

#include <algorithm>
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

void MovedPixels::levelRow(const QImage& level, int levelShift, int levelY, int x0, int x1, QRgb* out) const
{
    if (x1 <= x0)
        return;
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

void MovedPixels::levelColumns(const QImage& level, int levelShift, int levelY, const int* columns, int count,
                               QRgb* out) const
{
    if (count <= 0)
        return;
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
