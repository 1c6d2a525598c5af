#include "models/pixels/ImageReduction.h"

#include "support/ImageRows.h"
#include "support/ParallelStrips.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

namespace {

QImage premultiplied(const QImage& image)
{
    return image.format() == QImage::Format_ARGB32_Premultiplied ? image
                                                                  : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The given rows of reduced, in one parallel pass. image is premultiplied ARGB32; a shared
// reduced is copied first.
void reduceRows(const QImage& image, int factor, QImage& reduced, const std::vector<int>& rows)
{
    const int width = image.width();
    const int height = image.height();
    const int reducedWidth = reduced.width();
    const ImageRows out(reduced);
    ParallelStrips::runBands(int(rows.size()), 4, [&](int begin, int end) {
        std::vector<std::uint32_t> sums(size_t(reducedWidth) * 4);
        for (int k = begin; k < end; ++k) {
            const int ry = rows[size_t(k)];
            std::fill(sums.begin(), sums.end(), 0);
            const int top = ry * factor;
            const int bottom = std::min(height, top + factor);
            for (int y = top; y < bottom; ++y) {
                const auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
                std::uint32_t* s = sums.data();
                for (int left = 0; left < width; left += factor, s += 4) {
                    const int right = std::min(width, left + factor);
                    std::uint32_t a = 0, r = 0, g = 0, b = 0;
                    for (int x = left; x < right; ++x) {
                        const std::uint32_t p = row[x];
                        a += p >> 24;
                        r += (p >> 16) & 0xff;
                        g += (p >> 8) & 0xff;
                        b += p & 0xff;
                    }
                    s[0] += a;
                    s[1] += r;
                    s[2] += g;
                    s[3] += b;
                }
            }
            std::uint32_t* row = out.row<std::uint32_t>(ry);
            for (int rx = 0; rx < reducedWidth; ++rx) {
                const std::uint32_t count = std::uint32_t((std::min(width, (rx + 1) * factor) - rx * factor) * (bottom - top));
                const std::uint32_t* s = &sums[size_t(rx) * 4];
                const auto mean = [count](std::uint32_t sum) { return (sum + count / 2) / count; };
                row[rx] = mean(s[0]) << 24 | mean(s[1]) << 16 | mean(s[2]) << 8 | mean(s[3]);
            }
        }
    });
}

}

namespace ImageReduction {

int factorFor(QSize size, int side)
{
    return std::max(1, std::max(size.width(), size.height()) / std::max(1, side));
}

QSize reducedSize(QSize size, int factor)
{
    return QSize((size.width() + factor - 1) / factor, (size.height() + factor - 1) / factor);
}

QImage reducedCopy(const QImage& source, int factor)
{
    if (factor <= 1 || source.isNull())
        return source;
    const QImage image = premultiplied(source);
    QImage reduced(reducedSize(image.size(), factor), QImage::Format_ARGB32_Premultiplied);
    if (reduced.isNull())
        return QImage();
    std::vector<int> rows(size_t(reduced.height()));
    std::iota(rows.begin(), rows.end(), 0);
    reduceRows(image, factor, reduced, rows);
    return reduced;
}

QImage updatedCopy(const QImage& reduced, const QImage& image, int factor,
                   const std::vector<std::pair<int, int>>& changedRows)
{
    if (factor <= 1 || image.isNull() || reduced.size() != reducedSize(image.size(), factor)
        || reduced.format() != QImage::Format_ARGB32_Premultiplied)
        return QImage();
    std::vector<int> rows;
    for (auto [first, last] : changedRows) {
        first = std::clamp(first, 0, image.height());
        last = std::clamp(last, first, image.height());
        if (first == last)
            continue;
        for (int ry = first / factor; ry <= (last - 1) / factor; ++ry)
            rows.push_back(ry);
    }
    // Neighbouring ranges may share a reduced row.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QImage updated = reduced;
    reduceRows(premultiplied(image), factor, updated, rows);
    return updated;
}

}
