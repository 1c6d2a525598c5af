/*
 * Checks the operations that change or copy a layer's stored pixels: crop, clear, flip, invert,
 * rotate with zoom, and making a bitmap of one colour. A test wraps a generated image in a layer,
 * hands it over with a PixelCache, the canvas size and often a selection, then decodes the layer
 * again and compares pixels with the places they came from. Colours are compared premultiplied by
 * alpha. Selections may reach past the canvas, miss it, or carry a mask that does not decode;
 * where nothing can be done, the layer must equal a copy taken before the call.
 */
#include "raster/LayerRasterService.h"

#include "models/pixels/ImageReduction.h"
#include "models/pixels/PixelCache.h"
#include "models/png/PngCodec.h"
#include "raster/RasterTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

using namespace RasterTest;
namespace LRS = LayerRasterService;

namespace {

// Every pixel a different opaque colour, so moved pixels can be traced.
QImage numbered(int width, int height)
{
    // The formula stays within a colour channel up to x = 12 or y = 12, where it gives 250; a
    // larger image would leave the range 0 to 255, and its pixels could no longer be traced.
    return generated(width, height, [](int x, int y) { return QColor(10 + 20 * x, 10 + 20 * y, 128); });
}

// Must use the same formula as numbered(). The pixels are opaque, so their premultiplied values
// equal these plain ones.
Rgba numberedAt(int x, int y) { return {10 + 20 * x, 10 + 20 * y, 128, 255}; }

// A selection without a mask takes in its whole rectangle. The rectangle may be fractional or lie
// off the canvas.
PixelSelection rect(double x, double y, double w, double h) { return {x, y, w, h, std::nullopt}; }

PixelSelection withMask(PixelSelection s, const QImage& mask)
{
    // The selection is taken by value, so the caller's own stays unmasked. The mask need not have
    // the rectangle's size.
    s.maskPNGData = png(mask);
    return s;
}

// Selection is carried by alpha: opaque white selects, transparent black does not. The halving is
// an integer division, so a width of 2 selects column 0 and a width of 4 selects columns 0 and 1.
QImage leftHalfMask(int width, int height)
{
    return generated(width, height, [&](int x, int) { return x < width / 2 ? QColor(Qt::white) : QColor(0, 0, 0, 0); });
}

}

TEST(CroppedPixels, IsTheClippedWorkRectangleThroughTheMask)
{
    PixelCache cache;
    const PaintLayer l = layer(numbered(6, 4));
    // The rectangle spans x from 4.5 to 9.5 and y from -2 to 2. Clipped to the 6 × 4 canvas that
    // leaves columns 4 and 5 and rows 0 and 1: a column the rectangle covers by half is taken
    // whole.
    const std::optional<QImage> partlyOutside = LRS::croppedPixels(cache, l, 6, 4, rect(4.5, -2, 5, 4));
    ASSERT_TRUE(partlyOutside);
    ASSERT_EQ(partlyOutside->size(), QSize(2, 2)) << "columns 4-5, rows 0-1";
    EXPECT_EQ(at(*partlyOutside, 0, 0), numberedAt(4, 0));
    EXPECT_EQ(at(*partlyOutside, 1, 1), numberedAt(5, 1));

    // A 2 × 1 mask (left pixel selected) is stretched over a 4 × 2 rectangle.
    const std::optional<QImage> masked = LRS::croppedPixels(cache, l, 6, 4, withMask(rect(1, 1, 4, 2), leftHalfMask(2, 1)));
    ASSERT_TRUE(masked);
    ASSERT_EQ(masked->size(), QSize(4, 2));
    // Positions in the result count from the rectangle's corner, so (0, 0) is canvas pixel (1, 1).
    // The mask's left pixel stretches over result columns 0 and 1, its right one over columns 2
    // and 3, which come out transparent although the layer is opaque there.
    EXPECT_EQ(at(*masked, 0, 0), numberedAt(1, 1));
    EXPECT_EQ(at(*masked, 1, 1), numberedAt(2, 2));
    EXPECT_EQ(at(*masked, 2, 0), transparent);
    EXPECT_EQ(at(*masked, 3, 1), transparent);

    PixelSelection broken = rect(0, 0, 2, 2);
    broken.maskPNGData = PngData(QByteArray("no png"));
    const std::optional<QImage> unmasked = LRS::croppedPixels(cache, l, 6, 4, broken);
    ASSERT_TRUE(unmasked);
    EXPECT_EQ(at(*unmasked, 1, 1), numberedAt(1, 1)) << "a mask that does not decode selects the rectangle";

    // A rectangle beyond the canvas and one of zero width both leave no pixels, and the result is
    // then no image at all instead of an empty one.
    EXPECT_FALSE(LRS::croppedPixels(cache, l, 6, 4, rect(10, 10, 3, 3)));
    EXPECT_FALSE(LRS::croppedPixels(cache, l, 6, 4, rect(1, 1, 0, 3)));
}

