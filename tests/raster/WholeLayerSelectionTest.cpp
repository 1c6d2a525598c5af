#include "raster/LayerRasterService.h"

#include "models/pixels/PixelCache.h"
#include "raster/RasterTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace RasterTest;
namespace LRS = LayerRasterService;

// A selection that fully selects every pixel of the canvas (an opened photo's, Select All's, one
// reaching past the canvas's edges, one whose mask is opaque everywhere over the canvas) is the
// whole layer: every command gives the bytes it gives with nothing selected. A mask with a single
// pixel not fully selected is not.
namespace {

constexpr int width = 7;
constexpr int height = 5;

// Opaque and translucent pixels of many colours, and one transparent, on a canvas that is not
// square, so that any flip, turn or loss shows.
QImage photo()
{
    return generated(width, height, [](int x, int y) {
        if (x == 3 && y == 2)
            return QColor(0, 0, 0, 0);
        return QColor(20 + 30 * x, 15 + 45 * y, (x * y * 37) % 256, y == 4 ? 128 : 255);
    });
}

PixelSelection rect(double x, double y, double w, double h) { return {x, y, w, h, std::nullopt}; }

QImage opaqueMask(int w, int h) { return filled(w, h, Qt::white); }

PixelSelection masked(PixelSelection s, const QImage& mask)
{
    s.maskPNGData = png(mask);
    return s;
}

struct Command {
    std::string name;
    // Runs the command on the layer; false when it did nothing.
    std::function<bool(PixelCache&, PaintLayer&, const std::optional<PixelSelection>&)> run;
    // The expected pixels from the photo's, worked out without the program's kernels; none
    // when only the comparison with nothing selected is made.
    std::function<QImage(const QImage&)> model;
};

// Each colour channel a − v at unchanged alpha, premultiplied as the layer holds it.
QImage invertedModel(const QImage& source)
{
    QImage result = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < result.height(); ++y) {
        for (int x = 0; x < result.width(); ++x) {
            const QRgb p = result.pixel(x, y);
            const int a = qAlpha(p);
            result.setPixel(x, y, qRgba(a - qRed(p), a - qGreen(p), a - qBlue(p), a));
        }
    }
    return result;
}

std::vector<Command> commands()
{
    return {
        {"invert", [](PixelCache& c, PaintLayer& l, const auto& s) { return bool(LRS::invertColors(c, l, width, height, s)); },
         invertedModel},
        {"flip horizontal",
         [](PixelCache& c, PaintLayer& l, const auto& s) { return bool(LRS::flipLayerPixels(c, l, width, height, s, true)); },
         [](const QImage& p) { return p.mirrored(true, false); }},
        {"flip vertical",
         [](PixelCache& c, PaintLayer& l, const auto& s) { return bool(LRS::flipLayerPixels(c, l, width, height, s, false)); },
         [](const QImage& p) { return p.mirrored(false, true); }},
        {"rotate 30 at 80 %",
         [](PixelCache& c, PaintLayer& l, const auto& s) {
             return bool(LRS::rotateZoomLayerPixels(c, l, width, height, s, 30, 80));
         },
         {}},
        {"rotate 90 at 150 %",
         [](PixelCache& c, PaintLayer& l, const auto& s) {
             return bool(LRS::rotateZoomLayerPixels(c, l, width, height, s, 90, 150));
         },
         {}},
        // Cut's erasing: nothing selected is never erased, so its model alone stands for it.
        {"clear",
         [](PixelCache& c, PaintLayer& l, const auto& s) {
             return bool(LRS::clearLayerPixels(c, l, width, height, s.value_or(rect(0, 0, width, height))));
         },
         [](const QImage& p) { return filled(p.width(), p.height(), Qt::transparent); }},
    };
}

struct Selection {
    std::string name;
    PixelSelection selection;
};

