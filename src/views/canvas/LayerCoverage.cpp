#include "views/canvas/LayerCoverage.h"

#include "support/ParallelStrips.h"

#include <algorithm>
#include <atomic>

bool LayerCoverage::isOpaque(const QImage& image, const QRect& rect) { return everyTile(image, rect, opaque); }

bool LayerCoverage::isEmpty(const QImage& image, const QRect& rect) { return everyTile(image, rect, empty); }

bool LayerCoverage::everyTile(const QImage& image, const QRect& rect, uint8_t state)
{
    const QRect area = rect & image.rect();
    if (area.isEmpty() || image.format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    auto found = images_.find(image.cacheKey());
    if (found == images_.end() || found->second.size != image.size()) {
        if (found == images_.end() && images_.size() >= capacity) {
            const auto oldest = std::min_element(images_.begin(), images_.end(), [](const auto& a, const auto& b) {
                return a.second.lastUse < b.second.lastUse;
            });
            images_.erase(oldest);
        }
        Known known;
        known.size = image.size();
        const int columns = (image.width() + tileSide - 1) / tileSide;
        const int rows = (image.height() + tileSide - 1) / tileSide;
        known.tiles.assign(size_t(columns) * size_t(rows), unknown);
        found = images_.insert_or_assign(image.cacheKey(), std::move(known)).first;
    }
    Known& known = found->second;
    known.lastUse = ++uses_;
    const int columns = (image.width() + tileSide - 1) / tileSide;
    const int firstRow = area.top() / tileSide;
    const int rows = area.bottom() / tileSide - firstRow + 1;
    // Rows of tiles from `first` on, up to `end`, until a tile is found otherwise (`against`,
    // which other threads look at too): each tile not known yet is read.
    std::atomic<bool> against{false};
    std::atomic<qint64> read{0};
    const auto look = [&](int first, int end) {
        for (int row = firstRow + first; row < firstRow + end; ++row) {
            for (int column = area.left() / tileSide; column <= area.right() / tileSide; ++column) {
                if (against.load(std::memory_order_relaxed))
                    return;
                uint8_t& tile = known.tiles[size_t(row) * size_t(columns) + size_t(column)];
                if (tile == unknown) {
                    tile = readTile(image, column, row);
                    read.fetch_add(1, std::memory_order_relaxed);
                }
                if (tile != state) {
                    against.store(true, std::memory_order_relaxed);
                    return;
                }
            }
        }
    };
    // The first look at a large image (a photo after a command changed it whole) reads megabytes
    // as the window repaints: on several threads, a band of tile rows each.
    if (qint64(rows) * (area.right() / tileSide - area.left() / tileSide + 1) >= parallelFrom)
        ParallelStrips::runBands(rows, 2, look);
    else
        look(0, rows);
    tilesRead_ += read.load();
    return !against.load();
}

uint8_t LayerCoverage::readTile(const QImage& image, int column, int row)
{
    const int left = column * tileSide;
    const int width = std::min(tileSide, image.width() - left);
    const int top = row * tileSide;
    const int bottom = std::min(top + tileSide, image.height());
    // Alpha 255 in every pixel, and every pixel 0: each found false at the first pixel against it.
    QRgb allAlpha = 0xff000000u;
    QRgb anyBits = 0;
    for (int y = top; y < bottom; ++y) {
        const auto* pixels = reinterpret_cast<const QRgb*>(image.constScanLine(y)) + left;
        for (int x = 0; x < width; ++x) {
            allAlpha &= pixels[x];
            anyBits |= pixels[x];
        }
        if ((allAlpha & 0xff000000u) != 0xff000000u && anyBits != 0)
            return mixed;
    }
    if ((allAlpha & 0xff000000u) == 0xff000000u)
        return opaque;
    return anyBits == 0 ? empty : mixed;
}