// An ellipse moved half off the left edge keeps its whole rectangle: invert, clear and copy take
// the pixels its outline shows (the right half of the ellipse), not the whole ellipse squeezed
// into the part on the canvas. Fully selected pixels change wholly and unselected ones not at all.
TEST(SelectedArea, AMaskPartlyOffTheCanvasSelectsThePixelsItsOutlineShows)
{
    constexpr int width = 30, height = 24;
    // The ellipse spans x from -12 to 12, so its centre line falls on the canvas's left edge and
    // canvas columns 0 to 11 show its right half.
    const QRect ellipse(-12, 2, 24, 20);
    PixelCache cache;
    const PixelSelection selection{double(ellipse.x()), double(ellipse.y()), double(ellipse.width()),
                                   double(ellipse.height()),
                                   LRS::ellipseSelectionMask(cache, ellipse.width(), ellipse.height())};
    ASSERT_TRUE(selection.maskPNGData);
    // A mask that fails to decode becomes a null image, which the size check below turns into a
    // plain test failure.
    const QImage mask = PngCodec::decode(*selection.maskPNGData).value_or(QImage());
    ASSERT_EQ(mask.size(), ellipse.size());
    // How much the outline selects a canvas pixel: the mask's alpha where it lies.
    const auto selected = [&](int x, int y) {
        // Canvas pixel (0, 12) is mask pixel (12, 10), in the middle of the ellipse. A mask
        // squeezed into the visible 12 columns would be read from its left edge here instead.
        const QPoint inMask = QPoint(x, y) - ellipse.topLeft();
        return mask.rect().contains(inMask) ? qAlpha(mask.pixel(inMask)) : 0;
    };
    // Opaque colours that change with both coordinates: red reaches 29 × 8 = 232 and green 23 × 10
    // = 230, so neither wraps round.
    const QImage photo = generated(width, height, [](int x, int y) { return QColor(x * 8, y * 10, (x * y) % 256); });

    // The three operations start from the same photo but work on separate layers, so one result
    // cannot hide an error in another.
    PaintLayer inverted = layer(photo);
    ASSERT_TRUE(LRS::invertColors(cache, inverted, width, height, selection));
    PaintLayer cleared = layer(photo);
    ASSERT_TRUE(LRS::clearLayerPixels(cache, cleared, width, height, selection));
    const std::optional<QImage> copied = LRS::croppedPixels(cache, layer(photo), width, height, selection);
    ASSERT_TRUE(copied);
    ASSERT_EQ(copied->size(), QSize(12, 20)) << "the part of the rectangle on the canvas";
    const QImage invertedPixels = pixels(inverted);
    const QImage clearedPixels = pixels(cleared);

    // Counts the pixels really compared. Without the lower bounds after the loops, an empty mask
    // or one full of partial alpha would skip the checks and still pass.
    int inside = 0, outside = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int weight = selected(x, y);
            if (weight != 0 && weight != 255)
                continue; // the antialiased edge
            SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y) + (weight ? " inside" : " outside"));
            (weight ? inside : outside) += 1;
            const Rgba was = at(photo, x, y);
            // Taking each channel from 255 is right for opaque pixels; with less alpha the
            // premultiplied channels would have to be taken from the alpha.
            const Rgba turned = weight ? Rgba{255 - was.r, 255 - was.g, 255 - was.b, 255} : was;
            EXPECT_EQ(at(invertedPixels, x, y), turned);
            EXPECT_EQ(at(clearedPixels, x, y), weight ? transparent : was);
            // The copy starts at canvas position (0, 2), hence y - 2, and is 12 × 20, so these
            // bounds also keep the lookup inside it.
            if (x < 12 && y >= 2 && y < 22) {
                EXPECT_EQ(at(*copied, x, y - 2), weight ? was : transparent);
            }
        }
    }
    EXPECT_GT(inside, 120);
    EXPECT_GT(outside, 400);
}