std::vector<Selection> wholeCanvasSelections()
{
    return {
        {"the whole canvas, as a photo opens", rect(0, 0, width, height)},
        {"past every edge", rect(-3, -2, width + 9, height + 6)},
        {"on fractions of pixels", rect(0.4, 0.3, width - 0.2, height - 0.1)},
        {"a mask opaque everywhere", masked(rect(0, 0, width, height), opaqueMask(width, height))},
        {"a smaller mask opaque everywhere, stretched", masked(rect(0, 0, width, height), opaqueMask(3, 2))},
        {"past every edge, its mask selecting the canvas alone",
         masked(rect(-3, -2, width + 9, height + 6), generated(width + 9, height + 6, [](int x, int y) {
                    return QRect(3, 2, width, height).contains(x, y) ? QColor(Qt::white) : QColor(0, 0, 0, 0);
                }))},
    };
}

}

TEST(WholeLayerSelection, EveryCommandGivesTheBytesOfNothingSelected)
{
    for (const Command& command : commands()) {
        PixelCache cache;
        const PaintLayer original = layer(photo());
        PaintLayer unselected = original;
        ASSERT_TRUE(command.run(cache, unselected, std::nullopt)) << command.name;
        if (command.model) {
            EXPECT_EQ(pixels(unselected), command.model(photo())) << command.name << " against its model";
        }
        for (const Selection& state : wholeCanvasSelections()) {
            SCOPED_TRACE(command.name + ", " + state.name);
            PaintLayer selected = original;
            ASSERT_TRUE(command.run(cache, selected, state.selection));
            EXPECT_EQ(pixels(selected), pixels(unselected));
            EXPECT_TRUE(selected.bitmapPNGData == unselected.bitmapPNGData) << "the stored bytes";
            EXPECT_EQ(pixels(original), photo()) << "the value the edit began from is untouched";
        }
    }
}

TEST(WholeLayerSelection, CopyOfTheWholeCanvasIsTheLayer)
{
    PixelCache cache;
    const PaintLayer l = layer(photo());
    for (const Selection& state : wholeCanvasSelections()) {
        const std::optional<QImage> copied = LRS::croppedPixels(cache, l, width, height, state.selection);
        ASSERT_TRUE(copied) << state.name;
        EXPECT_EQ(*copied, photo()) << state.name;
    }
}

// A mask that leaves one pixel out, or selects one only partly, is a selection within the layer:
// that pixel keeps its colour, or moves only part of the way, wherever it lies.
TEST(WholeLayerSelection, AMaskNotOpaqueEverywhereStaysASelection)
{
    const QImage inverted = invertedModel(photo());
    for (const QPoint hole : {QPoint(0, 0), QPoint(width - 1, height - 1), QPoint(4, 1)}) {
        for (const int alpha : {0, 128}) {
            SCOPED_TRACE("mask alpha " + std::to_string(alpha) + " at " + std::to_string(hole.x()) + ", "
                         + std::to_string(hole.y()));
            QImage mask = opaqueMask(width, height);
            mask.setPixelColor(hole, QColor(255, 255, 255, alpha));
            PixelCache cache;
            PaintLayer l = layer(photo());
            ASSERT_TRUE(LRS::invertColors(cache, l, width, height, masked(rect(0, 0, width, height), mask)));
            const QImage result = pixels(l);
            const QPoint elsewhere = hole.x() == 0 ? QPoint(1, 0) : QPoint(0, 0);
            EXPECT_EQ(result.pixel(elsewhere), inverted.pixel(elsewhere));
            if (alpha == 0) {
                EXPECT_EQ(result.pixel(hole), photo().pixel(hole));
            } else {
                EXPECT_NE(result.pixel(hole), photo().pixel(hole));
                EXPECT_NE(result.pixel(hole), inverted.pixel(hole)) << "half selected, half way";
            }

            PaintLayer flipped = layer(photo());
            ASSERT_TRUE(LRS::flipLayerPixels(cache, flipped, width, height, masked(rect(0, 0, width, height), mask), true));
            if (alpha == 0) {
                EXPECT_NE(pixels(flipped), photo().mirrored(true, false)) << "the hole is not mirrored whole";
            }
        }
    }
}
