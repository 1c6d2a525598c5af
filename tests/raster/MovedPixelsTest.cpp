#include "raster/MovedPixels.h"

#include "models/pixels/ImageReduction.h"
#include "raster/LayerRasterService.h"
#include "raster/PixelKernels.h"
#include "raster/RasterTestSupport.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <numeric>
#include <optional>
#include <string>
#include <vector>

// The moved layer read row by row equals the layer composed as a painter composes it: the lifted
// pixels cut through the mask, the layer cleared through it, and the lifted pixels drawn over it
// where they land. Translucent pixels and a soft mask show any rounding apart.

namespace {

constexpr int width = 64;
constexpr int height = 48;

QImage translucentLayer()
{
    return RasterTest::generated(width, height, [](int x, int y) {
        return QColor((x * 13) & 255, (y * 29) & 255, ((x ^ y) * 7) & 255, (x * 37 + y * 11) % 256);
    });
}

QImage softMask(QSize size)
{
    return RasterTest::generated(size.width(), size.height(),
                                 [](int x, int y) { return QColor(255, 255, 255, (x * 23 + y * 41) % 256); });
}

QImage paintedReference(const QImage& layer, const QRect& lifted, const std::optional<QImage>& mask, const QRectF& target)
{
    const QImage* m = mask ? &*mask : nullptr;
    const QImage cut = RasterKernels::croppedPixels(layer, lifted, m);
    QImage result = layer.copy();
    LayerRasterService::detail::clearSelectedPixels(result, width, height, QRectF(lifted), mask);
    LayerRasterService::draw(result, width, height, [&](QPainter& p) { p.drawImage(target, cut); });
    return result;
}

QImage rowByRow(const MovedPixels& moved)
{
    QImage result(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y)
        moved.row(y, 0, width, reinterpret_cast<QRgb*>(result.scanLine(y)));
    return result;
}

}

TEST(MovedPixelsTest, RowsEqualThePaintersComposition)
{
    struct Case {
        const char* name;
        QRect lifted;
        QRectF target;
    };
    const Case cases[] = {
        {"in place", QRect(10, 8, 20, 16), QRectF(10, 8, 20, 16)},
        {"moved within the canvas", QRect(10, 8, 20, 16), QRectF(25, 20, 20, 16)},
        {"overlapping where it was", QRect(10, 8, 20, 16), QRectF(13, 5, 20, 16)},
        {"partly off the left and top", QRect(10, 8, 20, 16), QRectF(-7, -5, 20, 16)},
        {"partly off the right and bottom", QRect(30, 20, 20, 16), QRectF(55, 40, 20, 16)},
        {"wholly off the canvas", QRect(10, 8, 20, 16), QRectF(100, 8, 20, 16)},
        {"the whole layer", QRect(0, 0, width, height), QRectF(9, -4, width, height)},
        {"twice the size", QRect(10, 8, 20, 16), QRectF(5, 4, 40, 32)},
        {"half the size", QRect(10, 8, 20, 16), QRectF(30, 20, 10, 8)},
        {"three times the size, partly off", QRect(10, 8, 20, 16), QRectF(20, 10, 60, 48)},
        {"a third of the size", QRect(4, 3, 48, 36), QRectF(30, 20, 16, 12)},
        {"one and a half times the size", QRect(10, 8, 20, 16), QRectF(8, 6, 30, 24)},
    };
    const QImage layer = translucentLayer();
    for (const Case& c : cases) {
        for (const bool masked : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (masked ? ", masked" : ""));
            const std::optional<QImage> mask = masked ? std::optional<QImage>(softMask(c.lifted.size())) : std::nullopt;
            const MovedPixels moved(layer, c.lifted, mask, c.target);
            const QImage expected = paintedReference(layer, c.lifted, mask, c.target);
            const QImage actual = rowByRow(moved);
            int differing = 0;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    differing += actual.pixel(x, y) != expected.pixel(x, y);
            EXPECT_EQ(differing, 0);
            // Nothing outside what the move changes differs from the layer.
            const QRect changed = moved.changed();
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    if (!changed.contains(x, y)) {
                        ASSERT_EQ(actual.pixel(x, y), layer.pixel(x, y)) << x << ", " << y;
                    }
        }
    }
}

// Below full size a level row is worked out from the level's pixels, each at its block's corner:
// with a move by whole blocks it is the level of the moved layer.
TEST(MovedPixelsTest, ALevelRowOfAMoveByWholeBlocksIsTheMovedLevel)
{
    const QImage layer = translucentLayer();
    const MovedPixels moved(layer, QRect(8, 8, 24, 16), std::nullopt, QRectF(20, 12, 24, 16));
    const QImage full = rowByRow(moved);
    // A level one halving down, made by taking each block's corner pixel (a stand-in for any
    // reduction: the rule is where the pixels come from, not how a block is reduced).
    const auto corners = [](const QImage& image) {
        QImage level(image.width() / 2, image.height() / 2, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < level.height(); ++y)
            for (int x = 0; x < level.width(); ++x)
                level.setPixel(x, y, image.pixel(2 * x, 2 * y));
        return level;
    };
    const QImage level = corners(layer);
    const QImage expected = corners(full);
    std::vector<QRgb> row(size_t(level.width()));
    for (int y = 0; y < level.height(); ++y) {
        moved.levelRow(level, 1, y, 0, level.width(), row.data());
        for (int x = 0; x < level.width(); ++x)
            ASSERT_EQ(row[size_t(x)], expected.pixel(x, y)) << x << ", " << y;
    }
}