TEST(ClearLayerPixels, ErasesThroughTheMaskOrTheWholeRectangle)
{
    PixelCache cache;
    PaintLayer l = layer(numbered(4, 2));
    // The mask has the size of the rectangle, so columns 0 and 1 are erased and columns 2 and 3
    // keep their colours.
    LRS::clearLayerPixels(cache, l, 4, 2, withMask(rect(0, 0, 4, 2), leftHalfMask(4, 2)));
    QImage result = pixels(l);
    EXPECT_EQ(at(result, 1, 1), transparent);
    EXPECT_EQ(at(result, 2, 1), numberedAt(2, 1));

    PaintLayer wiped = layer(numbered(4, 2));
    // With its mask unreadable, the selection falls back to the rectangle: columns 1 and 2 go,
    // while columns 0 and 3 on either side must survive.
    PixelSelection broken = rect(1, 0, 2, 2);
    broken.maskPNGData = PngData(QByteArray("no png"));
    LRS::clearLayerPixels(cache, wiped, 4, 2, broken);
    result = pixels(wiped);
    EXPECT_EQ(at(result, 0, 0), numberedAt(0, 0));
    EXPECT_EQ(at(result, 1, 0), transparent);
    EXPECT_EQ(at(result, 2, 1), transparent);
    EXPECT_EQ(at(result, 3, 1), numberedAt(3, 1));

    PaintLayer untouched = layer(numbered(4, 2));
    const PaintLayer before = untouched;
    LRS::clearLayerPixels(cache, untouched, 4, 2, rect(8, 8, 2, 2));
    EXPECT_EQ(untouched, before) << "an empty work rectangle changes nothing";
    PaintLayer broken2 = undecodableLayer();
    const PaintLayer brokenBefore = broken2;
    LRS::clearLayerPixels(cache, broken2, 4, 2, rect(0, 0, 2, 2));
    EXPECT_EQ(broken2, brokenBefore) << "undecodable pixels are kept, not replaced by a blank";
}

