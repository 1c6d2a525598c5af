/*
 * Finds, moves and removes pixel content in premultiplied ARGB32 images. The bounds search narrows
 * a target rectangle to the pixels with alpha, the block move lifts pixels out and blends them
 * back at an offset, and colour removal builds a new image whose alpha depends on the distance
 * from a target colour. An image of another format gives no result or is left untouched. The
 * functions keep no state between calls, and only the block move writes to the image it is given.
 */
#include "services/ContentKernels.h"

#include "services/PixelBlend.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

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
    // The clamp comes before the cast because converting a double outside int's range is
    // undefined. The limit also leaves room for callers to subtract 1 from the result.
    return int(std::trunc(std::clamp(v, -1e9, 1e9)));
}

// Both ends are inclusive. The alpha test runs once per chunk, so a row with content near its
// start is left early: columns 0 to 599 are looked at as 0-255, 256-511 and 512-599.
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
    if (!std::isfinite(t.left()) || !std::isfinite(t.top()) || !std::isfinite(t.right()) || !std::isfinite(t.bottom()))
        return std::nullopt;
    // The left and top edges are inclusive, the right and bottom ones exclusive after truncation.
    // A target from 2.7 to 10.2 covers columns 2 to 9.
    const int firstColumn = std::max(0, truncatedEdge(t.left()));
    const int firstRow = std::max(0, truncatedEdge(t.top()));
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
    // Cannot run past minRow, which is already known to hold a pixel with alpha.
    while (!anyAlpha(constLine(image, maxRow), firstColumn, lastColumn))
        --maxRow;

    // Each row only needs scanning up to the edges found so far.
    int minColumn = lastColumn + 1;
    // The edges start crossed, just outside the searched columns, so the first row scans its full
    // width if need be. Row minRow holds a pixel with alpha, so both edges are set by the time the
    // rectangle is made.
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
    // The pixels are copied out before their place is cleared, since the landing area may overlap
    // the source. Doing it in place would read pixels already cleared or overwritten.
    const QImage moving = image.copy(source);
    for (int y = source.top(); y <= source.bottom(); ++y) {
        uint32_t* px = reinterpret_cast<uint32_t*>(image.scanLine(y));
        std::fill(px + source.left(), px + source.right() + 1, 0u);
    }
    // Pixels that land outside the image are dropped, though their old place has been cleared all
    // the same.
    const QRect landing = source.translated(offset).intersected(image.rect());
    for (int y = landing.top(); y <= landing.bottom(); ++y) {
        // The copy starts at its own (0, 0), so both the offset and the source corner are taken
        // off. With the source at row 10 and an offset of 5, row 15 reads row 0 of the copy.
        const uint32_t* from = constLine(moving, y - offset.y() - source.top());
        uint32_t* to = reinterpret_cast<uint32_t*>(image.scanLine(y));
        for (int x = landing.left(); x <= landing.right(); ++x)
            to[x] = PixelBlend::sourceOver(from[x - offset.x() - source.left()], to[x]);
    }
}

