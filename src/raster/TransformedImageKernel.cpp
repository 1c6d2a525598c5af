#include "raster/TransformedImageKernel.h"

#include "raster/PixelBlend.h"
#include "support/ImageRows.h"
#include "support/ParallelStrips.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace RasterKernels {

namespace {

struct Point {
    double x, y;
};

// The inside of one edge of the landed rectangle: a·x + b·y + c ≥ 0.
struct HalfPlane {
    double a, b, c;
    double at(const Point& p) const { return a * p.x + b * p.y + c; }
};

// The landed rectangle: the transformed source, a parallelogram, as its four sides.
struct Landing {
    std::array<HalfPlane, 4> sides;
    double top, bottom;
};

Landing landing(const QTransform& t, const QRectF& r)
{
    const std::array<QPointF, 4> c = {t.map(r.topLeft()), t.map(QPointF(r.right(), r.top())), t.map(r.bottomRight()),
                                      t.map(QPointF(r.left(), r.bottom()))};
    double twiceArea = 0;
    for (int i = 0; i < 4; ++i) {
        const QPointF& p = c[size_t(i)];
        const QPointF& q = c[size_t((i + 1) % 4)];
        twiceArea += p.x() * q.y() - q.x() * p.y();
    }
    // Inside lies to the same side of every edge; which side depends on whether the transform
    // mirrors.
    const double side = twiceArea >= 0 ? 1.0 : -1.0;
    Landing l{};
    l.top = c[0].y();
    l.bottom = c[0].y();
    for (int i = 0; i < 4; ++i) {
        const QPointF& p = c[size_t(i)];
        const QPointF& q = c[size_t((i + 1) % 4)];
        const double a = -(q.y() - p.y()) * side;
        const double b = (q.x() - p.x()) * side;
        l.sides[size_t(i)] = {a, b, -(a * p.x() + b * p.y())};
        l.top = std::min(l.top, p.y());
        l.bottom = std::max(l.bottom, p.y());
    }
    return l;
}

// The area of the unit square at (x, y) inside the landed rectangle: the square clipped by each
// side in turn, measured by the shoelace formula.
double coveredArea(const Landing& l, double x, double y)
{
    std::array<Point, 8> polygon{Point{x, y}, Point{x + 1, y}, Point{x + 1, y + 1}, Point{x, y + 1}};
    std::array<Point, 8> clipped{};
    int count = 4;
    for (const HalfPlane& side : l.sides) {
        int kept = 0;
        for (int i = 0; i < count; ++i) {
            const Point& p = polygon[size_t(i)];
            const Point& q = polygon[size_t((i + 1) % count)];
            const double fp = side.at(p);
            const double fq = side.at(q);
            if (fp >= 0)
                clipped[size_t(kept++)] = p;
            if ((fp >= 0) != (fq >= 0)) {
                const double t = fp / (fp - fq);
                clipped[size_t(kept++)] = {p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)};
            }
        }
        polygon = clipped;
        count = kept;
        if (count < 3)
            return 0;
    }
    double twiceArea = 0;
    for (int i = 0; i < count; ++i) {
        const Point& p = polygon[size_t(i)];
        const Point& q = polygon[size_t((i + 1) % count)];
        twiceArea += p.x * q.y - q.x * p.y;
    }
    return std::min(std::abs(twiceArea) / 2, 1.0);
}

// The pixels of a row the landed rectangle touches at all [first, last], and those it covers
// wholly [firstWhole, lastWhole] (empty when firstWhole > lastWhole).
struct RowSpan {
    int first, last, firstWhole, lastWhole;
};

int clampedIndex(double v, int width) { return int(std::clamp(v, -1.0, double(width))); }