TEST(FlipLayerPixels, MirrorsTheLayerOrTheSelectionOnly)
{
    PixelCache cache;
    PaintLayer whole = layer(numbered(3, 2));
    // The last argument picks the direction: true swaps left and right, false swaps top and
    // bottom. With 3 columns, column x lands on 2 - x.
    ASSERT_TRUE(LRS::flipLayerPixels(cache, whole, 3, 2, std::nullopt, true));
    EXPECT_EQ(at(pixels(whole), 0, 0), numberedAt(2, 0));
    EXPECT_EQ(at(pixels(whole), 2, 1), numberedAt(0, 1));
    ASSERT_TRUE(LRS::flipLayerPixels(cache, whole, 3, 2, std::nullopt, true));
    // The expected image passes through a layer as well, so both sides have been stored and
    // decoded in the same way.
    EXPECT_EQ(pixels(whole), pixels(layer(numbered(3, 2)))) << "flipping twice restores the layer";

    PaintLayer vertical = layer(numbered(3, 2));
    ASSERT_TRUE(LRS::flipLayerPixels(cache, vertical, 3, 2, std::nullopt, false));
    EXPECT_EQ(at(pixels(vertical), 1, 0), numberedAt(1, 1));

    PaintLayer part = layer(numbered(5, 3));
    // The selection covers columns 1 to 3 and rows 0 and 1. It is mirrored about its own middle,
    // so column x lands on 4 - x: 1 and 3 change places and 2 stays.
    ASSERT_TRUE(LRS::flipLayerPixels(cache, part, 5, 3, rect(1, 0, 3, 2), true));
    const QImage result = pixels(part);
    EXPECT_EQ(at(result, 1, 0), numberedAt(3, 0));
    EXPECT_EQ(at(result, 3, 1), numberedAt(1, 1));
    EXPECT_EQ(at(result, 2, 1), numberedAt(2, 1));
    // Points left and right of the selection and in the row below it, which a flip about the
    // middle of the canvas would have moved.
    for (const QPoint p : {QPoint(0, 0), QPoint(4, 0), QPoint(0, 2), QPoint(2, 2), QPoint(4, 2)})
        EXPECT_EQ(at(result, p.x(), p.y()), numberedAt(p.x(), p.y())) << "outside the selection";

    PaintLayer l = layer(numbered(5, 3));
    // A false result tells the caller that nothing was flipped, here because the selection misses
    // the canvas and below because the pixels cannot be decoded.
    EXPECT_FALSE(LRS::flipLayerPixels(cache, l, 5, 3, rect(9, 9, 1, 1), true));
    PaintLayer broken = undecodableLayer();
    const PaintLayer brokenBefore = broken;
    EXPECT_FALSE(LRS::flipLayerPixels(cache, broken, 5, 3, std::nullopt, true));
    EXPECT_EQ(broken, brokenBefore);
}

// The whole canvas selected without a mask, as an opened photo and Select All leave it: the flip
// mirrors every pixel, as it does with nothing selected, at a size whose rows are taken one by one
// and at one whose rows are all taken at once.
TEST(FlipLayerPixels, TheWholeCanvasSelectedMirrorsEveryPixel)
{
    PixelCache cache;
    for (const QSize size : {QSize(64, 48), QSize(1200, 900)}) {
        // Every fifth column has alpha 120, so the flip is also tried on translucent pixels.
        const QImage original = generated(size.width(), size.height(), [](int x, int y) {
            return QColor((x * 37 + y) % 256, (y * 53 + x / 3) % 256, (x * 11 + y * 7) % 256, x % 5 ? 255 : 120);
        });
        const PaintLayer opened = layer(original);
        // The reference is the layer as decoded, not the generated image, so rounding of
        // translucent colours on the way into the layer does not count as a flip error.
        const QImage stored = pixels(opened);
        const std::optional<PixelSelection> selections[] = {rect(0, 0, size.width(), size.height()), std::nullopt};
        for (const std::optional<PixelSelection>& selection : selections) {
            for (const bool horizontal : {true, false}) {
                SCOPED_TRACE(QStringLiteral("%1 x %2, %3, %4")
                                 .arg(size.width())
                                 .arg(size.height())
                                 .arg(selection ? "the whole canvas selected" : "nothing selected",
                                      horizontal ? "left to right" : "top to bottom")
                                 .toStdString());
                // A fresh copy for each case; otherwise the second flip would start from an image
                // already mirrored.
                PaintLayer l = opened;
                ASSERT_TRUE(LRS::flipLayerPixels(cache, l, size.width(), size.height(), selection, horizontal));
                // QImage takes one flag for each axis, and exactly one of the two is set here.
                EXPECT_TRUE(pixels(l) == stored.mirrored(horizontal, !horizontal)) << "every pixel mirrored";
            }
        }
    }
}