namespace {

// The smallest non-negative double q for which holds(q) is true, for a test that is false up to
// some q and true from there on; infinity when it is never true for a finite q.
template <typename Test>
double firstHolding(Test holds)
{
    if (holds(0.0))
        return 0.0;
    // From here on the test fails at low and holds at high. Halving the range of bit patterns ends
    // with two neighbouring doubles, so the result is the exact switching point, reached in about
    // 63 steps.
    uint64_t low = std::bit_cast<uint64_t>(0.0);
    uint64_t high = std::bit_cast<uint64_t>(std::numeric_limits<double>::max());
    if (!holds(std::numeric_limits<double>::max()))
        return std::numeric_limits<double>::infinity();
    // Non-negative doubles order like their bit patterns.
    while (high - low > 1) {
        const uint64_t middle = low + (high - low) / 2;
        if (holds(std::bit_cast<double>(middle)))
            high = middle;
        else
            low = middle;
    }
    return std::bit_cast<double>(high);
}

// Needed before std::clamp, which lets NaN through unchanged. An infinite value becomes the
// fallback too, not the nearer limit.
double finiteOr(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

}

// Each pixel is cleared, copied or un-blended according to q, its squared distance from the target
// colour. No value comes back for an unsupported format, a failed allocation, or when every pixel
// was merely copied, so the caller can keep the source as it is.
std::optional<QImage> colorRemoved(const QImage& source, const ColorRemoval& removal)
{
    if (!isPremultipliedArgb(source))
        return std::nullopt;
    const double tr = std::clamp(finiteOr(removal.red, 0), 0.0, 255.0);
    const double tg = std::clamp(finiteOr(removal.green, 0), 0.0, 255.0);
    const double tb = std::clamp(finiteOr(removal.blue, 0), 0.0, 255.0);
    const double k = std::clamp(finiteOr(removal.tolerance, 0), 0.0, 20.0);
    const double h = std::clamp(finiteOr(removal.threshold, 0), 0.0, 255.0);
    auto newAlpha = [k](double squaredDistance) { return k * std::sqrt(squaredDistance); };

    // The new alpha grows with the squared distance q, so each decision is a threshold on q,
    // found once with the very expression the slow path evaluates.
    const double keepsAlphaFrom = firstHolding([&](double q) { return !(newAlpha(q) <= h); });
    std::array<double, 256> unchangedFrom{};
    // For alpha 0 the test already holds at q = 0, so a transparent pixel that is not cleared is
    // copied.
    for (int a = 0; a < 256; ++a)
        unchangedFrom[size_t(a)] = firstHolding([&](double q) { return double(a) <= newAlpha(q); });

    QImage result(source.size(), QImage::Format_ARGB32_Premultiplied);
    if (result.isNull())
        return std::nullopt;
    const uint8_t* straight = PixelBlend::straightTable();
    bool written = false;
    for (int y = 0; y < source.height(); ++y) {
        const uint32_t* from = constLine(source, y);
        uint32_t* to = reinterpret_cast<uint32_t*>(result.scanLine(y));
        for (int x = 0; x < source.width(); ++x) {
            const uint32_t p = from[x];
            const uint32_t a = p >> 24;
            uint32_t r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
            // Distance is measured between straight colours, so the premultiplied channels are
            // converted first. At alpha 255 both forms are equal and the lookup is skipped.
            if (a != 255) {
                r = PixelBlend::straightChannel(straight, a, r);
                g = PixelBlend::straightChannel(straight, a, g);
                b = PixelBlend::straightChannel(straight, a, b);
            }
            const double dr = double(r) - tr, dg = double(g) - tg, db = double(b) - tb;
            const double q = dr * dr + dg * dg + db * db;
            // With tolerance 2 and threshold 10, a distance of 5 gives alpha 10 and is still
            // cleared; anything farther survives. With tolerance 0 the limit is infinity, so every
            // pixel is cleared.
            if (q < keepsAlphaFrom) {
                to[x] = 0;
                written = true;
                continue;
            }
            // Removal never raises alpha: with tolerance 2, a pixel of alpha 100 at distance 60
            // would get 120, so it is copied as it is.
            if (q >= unchangedFrom[a]) {
                to[x] = p;
                continue;
            }
            // Un-blend: the colour that, at the new alpha over the target colour, gives this one.
            const double alphaValue = newAlpha(q);
            const double fraction = alphaValue / 255;
            if (!(fraction > 0)) {
                to[x] = p;
                continue;
            }
            // For an opaque pixel with red 150, a target red of 100, the other channels equal and
            // tolerance 2, the new alpha is 100. Red becomes (150 - 100 × 155/255) / (100/255) =
            // 227.5, cut to 227. The clamp catches results outside the byte range.
            auto unblend = [fraction](double c, double t) {
                const double v = (c - t * (1 - fraction)) / fraction;
                return int(std::trunc(std::clamp(v, 0.0, 255.0)));
            };
            const int alphaByte = int(std::lround(std::clamp(alphaValue, 0.0, 255.0)));
            to[x] = qPremultiply(qRgba(unblend(r, tr), unblend(g, tg), unblend(b, tb), alphaByte));
            written = true;
        }
    }
    if (!written)
        return std::nullopt;
    return result;
}

}