RowSpan rowSpan(const Landing& l, int y, int width)
{
    double first = 0, last = width - 1, firstWhole = 0, lastWhole = width - 1;
    for (const HalfPlane& side : l.sides) {
        // The side's value over the square's corners, apart from a·x: its largest decides
        // whether the square reaches inside, its smallest whether the square lies wholly inside.
        const double top = side.b * y, bottom = side.b * (y + 1);
        const double most = side.c + std::max(top, bottom) + std::max(side.a, 0.0);
        const double least = side.c + std::min(top, bottom) + std::min(side.a, 0.0);
        if (side.a > 0) {
            first = std::max(first, std::floor(-most / side.a));
            firstWhole = std::max(firstWhole, std::ceil(-least / side.a));
        } else if (side.a < 0) {
            last = std::min(last, std::ceil(-most / side.a));
            lastWhole = std::min(lastWhole, std::floor(-least / side.a));
        } else {
            if (most <= 0)
                return {0, -1, 0, -1};
            if (least < 0)
                lastWhole = -1;
        }
    }
    RowSpan span{clampedIndex(first, width), clampedIndex(last, width), clampedIndex(firstWhole, width),
                 clampedIndex(lastWhole, width)};
    span.first = std::max(span.first, 0);
    span.last = std::min(span.last, width - 1);
    span.firstWhole = std::max(span.firstWhole, span.first);
    span.lastWhole = std::min(span.lastWhole, span.last);
    return span;
}

QImage premultipliedArgb(const QImage& image)
{
    return image.format() == QImage::Format_ARGB32_Premultiplied
        ? image
        : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

inline void blend(uint32_t& target, uint32_t pixel)
{
    target = target == 0 ? pixel : PixelBlend::sourceOver(pixel, target);
}

// Where a target pixel's centre lands in the source, and the source pixel of the clip found there,
// weighted by the mask.
class Sampler {
public:
    // The mask, when there is one, has its top-left pixel over the source's pixel `maskAt`.
    Sampler(const QImage& source, const QRect& clip, const QImage* mask, QPoint maskAt,
            const QTransform& targetToSource)
        : bits_(source.constBits()), bytesPerLine_(size_t(source.bytesPerLine())), left_(clip.left()),
          top_(clip.top()), right_(clip.x() + clip.width()), bottom_(clip.y() + clip.height()),
          maskBits_(mask ? mask->constBits() : nullptr), maskBytesPerLine_(mask ? size_t(mask->bytesPerLine()) : 0),
          maskLeft_(maskAt.x()), maskTop_(maskAt.y()),
          m11_(targetToSource.m11()), m12_(targetToSource.m12()), m21_(targetToSource.m21()),
          m22_(targetToSource.m22()), dx_(targetToSource.dx()), dy_(targetToSource.dy())
    {
    }

    uint32_t at(int x, int y) const
    {
        const double cx = x + 0.5, cy = y + 0.5;
        // Written out as QTransform::map works, so that a turn by a quarter or a zoom by a power
        // of two lands every centre exactly where the transform puts it.
        return pixel(m11_ * cx + m21_ * cy + dx_, m12_ * cx + m22_ * cy + dy_);
    }

    // Source-over of the pixels [from, to) of row y, each wholly covered. Each pixel's landing
    // point is stepped from the first's: the steps are exact for quarter turns and zooms by
    // powers of two, and over a tile's width drift by no more than a thousand ulps otherwise.
    void blendWhole(uint32_t* target, int from, int to, int y) const
    {
        const double cx = from + 0.5, cy = y + 0.5;
        double u = m11_ * cx + m21_ * cy + dx_;
        double v = m12_ * cx + m22_ * cy + dy_;
        for (int x = from; x < to; ++x, u += m11_, v += m12_)
            blend(target[x], pixel(u, v));
    }

private:
    uint32_t pixel(double u, double v) const
    {
        const int column = index(u, left_, right_);
        const int row = index(v, top_, bottom_);
        const uint32_t p = reinterpret_cast<const uint32_t*>(bits_ + bytesPerLine_ * size_t(row))[column];
        if (!maskBits_)
            return p;
        const uint32_t weight = reinterpret_cast<const uint32_t*>(
                                    maskBits_ + maskBytesPerLine_ * size_t(row - maskTop_))[column - maskLeft_]
            >> 24;
        return weight == 255 ? p : PixelBlend::mulPixel(p, weight);
    }

    // The pixel of [first, end) a coordinate lands in, clamped into it (truncation is the floor
    // once the coordinate is at least first - 1, which is at least -1).
    static int index(double coordinate, int first, int end)
    {
        const int truncated = int(std::clamp(coordinate, first - 1.0, double(end)));
        return std::clamp(truncated, first, end - 1);
    }

    const uchar* bits_;
    size_t bytesPerLine_;
    int left_, top_, right_, bottom_;
    const uchar* maskBits_;
    size_t maskBytesPerLine_;
    int maskLeft_, maskTop_;
    double m11_, m12_, m21_, m22_, dx_, dy_;
};

// The pixels [from, to) of a row.
void drawRow(uint32_t* target, int y, const RowSpan& span, int from, int to, const Landing& l,
             const Sampler& sampler)
{
    const auto partly = [&](int x) {
        const double area = coveredArea(l, x, y);
        const uint32_t coverage = uint32_t(std::lround(area * 255));
        if (coverage == 0)
            return;
        const uint32_t pixel = sampler.at(x, y);
        blend(target[x], coverage >= 255 ? pixel : PixelBlend::mulPixel(pixel, coverage));
    };
    const int first = std::max(span.first, from);
    const int end = std::min(span.last + 1, to);
    const bool anyWhole = span.firstWhole <= span.lastWhole;
    const int wholeBegin = anyWhole ? std::clamp(span.firstWhole, first, std::max(first, end)) : end;
    const int wholeEnd = anyWhole ? std::clamp(span.lastWhole + 1, wholeBegin, std::max(wholeBegin, end)) : end;
    for (int x = first; x < wholeBegin; ++x)
        partly(x);
    sampler.blendWhole(target, wholeBegin, wholeEnd, y);
    for (int x = wholeEnd; x < end; ++x)
        partly(x);
}

// Rows are drawn in tiles: a turned row crosses many source rows, and the rows of a tile read the
// same source lines again while they are still in the cache; a tile's rows are long enough for
// the processor to see them as streams.
constexpr int tileRows = 64;
constexpr int tileColumns = 1024;

void drawRows(const ImageRows& rows, int firstRow, int endRow, int width, const Landing& l, const Sampler& sampler)
{
    std::array<RowSpan, tileRows> spans{};
    for (int top = firstRow; top < endRow; top += tileRows) {
        const int count = std::min(tileRows, endRow - top);
        int left = width, right = -1;
        for (int i = 0; i < count; ++i) {
            spans[size_t(i)] = rowSpan(l, top + i, width);
            if (spans[size_t(i)].first <= spans[size_t(i)].last) {
                left = std::min(left, spans[size_t(i)].first);
                right = std::max(right, spans[size_t(i)].last);
            }
        }
        for (int from = left; from <= right; from += tileColumns) {
            for (int i = 0; i < count; ++i)
                drawRow(rows.row<uint32_t>(top + i), top + i, spans[size_t(i)], from, from + tileColumns, l, sampler);
        }
    }
}

}