TEST(FlipLayerPixels, MaskedSelectionMovesItsMirroredShape)
{
    PixelCache cache;
    // Left half of a 4 × 1 row selected: mirrored, it lands on the right half, and the left
    // half stays erased.
    PaintLayer l = layer(numbered(4, 1));
    ASSERT_TRUE(LRS::flipLayerPixels(cache, l, 4, 1, withMask(rect(0, 0, 4, 1), leftHalfMask(4, 1)), true));
    const QImage result = pixels(l);
    EXPECT_EQ(at(result, 0, 0), transparent);
    EXPECT_EQ(at(result, 1, 0), transparent);
    // Column x lands on 3 - x, so the selected columns 0 and 1 arrive at 3 and 2 and replace the
    // unselected pixels that stood there.
    EXPECT_EQ(at(result, 2, 0), numberedAt(1, 0));
    EXPECT_EQ(at(result, 3, 0), numberedAt(0, 0));
}

TEST(InvertColors, InvertsSelectedVisiblePixels)
{
    PixelCache cache;
    PaintLayer l = layer(generated(3, 1, [](int x, int) {
        return x == 0 ? QColor(255, 255, 255) : x == 1 ? QColor(255, 255, 255, 128) : QColor(0, 0, 0, 0);
    }));
    ASSERT_TRUE(LRS::invertColors(cache, l, 3, 1, std::nullopt));
    QImage result = pixels(l);
    EXPECT_EQ(at(result, 0, 0), black);
    // Inversion works on premultiplied channels, taking each from the pixel's alpha: 128 - 128 =
    // 0, with the alpha kept. A transparent pixel has 0 - 0 = 0 and stays as it is.
    EXPECT_EQ(at(result, 1, 0), (Rgba{0, 0, 0, 128})) << "premultiplied 128 at alpha 128 becomes 0";
    EXPECT_EQ(at(result, 2, 0), transparent);

    // A mask edge of alpha 128 moves white about half way.
    const QImage edge = generated(2, 1, [](int x, int) { return x == 0 ? QColor(255, 255, 255, 128) : QColor(Qt::white); });
    PaintLayer half = layer(filled(2, 1, Qt::white));
    ASSERT_TRUE(LRS::invertColors(cache, half, 2, 1, withMask(rect(0, 0, 2, 1), edge)));
    // The mask weighs old against inverted: 255 × (1 - 128 ÷ 255) = 127. The tolerance of 1 allows
    // for rounding. The second pixel is fully selected and turns black.
    EXPECT_PIXEL_NEAR(pixels(half), 0, 0, (Rgba{127, 127, 127, 255}), 1);
    EXPECT_EQ(at(pixels(half), 1, 0), black);
}

TEST(InvertColors, NothingToInvertLeavesTheLayer)
{
    PixelCache cache;
    // Three layers without a visible pixel to invert: a wholly transparent bitmap, no bitmap, and
    // data that does not decode. The loop variable is a copy, so the calls may write to it.
    for (PaintLayer l : {layer(filled(3, 3, Qt::transparent)), layer(std::nullopt), undecodableLayer()}) {
        const PaintLayer before = l;
        EXPECT_FALSE(LRS::invertColors(cache, l, 3, 3, std::nullopt));
        EXPECT_EQ(l, before);
    }
    PaintLayer l = layer(filled(3, 3, Qt::red));
    EXPECT_FALSE(LRS::invertColors(cache, l, 3, 3, rect(5, 5, 1, 1))) << "empty work rectangle";
}

