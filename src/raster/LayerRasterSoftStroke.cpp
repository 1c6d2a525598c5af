#include "raster/LayerRasterStrokes.h"

#include <QPaintDevice>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdint>

// Soft strokes are up to 56 nested passes of one polyline. Stroking each pass as a path costs
// a full rasterisation per pass (over a second for a long wide stroke on a photo-size layer,
// too slow to redraw while the pointer moves). Here every pixel's distance from the line is
// found once and the passes' combined coverage is read from a table.
namespace LayerRasterService::detail {

namespace {

constexpr int lutSteps = 64; // table entries per pixel of distance

constexpr int angleBuckets = 17; // directions from 0° to 45°, the rest by symmetry

// Fraction of a pixel lying below x along a direction at angle φ (0° ≤ φ ≤ 45°, tan φ = t),
// measured from the pixel's centre: the square projected onto the direction is a trapezoid.
double pixelFractionBelow(double x, double t)
{
    const double c = 1 / std::sqrt(1 + t * t);
    const double s = t * c;
    const double h = (c + s) / 2;
    const double k = (c - s) / 2;
    if (x <= -h)
        return 0;
    if (x >= h)
        return 1;
    if (s < 1e-9)
        return x + 0.5;
    if (x < -k)
        return (x + h) * (x + h) / (2 * c * s);
    if (x <= k)
        return s / (2 * c) + (x + k) / c;
    return 1 - (h - x) * (h - x) / (2 * c * s);
}

// Coverage of a pixel by a band of half-width r whose centre line lies d from the pixel's
// centre, the band's normal at angle atan(t).
double bandCoverage(double d, double r, double t)
{
    return std::clamp(pixelFractionBelow(d + r, t) - pixelFractionBelow(d - r, t), 0.0, 1.0);
}

int angleBucket(double dx, double dy)
{
    const double ax = std::abs(dx), ay = std::abs(dy);
    const double big = std::max(ax, ay);
    if (big <= 0)
        return 0;
    return int(std::min(ax, ay) / big * (angleBuckets - 1) + 0.5);
}

// x × a ÷ 255 on all four 8-bit channels, rounded as the painter rounds.
inline quint32 byteMul(quint32 x, quint32 a)
{
    quint32 t = (x & 0xff00ff) * a;
    t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
    t &= 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = x + ((x >> 8) & 0xff00ff) + 0x800080;
    x &= 0xff00ff00;
    return x | t;
}

// The offset from the segment's nearest point to (px, py).
inline void offsetFromSegment(double px, double py, const CanvasPoint& a, const CanvasPoint& b, double lengthSquared,
                              double& dx, double& dy)
{
    double t = 0;
    if (lengthSquared > 0)
        t = std::clamp(((px - a.x) * (b.x - a.x) + (py - a.y) * (b.y - a.y)) / lengthSquared, 0.0, 1.0);
    dx = px - (a.x + t * (b.x - a.x));
    dy = py - (a.y + t * (b.y - a.y));
}

}

bool drawSoftStrokeDirect(QPainter& painter, const std::vector<CanvasPoint>& points,
                          const std::vector<SoftStrokePass>& passes, const QColor& color)
{
    const QPainter::CompositionMode mode = painter.compositionMode();
    QPaintDevice* device = painter.device();
    if (!device || device->devType() != QInternal::Image || painter.transform().type() != QTransform::TxNone
        || painter.hasClipping() || painter.opacity() != 1.0
        || (mode != QPainter::CompositionMode_SourceOver && mode != QPainter::CompositionMode_DestinationOut))
        return false;
    QImage& image = *static_cast<QImage*>(device);
    // The painter writes into this very buffer; a shared one would be copied on write.
    if (image.format() != QImage::Format_ARGB32_Premultiplied || !image.isDetached())
        return false;
    if (points.empty() || passes.empty())
        return true;
    for (const CanvasPoint& p : points)
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return false;

    const bool disc = std::all_of(points.begin(), points.end(), [&](const CanvasPoint& p) { return p == points.front(); });
    std::vector<double> radii;
    double reach = 0;
    for (const SoftStrokePass& pass : passes) {
        radii.push_back(disc ? std::max(pass.width / 2, 0.5) : pass.width / 2);
        reach = std::max(reach, radii.back() + 0.5);
    }

    // Combined coverage by direction and distance, and the premultiplied source pixel it makes.
    const int lutSize = int(std::ceil(reach * lutSteps)) + 2;
    const size_t lutCount = size_t(lutSize) * angleBuckets;
    std::vector<quint32> sourcePixel(lutCount);
    std::vector<quint8> sourceAlpha(lutCount);
    for (int b = 0; b < angleBuckets; ++b) {
        const double t = double(b) / (angleBuckets - 1);
        for (int k = 0; k < lutSize; ++k) {
            const double d = double(k) / lutSteps;
            double remaining = 1;
            for (size_t i = 0; i < passes.size(); ++i)
                remaining *= 1 - std::clamp(passes[i].alpha, 0.0, 1.0) * bandCoverage(d, radii[i], t);
            const double a = 1 - remaining;
            const quint32 a8 = quint32(std::lround(a * 255));
            const size_t at = size_t(b) * size_t(lutSize) + size_t(k);
            sourceAlpha[at] = quint8(a8);
            sourcePixel[at] = qRgba(int(std::lround(color.red() * a)), int(std::lround(color.green() * a)),
                                    int(std::lround(color.blue() * a)), int(a8));
        }
    }

    const auto [minX, minY, maxX, maxY] = pointBounds(points);
    const int x0 = int(std::max(0.0, std::floor(minX - reach)));
    const int y0 = int(std::max(0.0, std::floor(minY - reach)));
    const int x1 = int(std::min<double>(image.width(), std::ceil(maxX + reach) + 1));
    const int y1 = int(std::min<double>(image.height(), std::ceil(maxY + reach) + 1));
    if (x1 <= x0 || y1 <= y0)
        return true;
    const int width = x1 - x0;
    const float far = float(reach * reach);
    const bool erase = mode == QPainter::CompositionMode_DestinationOut;

    struct Segment {
        CanvasPoint a, b;
        double lengthSquared;
        int x0, x1, y0, y1; // the pixels within reach, clipped to the stroke's bounds
    };
    std::vector<Segment> segments;
    const size_t segmentCount = disc ? 1 : points.size() - 1;
    for (size_t i = 0; i < segmentCount; ++i) {
        const CanvasPoint& a = points[i];
        const CanvasPoint& b = disc ? points[i] : points[i + 1];
        segments.push_back({a, b, (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y),
                            std::max(x0, int(std::floor(std::min(a.x, b.x) - reach))),
                            std::min(x1, int(std::ceil(std::max(a.x, b.x) + reach)) + 1),
                            std::max(y0, int(std::floor(std::min(a.y, b.y) - reach))),
                            std::min(y1, int(std::ceil(std::max(a.y, b.y) + reach)) + 1)});
    }

    // Bands of rows keep the distance buffers small enough to stay in cache.
    constexpr int bandRows = 32;
    std::vector<float> nearest(size_t(width) * bandRows);
    std::vector<quint8> direction(nearest.size());
    for (int bandTop = y0; bandTop < y1; bandTop += bandRows) {
        const int bandBottom = std::min(y1, bandTop + bandRows);
        const size_t used = size_t(width) * size_t(bandBottom - bandTop);
        std::fill_n(nearest.begin(), used, far);
        bool touched = false;
        for (const Segment& segment : segments) {
            const int top = std::max(segment.y0, bandTop);
            const int bottom = std::min(segment.y1, bandBottom);
            for (int y = top; y < bottom; ++y) {
                touched = true;
                const size_t rowStart = size_t(y - bandTop) * size_t(width) - size_t(x0);
                for (int x = segment.x0; x < segment.x1; ++x) {
                    double dx, dy;
                    offsetFromSegment(x + 0.5, y + 0.5, segment.a, segment.b, segment.lengthSquared, dx, dy);
                    const float d2 = float(dx * dx + dy * dy);
                    const size_t at = rowStart + size_t(x);
                    if (d2 < nearest[at]) {
                        nearest[at] = d2;
                        direction[at] = quint8(angleBucket(dx, dy));
                    }
                }
            }
        }
        if (!touched)
            continue;
        for (int y = bandTop; y < bandBottom; ++y) {
            const float* distances = nearest.data() + size_t(y - bandTop) * size_t(width);
            const quint8* directions = direction.data() + size_t(y - bandTop) * size_t(width);
            quint32* pixels = reinterpret_cast<quint32*>(image.scanLine(y)) + x0;
            for (int i = 0; i < width; ++i) {
                if (distances[i] >= far)
                    continue;
                const size_t k = size_t(directions[i]) * size_t(lutSize)
                    + size_t(std::min(lutSize - 1, int(std::sqrt(distances[i]) * lutSteps + 0.5f)));
                const quint32 a8 = sourceAlpha[k];
                if (a8 == 0)
                    continue;
                const quint32 kept = byteMul(pixels[i], 255 - a8);
                pixels[i] = erase ? kept : sourcePixel[k] + kept;
            }
        }
    }
    return true;
}

}