void drawTransformed(QImage& target, const QImage& image, const QTransform& sourceToTarget)
{
    drawTransformed(target, image, sourceToTarget, image.rect(), nullptr);
}

void drawTransformed(QImage& target, const QImage& image, const QTransform& sourceToTarget, const QRect& clip,
                     const QImage* mask)
{
    // Only the source's own pixels are drawn; the mask stays where the clip puts it.
    const QRect drawn = clip & image.rect();
    if (target.isNull() || drawn.isEmpty() || target.format() != QImage::Format_ARGB32_Premultiplied
        || !sourceToTarget.isAffine())
        return;
    const bool masked = mask && mask->size() == clip.size();
    const QImage source = premultipliedArgb(image);
    const QImage weights = masked ? premultipliedArgb(*mask) : QImage();
    if (source.isNull() || (masked && weights.isNull()))
        return;
    bool invertible = false;
    const QTransform targetToSource = sourceToTarget.inverted(&invertible);
    if (!invertible)
        return;
    const Landing l = landing(sourceToTarget, QRectF(drawn));
    for (const HalfPlane& side : l.sides) {
        if (!std::isfinite(side.a) || !std::isfinite(side.b) || !std::isfinite(side.c))
            return;
    }
    const int firstRow = int(std::clamp(std::floor(l.top), 0.0, double(target.height())));
    const int endRow = int(std::clamp(std::ceil(l.bottom), 0.0, double(target.height())));
    if (endRow <= firstRow)
        return;
    const Sampler sampler(source, drawn, masked ? &weights : nullptr, clip.topLeft(), targetToSource);
    const ImageRows rows(target);
    const int width = target.width();
    // The rows near the landed rectangle's corners cost little and those across its middle much,
    // so the rows go out a tile high at a time to whichever thread is free.
    const int tiles = (endRow - firstRow + tileRows - 1) / tileRows;
    ParallelStrips::run(tiles, [&](int tile) {
        const int top = firstRow + tile * tileRows;
        drawRows(rows, top, std::min(top + tileRows, endRow), width, l, sampler);
    });
}

}