// A command that makes every row anew (an invert, a flip) makes the levels kept of the layer as
// it writes the rows, each coarser one from the one before: each the very level a reduction of
// the whole new image gives, for sides that are not a multiple of the level's blocks too.
TEST(InvertColors, EveryRowMadeAnewLeavesTheLevelsKeptAsAFullReduction)
{
    using Command = std::function<LRS::EditOutcome(PixelCache&, PaintLayer&, int, int)>;
    // One signature for the three commands lets the same checks run on them; none gets a
    // selection, so the whole layer is made anew.
    const std::pair<const char*, Command> commands[] = {
        {"invert", [](PixelCache& c, PaintLayer& l, int w, int h) { return LRS::invertColors(c, l, w, h, std::nullopt); }},
        {"flip horizontal",
         [](PixelCache& c, PaintLayer& l, int w, int h) { return LRS::flipLayerPixels(c, l, w, h, std::nullopt, true); }},
        {"flip vertical",
         [](PixelCache& c, PaintLayer& l, int w, int h) { return LRS::flipLayerPixels(c, l, w, h, std::nullopt, false); }},
    };
    // 203, 77, 33 and 9 are odd, so already the first halving leaves a part block at the edge; 64
    // halves evenly through the levels used here.
    const QSize sizes[] = {QSize(203, 77), QSize(64, 33), QSize(9, 130)};
    for (const auto& [name, command] : commands) {
        for (const QSize size : sizes) {
            // With level + 1 this makes the pairs 1-2, 2-3 and 3-4, so the finest level kept is
            // not just the first one.
            for (const int level : {1, 2, 3}) {
                SCOPED_TRACE(testing::Message() << name << ", " << size.width() << " x " << size.height() << ", level "
                                                << level);
                // Alpha runs from 96 to 255, so the reductions must also average translucent
                // pixels.
                const QImage image = generated(size.width(), size.height(), [](int x, int y) {
                    return QColor((x * 37) % 256, (y * 53) % 256, (x * 11 + y * 29) % 256, 96 + (x * 13 + y * 7) % 160);
                });
                // A new cache for each case, as the check of levelsKept expects exactly the two
                // levels asked for below.
                PixelCache cache;
                PaintLayer l = layer(image);
                // Asking for a reduction is what makes the cache keep it, so both must be
                // requested before the command runs.
                ASSERT_TRUE(cache.reduced(*l.bitmapPNGData, level) && cache.reduced(*l.bitmapPNGData, level + 1));
                ASSERT_EQ(cache.levelsKept(*l.bitmapPNGData), (std::vector<int>{level, level + 1}));
                ASSERT_TRUE(command(cache, l, size.width(), size.height()));
                const QImage after = pixels(l);
                ASSERT_FALSE(after.isNull());
                for (const int kept : {level, level + 1}) {
                    // The command has given the layer new PNG data, and the levels are looked up
                    // by that data, not by the data they were first asked for with.
                    const std::optional<QImage> made = cache.reduced(*l.bitmapPNGData, kept);
                    ASSERT_TRUE(made);
                    EXPECT_EQ(*made, ImageReduction::halved(after, kept)) << "level " << kept;
                }
            }
        }
    }
}

TEST(RotateZoomLayerPixels, QuarterTurnOnANonSquareCanvas)
{
    PixelCache cache;
    // 4 × 2 turned clockwise about (2, 1): it stands 2 wide and 4 high in columns 1-2, its
    // middle rows on the canvas; the columns beside it become transparent.
    PaintLayer l = layer(numbered(4, 2));
    // A clockwise quarter turn takes an offset (dx, dy) from the centre to (-dy, dx). The middle
    // of pixel (1, 1) is (-0.5, 0.5) from (2, 1), goes to (-0.5, -0.5) and so lands in pixel (1,
    // 0). Source columns 0 and 3 end up in rows -1 and 2, off the canvas.
    ASSERT_TRUE(LRS::rotateZoomLayerPixels(cache, l, 4, 2, std::nullopt, 90, 100));
    const QImage result = pixels(l);
    EXPECT_EQ(at(result, 1, 0), numberedAt(1, 1));
    EXPECT_EQ(at(result, 2, 0), numberedAt(1, 0));
    EXPECT_EQ(at(result, 1, 1), numberedAt(2, 1));
    EXPECT_EQ(at(result, 2, 1), numberedAt(2, 0));
    for (const QPoint p : {QPoint(0, 0), QPoint(3, 0), QPoint(0, 1), QPoint(3, 1)})
        EXPECT_EQ(at(result, p.x(), p.y()), transparent);
}