// Without a mask, a level row and the level's columns are worked out a span at a time; they hold
// what each pixel holds worked out on its own, as with a mask that keeps every pixel whole, for any
// part of the row, at every level, wherever the pixels land.
TEST(MovedPixelsTest, ALevelRowAndColumnsHoldWhatEachPixelHolds)
{
    const QImage layer = translucentLayer();
    const struct {
        QRect lifted;
        QRectF target;
    } moves[] = {
        {QRect(10, 8, 20, 16), QRectF(25, 20, 20, 16)},
        {QRect(9, 7, 21, 17), QRectF(-7, -5, 21, 17)},
        {QRect(30, 20, 20, 16), QRectF(55, 40, 20, 16)},
        {QRect(0, 0, width, height), QRectF(9, -4, width, height)},
        {QRect(0, 0, width, height), QRectF(-13, 3, width, height)},
        {QRect(10, 8, 20, 16), QRectF(5, 4, 40, 32)},
        {QRect(11, 9, 20, 16), QRectF(30, 20, 10, 8)},
    };
    for (const auto& move : moves) {
        QImage whole(move.lifted.size(), QImage::Format_ARGB32_Premultiplied);
        whole.fill(Qt::white);
        const MovedPixels eachPixel(layer, move.lifted, whole, move.target);
        const MovedPixels spans(layer, move.lifted, std::nullopt, move.target);
        for (int shift = 0; shift <= 3; ++shift) {
            SCOPED_TRACE(testing::Message() << "lifted x " << move.lifted.x() << ", to " << move.target.x() << ", "
                                            << move.target.y() << ", level " << shift);
            const QImage level = shift == 0 ? layer : layer.scaled(width >> shift, height >> shift);
            for (const auto& [x0, x1] : {std::pair(0, level.width()), std::pair(1, level.width() - 1), std::pair(3, 5)}) {
                std::vector<int> columns;
                for (int x = x0; x < x1; ++x)
                    columns.push_back(x);
                const int count = int(columns.size());
                std::vector<QRgb> row(columns.size()), picked(columns.size()), expected(columns.size());
                for (int y = 0; y < level.height(); ++y) {
                    eachPixel.levelColumns(level, shift, y, columns.data(), count, expected.data());
                    spans.levelRow(level, shift, y, x0, x1, row.data());
                    spans.levelColumns(level, shift, y, columns.data(), count, picked.data());
                    for (int i = 0; i < count; ++i) {
                        ASSERT_EQ(row[size_t(i)], expected[size_t(i)]) << "row, " << columns[size_t(i)] << ", " << y;
                        ASSERT_EQ(picked[size_t(i)], expected[size_t(i)]) << "columns, " << columns[size_t(i)] << ", " << y;
                    }
                }
            }
        }
    }
}

// Below full size, a block that an edge of the hole or of the landed pixels runs through is part
// one, part the other: its level pixel is the moved layer's own, made from the moved pixels of its
// block. With opaque pixels moved by whole blocks, every level pixel is the moved layer's level,
// wherever the edges lie within the blocks, read as a row or as columns.
TEST(MovedPixelsTest, ALevelOfAMoveByWholeBlocksIsTheMovedLayersLevelWhereverItsEdgesLie)
{
    const QImage layer = RasterTest::generated(width, height, [](int x, int y) {
        return QColor((x * 13) & 255, (y * 29) & 255, ((x ^ y) * 7) & 255);
    });
    const struct {
        QRect lifted;
        QRectF target; // moved by multiples of 8: whole blocks of levels 1 to 3
    } moves[] = {
        {QRect(9, 7, 21, 17), QRectF(25, 15, 21, 17)},
        {QRect(3, 5, 30, 21), QRectF(-13, -3, 30, 21)},
        {QRect(5, 5, width - 5, height - 5), QRectF(45, 29, width - 5, height - 5)}, // a layer moved before
    };
    for (const auto& move : moves) {
        const MovedPixels moved(layer, move.lifted, std::nullopt, move.target);
        for (int shift = 1; shift <= 3; ++shift) {
            SCOPED_TRACE(testing::Message() << "lifted " << move.lifted.x() << ", " << move.lifted.y() << " to "
                                            << move.target.x() << ", " << move.target.y() << ", level " << shift);
            const QImage level = ImageReduction::halved(layer, shift);
            const QImage expected = ImageReduction::halved(rowByRow(moved), shift);
            std::vector<int> columns(size_t(level.width()));
            std::iota(columns.begin(), columns.end(), 0);
            std::vector<QRgb> row(columns.size()), picked(columns.size());
            for (int y = 0; y < level.height(); ++y) {
                moved.levelRow(level, shift, y, 0, level.width(), row.data());
                moved.levelColumns(level, shift, y, columns.data(), int(columns.size()), picked.data());
                for (int x = 0; x < level.width(); ++x) {
                    ASSERT_EQ(row[size_t(x)], expected.pixel(x, y)) << "row, " << x << ", " << y;
                    ASSERT_EQ(picked[size_t(x)], expected.pixel(x, y)) << "columns, " << x << ", " << y;
                }
            }
        }
    }
}
