#include "views/canvas/LayerCoverage.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Whether every pixel of `rect` passes, looked at one by one.
bool everyPixel(const QImage& image, const QRect& rect, const std::function<bool(QRgb)>& passes)
{
    const QRect area = rect & image.rect();
    if (area.isEmpty())
        return false;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (!passes(reinterpret_cast<const QRgb*>(image.constScanLine(y))[x]))
                return false;
        }
    }
    return true;
}

}

// Opaque and empty answered as the pixels say, for small images and for large ones whose tiles
// are read on several threads: a single pixel against it anywhere (the last tile, a tile in the
// middle, one tile's edge) is found. A rectangle of whole tiles is answered exactly; any other is
// never called opaque or empty when a pixel of it is not (a tile it cuts counts whole), and each
// tile is read once however often it is asked about.
TEST(LayerCoverage, AnswersAsThePixelsSayWhateverTheSize)
{
    struct Case {
        const char* name;
        QSize size;
        QRgb fill;
        QPoint odd; // the one pixel of another value; outside the image for none
        QRgb oddValue;
    };
    const Case cases[] = {
        {"a small opaque image", {300, 200}, 0xff336699u, {-1, -1}, 0},
        {"a large opaque image", {2000, 1500}, 0xff336699u, {-1, -1}, 0},
        {"a large opaque image, a translucent pixel in its last tile", {2000, 1500}, 0xff336699u, {1999, 1499}, 0x80102030u},
        {"a large empty image", {2000, 1500}, 0u, {-1, -1}, 0},
        {"a large empty image, one pixel in the middle", {2000, 1500}, 0u, {1000, 700}, 0x01000000u},
        {"a large image, the odd pixel at a tile's edge", {2000, 1500}, 0xff000000u, {64 * 9 - 1, 64 * 7}, 0xfe000000u},
    };
    const auto opaque = [](QRgb p) { return qAlpha(p) == 255; };
    const auto empty = [](QRgb p) { return p == 0; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage image(c.size, QImage::Format_ARGB32_Premultiplied);
        image.fill(c.fill);
        if (image.rect().contains(c.odd))
            reinterpret_cast<QRgb*>(image.scanLine(c.odd.y()))[c.odd.x()] = c.oddValue;
        struct Ask {
            QRect rect;
            bool wholeTiles;
        };
        const Ask asks[] = {
            {image.rect(), true},
            {QRect(0, 0, 640, 640), true},
            {QRect(576, 448, 704, 512), true},
            {QRect(c.size.width() / 3, c.size.height() / 3, c.size.width() / 2, c.size.height() / 2), false},
            {QRect(c.odd.x() - 70, c.odd.y() - 70, 140, 140), false},
            {QRect(c.odd.x() + 1, 0, 500, c.size.height()), false},
        };
        LayerCoverage coverage;
        for (int round = 0; round < 2; ++round) {
            for (const Ask& ask : asks) {
                const QRect& r = ask.rect;
                SCOPED_TRACE(testing::Message() << "round " << round << ", " << r.x() << "," << r.y() << " "
                                                << r.width() << "x" << r.height());
                const bool isOpaque = coverage.isOpaque(image, r);
                const bool isEmpty = coverage.isEmpty(image, r);
                if (ask.wholeTiles) {
                    EXPECT_EQ(isOpaque, everyPixel(image, r, opaque));
                    EXPECT_EQ(isEmpty, everyPixel(image, r, empty));
                } else {
                    EXPECT_TRUE(!isOpaque || everyPixel(image, r, opaque));
                    EXPECT_TRUE(!isEmpty || everyPixel(image, r, empty));
                }
            }
        }
        const int tiles = ((c.size.width() + 63) / 64) * ((c.size.height() + 63) / 64);
        EXPECT_LE(coverage.tilesRead(), tiles) << "each tile read once";
    }
}