TEST(RotateZoomLayerPixels, ZoomAndSelection)
{
    PixelCache cache;
    // Zoom 200 of a 2 × 2 selection doubles each pixel about the selection's centre (2, 2):
    // the top-left pixel now covers (0, 0)-(2, 2); pixels outside the selection underneath
    // are painted over.
    PaintLayer l = layer(numbered(4, 4));
    ASSERT_TRUE(LRS::rotateZoomLayerPixels(cache, l, 4, 4, rect(1, 1, 2, 2), 0, 200));
    QImage result = pixels(l);
    EXPECT_EQ(at(result, 0, 0), numberedAt(1, 1));
    EXPECT_EQ(at(result, 1, 1), numberedAt(1, 1));
    // Source pixel (2, 1) touches the centre with its lower left corner and grows to cover (2,
    // 0)-(4, 2).
    EXPECT_EQ(at(result, 3, 0), numberedAt(2, 1));
    EXPECT_EQ(at(result, 3, 3), numberedAt(2, 2));

    // A zoom of 0 or less counts as 1 %: the selection shrinks to almost nothing and its
    // place is left cleared.
    PaintLayer tiny = layer(numbered(4, 4));
    // At 1 % the 4 × 4 selection is 0.04 pixels wide around (2, 2), so at most a trace remains in
    // the pixels that meet there.
    ASSERT_TRUE(LRS::rotateZoomLayerPixels(cache, tiny, 4, 4, rect(0, 0, 4, 4), 0, -50));
    result = pixels(tiny);
    for (const QPoint p : {QPoint(0, 0), QPoint(3, 3), QPoint(0, 3)})
        EXPECT_EQ(at(result, p.x(), p.y()), transparent);
    EXPECT_LT(at(result, 1, 1).a + at(result, 2, 2).a, 255);

    PaintLayer same = layer(numbered(4, 4));
    // An empty work rectangle and an angle that is not a number are both refused.
    EXPECT_FALSE(LRS::rotateZoomLayerPixels(cache, same, 4, 4, rect(7, 7, 1, 1), 45, 100));
    EXPECT_FALSE(LRS::rotateZoomLayerPixels(cache, same, 4, 4, std::nullopt, NAN, 100));
}

TEST(SolidColor, FillsTheWholeRoundedBitmap)
{
    PixelCache cache;
    struct Case {
        double width, height;
        QSize size;
    };
    // A width of 2.5 gives 3 columns, and a height of 0.2 still gives one row; a size of zero
    // gives a single pixel, whose colour is left unchecked.
    for (const Case& c : {Case{3, 2, QSize(3, 2)}, Case{2.5, 0.2, QSize(3, 1)}, Case{0, 0, QSize(1, 1)}}) {
        const std::optional<PngData> png = LRS::solidColorPNGData(cache, c.width, c.height, Qt::white);
        ASSERT_TRUE(png);
        const QImage image = PngCodec::decode(*png).value_or(QImage());
        ASSERT_EQ(image.size(), c.size);
        if (c.width > 0 && c.height > 0) {
            EXPECT_EQ(at(image, 0, 0), white);
            // The far corner must be fully covered too: filling just 2.5 of the 3 columns would
            // leave the last one half transparent.
            EXPECT_EQ(at(image, c.size.width() - 1, c.size.height() - 1), white);
        }
    }
    const std::optional<PngData> red = LRS::solidColorPNGData(cache, 2, 2, QColor(255, 0, 0, 128));
    ASSERT_TRUE(red);
    // Premultiplied, red 255 at alpha 128 is stored as 128.
    EXPECT_EQ(at(PngCodec::decode(*red).value_or(QImage()), 1, 1), (Rgba{128, 0, 0, 128}));
    // A million pixels each way is 10¹² pixels; the request yields no data.
    EXPECT_FALSE(LRS::solidColorPNGData(cache, 1e6, 1e6, Qt::white));
}
