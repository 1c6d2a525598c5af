#include "CanvasSelectionTestSupport.h"

#include "support/LargeImageAllocation.h"
#include "views/canvas/CanvasShownRender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

// Moving and resizing selected pixels across the canvas's edges. Only the pixels on the canvas are
// lifted; they keep their place within the selection's rectangle (a move never scales them) and
// scale as that rectangle scales in a resize. What falls off the canvas is lost when the layer is
// written. The stored layer is compared with a model of that rule, and the canvas with a fresh
// render: of the model during the drag, of the stored project after it, at several zooms.

namespace {

constexpr int canvasWidth = 240;
constexpr int canvasHeight = 200;

// Opaque, and different from its neighbours along either axis: a stretch shows.
QImage patternLayer()
{
    QImage image(canvasWidth, canvasHeight, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < canvasHeight; ++y)
        for (int x = 0; x < canvasWidth; ++x)
            image.setPixel(x, y, qRgb((x * 7) & 255, (y * 5) & 255, ((x + y) * 3) & 255));
    return image;
}

// The layer after the selection's rectangle `from` (whole pixels) is placed at `to`: the pixels
// of `from` on the canvas are cleared and drawn where they land, each target pixel showing the
// lifted pixel under its centre.
QImage movedModel(const QImage& layer, const QRect& from, const QRect& to)
{
    const QRect lifted = from & layer.rect();
    QImage result = layer.copy();
    for (int y = lifted.top(); y <= lifted.bottom(); ++y)
        for (int x = lifted.left(); x <= lifted.right(); ++x)
            result.setPixel(x, y, 0);
    for (int y = std::max(to.top(), 0); y <= std::min(to.bottom(), canvasHeight - 1); ++y) {
        for (int x = std::max(to.left(), 0); x <= std::min(to.right(), canvasWidth - 1); ++x) {
            const QPoint source(from.x() + int(std::floor((x + 0.5 - to.x()) * from.width() / to.width())),
                                from.y() + int(std::floor((y + 0.5 - to.y()) * from.height() / to.height())));
            if (lifted.contains(source))
                result.setPixel(x, y, layer.pixel(source)); // opaque: source-over replaces
        }
    }
    return result;
}

// Where the two images differ: nothing when they are equal.
std::string difference(const QImage& shown, const QImage& expected)
{
    if (shown.size() != expected.size())
        return "sizes differ";
    const QImage a = shown.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage b = expected.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int count = 0;
    QPoint first;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y) && count++ == 0)
                first = QPoint(x, y);
    if (count == 0)
        return {};
    return std::to_string(count) + " pixels differ, first at (" + std::to_string(first.x()) + ", "
        + std::to_string(first.y()) + ")";
}

// A canvas at the zoom whose layer holds the pattern, with the rectangle selected (or nothing),
// Move Selected Pixels chosen.
void showPattern(SelectionCanvas& f, const QImage& layer, std::optional<QRect> selection)
{
    f.edit([&](PaintProject& p) { p.layers.front().bitmapPNGData = PngCodec::encode(layer); });
    if (selection)
        f.setSelection(PixelSelection{double(selection->x()), double(selection->y()), double(selection->width()),
                                      double(selection->height()), std::nullopt});
    f.show();
    f.store->setSelectedTool(PaintTool::moveSelectedPixels);
}

// Whether the canvas shows a fresh render of the project once the outline, which a fresh render
// does not draw, has gone.
testing::AssertionResult showsFreshRenderWithoutOutline(SelectionCanvas& f)
{
    f.store->dropSelection();
    f.store->pixels().waitForBackground();
    f.view->viewport()->update();
    return CanvasShownRender::showsFreshRender(*f.store, *f.view);
}

struct Drag {
    QPointF from, to; // canvas pixels
    QRect placed;     // the selection's rectangle after the drag
};

struct Case {
    const char* name;
    std::optional<QRect> selection; // none: the whole layer moves
    std::vector<Drag> drags;
    // Below full size the canvas shows the moved pixels of the level it draws, which equal the
    // level of the moved layer when every edge and move is whole level pixels, but not when the
    // pixels are scaled.
    bool scales = false;
};

const Case cases[] = {
    // A rectangle selection pushed over each edge, let go, and brought back. (The presses keep a
    // handle's box away at every zoom.)
    {"rectangle out of the left edge and back", QRect(80, 60, 60, 60),
     {{{110, 90}, {10, 90}, QRect(-20, 60, 60, 60)}, {{10, 90}, {110, 90}, QRect(80, 60, 60, 60)}}},
    {"rectangle out of the right edge and back", QRect(80, 60, 60, 60),
     {{{110, 90}, {230, 90}, QRect(200, 60, 60, 60)}, {{230, 90}, {110, 90}, QRect(80, 60, 60, 60)}}},
    {"rectangle out of the top edge and back", QRect(80, 60, 60, 60),
     {{{110, 90}, {110, 10}, QRect(80, -20, 60, 60)}, {{110, 10}, {110, 90}, QRect(80, 60, 60, 60)}}},
    {"rectangle out of the bottom edge and back", QRect(80, 60, 60, 60),
     {{{110, 90}, {110, 190}, QRect(80, 160, 60, 60)}, {{110, 190}, {110, 90}, QRect(80, 60, 60, 60)}}},
    // A selection over most of the rows but not all the columns, moved within the canvas and out.
    {"tall rectangle across and out of the right edge", QRect(60, 20, 60, 160),
     {{{90, 100}, {130, 100}, QRect(100, 20, 60, 160)}, {{130, 100}, {230, 100}, QRect(200, 20, 60, 160)}}},
    // No selection: the whole layer, 100 pixels out and back.
    {"whole layer out of the left edge and back", std::nullopt,
     {{{170, 100}, {70, 100}, QRect(-100, 0, 240, 200)}, {{70, 100}, {170, 100}, QRect(0, 0, 240, 200)}}},
    {"whole layer out of the right edge and back", std::nullopt,
     {{{70, 100}, {170, 100}, QRect(100, 0, 240, 200)}, {{170, 100}, {70, 100}, QRect(0, 0, 240, 200)}}},
    {"whole layer out of the top edge and back", std::nullopt,
     {{{120, 150}, {120, 50}, QRect(0, -100, 240, 200)}, {{120, 50}, {120, 150}, QRect(0, 0, 240, 200)}}},
    {"whole layer out of the bottom edge and back", std::nullopt,
     {{{120, 50}, {120, 150}, QRect(0, 100, 240, 200)}, {{120, 150}, {120, 50}, QRect(0, 0, 240, 200)}}},
    // A selection partly off the canvas resized from a handle on the canvas: twice its size.
    {"resize over the left edge", QRect(-20, 70, 60, 60), {{{40, 100}, {100, 100}, QRect(-20, 70, 120, 60)}}, true},
    {"resize over the right edge", QRect(200, 70, 60, 60), {{{200, 100}, {140, 100}, QRect(140, 70, 120, 60)}}, true},
    {"resize over the top edge", QRect(90, -20, 60, 60), {{{120, 40}, {120, 100}, QRect(90, -20, 60, 120)}}, true},
    {"resize over the bottom edge", QRect(90, 160, 60, 60), {{{120, 160}, {120, 100}, QRect(90, 100, 60, 120)}}, true},
};

}

TEST(CanvasSelectionEdgeMoveTest, PixelsMovedAndResizedAcrossTheEdgesKeepTheirPlaceInTheSelection)
{
    const QImage layer = patternLayer();
    for (const double zoom : {0.25, 0.5, 1.0, 2.0}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at zoom " + std::to_string(zoom));
            SelectionCanvas f(canvasWidth, canvasHeight, QSize(900, 700), zoom);
            showPattern(f, layer, c.selection);
            QImage expected = layer;
            QRect selection = c.selection.value_or(QRect(0, 0, canvasWidth, canvasHeight));
            for (size_t i = 0; i < c.drags.size(); ++i) {
                const Drag& d = c.drags[i];
                SCOPED_TRACE("drag " + std::to_string(i));
                expected = movedModel(expected, selection, d.placed);
                f.press(f.point(d.from.x(), d.from.y()));
                f.move(f.point((d.from.x() + d.to.x()) / 2, (d.from.y() + d.to.y()) / 2));
                f.move(f.point(d.to.x(), d.to.y()));
                if (zoom >= 1 || !c.scales) {
                    // The canvas draws the moved pixels over the layer with its hole, as the layer
                    // will hold them (below full size: as its level will).
                    PaintProject shown = f.project();
                    shown.layers.front().bitmapPNGData = PngCodec::encode(expected);
                    QApplication::processEvents();
                    EXPECT_EQ(difference(f.view->renderViewport(false),
                                         CanvasShownRender::freshRender({shown}, shown.id, *f.store, *f.view)),
                              "")
                        << "during the drag";
                }
                f.release(f.point(d.to.x(), d.to.y()));
                ASSERT_TRUE(f.project().pixelSelection);
                EXPECT_EQ(rectOf(*f.project().pixelSelection), QRectF(d.placed));
                EXPECT_EQ(difference(f.layerImage(), expected), "") << "the stored layer";
                selection = d.placed;
            }
            EXPECT_TRUE(showsFreshRenderWithoutOutline(f));
        }
    }
}

// An arrow-key nudge moves the lifted pixels by whole pixels as a drag does, over the edge too.
TEST(CanvasSelectionEdgeMoveTest, NudgesAcrossTheEdgesKeepThePixelsInPlace)
{
    const QImage layer = patternLayer();
    struct Nudge {
        const char* name;
        QRect selection;
        QSizeF step;
        int count;
    };
    const Nudge nudges[] = {
        {"left", QRect(0, 40, 60, 40), QSizeF(-20, 0), 2},
        {"right", QRect(180, 40, 60, 40), QSizeF(20, 0), 2},
        {"up", QRect(60, 0, 60, 40), QSizeF(0, -20), 2},
        {"down", QRect(60, 160, 60, 40), QSizeF(0, 20), 2},
    };
    for (const Nudge& n : nudges) {
        SCOPED_TRACE(n.name);
        SelectionCanvas f(canvasWidth, canvasHeight, QSize(900, 700), 1);
        showPattern(f, layer, n.selection);
        QImage expected = layer;
        QRect selection = n.selection;
        // Out by `count` steps, then back.
        for (int i = 0; i < 2 * n.count; ++i) {
            const QSizeF step = i < n.count ? n.step : n.step * -1;
            const QRect placed = selection.translated(int(step.width()), int(step.height()));
            expected = movedModel(expected, selection, placed);
            f.view->nudgeSelection(step);
            selection = placed;
            EXPECT_EQ(difference(f.layerImage(), expected), "") << "after nudge " << i;
        }
        EXPECT_EQ(rectOf(*f.project().pixelSelection), QRectF(n.selection));
        EXPECT_TRUE(showsFreshRenderWithoutOutline(f));
    }
}

// A masked selection partly off the canvas lifts, and leaves a hole of, its mask's own pixels:
// the part of the mask over the canvas, not the whole mask squeezed into it.
TEST(CanvasSelectionEdgeMoveTest, AMaskedSelectionOverTheEdgeLiftsItsOwnPartOfTheMask)
{
    const QImage layer = patternLayer();
    // The mask's left half selected, its right half not.
    QImage mask(60, 40, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    QPainter(&mask).fillRect(QRect(0, 0, 30, 40), Qt::white);
    SelectionCanvas f(canvasWidth, canvasHeight, QSize(900, 700), 1);
    f.edit([&](PaintProject& p) { p.layers.front().bitmapPNGData = PngCodec::encode(layer); });
    // 20 pixels off the left edge: on the canvas, columns 0–9 are selected, 10–39 are not.
    f.setSelection(PixelSelection{-20, 40, 60, 40, PngCodec::encode(mask)});
    f.show();
    f.store->setSelectedTool(PaintTool::moveSelectedPixels);
    f.drag({f.point(20, 60), f.point(20, 100)}); // 40 pixels down
    const QImage stored = f.layerImage();
    for (int x : {0, 5, 9}) {
        EXPECT_EQ(stored.pixel(x, 50), 0u) << "a selected pixel lifted, x " << x;
        EXPECT_EQ(stored.pixel(x, 90), layer.pixel(x, 50)) << "and put down 40 lower, x " << x;
    }
    for (int x : {10, 20, 39}) {
        EXPECT_EQ(stored.pixel(x, 50), layer.pixel(x, 50)) << "an unselected pixel stays, x " << x;
        EXPECT_EQ(stored.pixel(x, 90), layer.pixel(x, 90)) << "and nothing lands on its neighbour below, x " << x;
    }
}

namespace {

// An opaque layer whose every row and column differs from its neighbours.
QImage patternedLayer(int width, int height)
{
    QImage layer(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(layer.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = qRgb((x * 7) & 255, (y * 5) & 255, ((x + y) * 3) & 255);
    }
    return layer;
}

// The layer moved right by `shift` pixels, transparent where it left.
QImage shiftedRight(const QImage& layer, int shift)
{
    QImage moved(layer.size(), QImage::Format_ARGB32_Premultiplied);
    moved.fill(Qt::transparent);
    QPainter(&moved).drawImage(shift, 0, layer);
    return moved;
}

}

// A whole layer large enough to be compressed in the background (PixelCache::compressedLaterFrom)
// is stored, shown and undone at the drop without its bytes: the canvas and the levels show the
// moved pixels at once, the bytes, made later, hold them, and undo and redo put back each step.
TEST(CanvasSelectionEdgeMoveTest, ALargeLayerMovedIsStoredBeforeItsBytesAreMade)
{
    constexpr int width = 1100, height = 1000, shift = 130;
    const QImage layer = patternedLayer(width, height);
    ASSERT_GE(layer.sizeInBytes(), PixelCache::compressedLaterFrom);
    const QImage moved = shiftedRight(layer, shift);
    for (const double zoom : {0.25, 1.0}) {
        SCOPED_TRACE("zoom " + std::to_string(zoom));
        SelectionCanvas f(width, height, QSize(900, 700), zoom);
        f.edit([&](PaintProject& p) { p.layers.front().bitmapPNGData = PngCodec::encode(layer); });
        f.show();
        f.store->setSelectedTool(PaintTool::moveSelectedPixels);
        const std::optional<PngData> before = f.project().layers.front().bitmapPNGData;
        ASSERT_TRUE(before);
        f.store->pixels().holdBackground(true);
        f.drag({f.point(300, 300), f.point(300 + shift / 2, 300), f.point(300 + shift, 300)});
        const std::optional<PngData> after = f.project().layers.front().bitmapPNGData;
        ASSERT_TRUE(after && !after->sharesBufferWith(*before));
        EXPECT_FALSE(after->isMade()) << "compressed at the drop";
        f.view->viewport()->update();
        QApplication::processEvents();
        EXPECT_FALSE(after->isMade()) << "read to show the canvas or the panels";

        EXPECT_EQ(difference(f.layerImage(), moved), "") << "the bytes made later";
        // The step before is the fixture's new project: its empty layer.
        f.store->undo(f.projectID);
        EXPECT_FALSE(f.project().layers.front().bitmapPNGData);
        EXPECT_TRUE(CanvasShownRender::showsFreshRender(*f.store, *f.view)) << "undone";
        f.store->redo(f.projectID);
        EXPECT_TRUE(f.project().layers.front().bitmapPNGData->sharesBufferWith(*after));
        EXPECT_TRUE(showsFreshRenderWithoutOutline(f)) << "redone";
    }
}

// The memory a large move's drop writes (the layer made whole, the level the view shows brought
// up to date) is made ready before the drop: while the drag goes on, and after a nudge for the
// next one. The drop takes none fresh from the system, which would be cleared and mapped page by
// page as the drop writes it.
TEST(CanvasSelectionEdgeMoveTest, ALargeMoveWritesMemoryMadeReadyBeforeItsDrop)
{
    // Large enough for the layer and its first level (shown at 50 %) to be kept blocks.
    constexpr int width = 2048, height = 1536, shift = 90;
    const QImage layer = patternedLayer(width, height);
    struct Case {
        const char* name;
        std::optional<QRect> selection;
        bool nudged;
    };
    const Case cases[] = {
        {"a drag of the whole layer", std::nullopt, false},
        // A third of the rows: made whole at the drop, by the rule the drag made its memory by.
        {"a drag of a selection over a third of the rows", QRect(200, 500, 1200, 520), false},
        {"a nudge of a selection after another", QRect(200, 300, 1200, 900), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool nudged = c.nudged;
        SelectionCanvas f(width, height, QSize(900, 700), 0.5);
        f.edit([&](PaintProject& p) { p.layers.front().bitmapPNGData = PngCodec::encode(layer); });
        if (c.selection)
            f.setSelection(PixelSelection{double(c.selection->x()), double(c.selection->y()),
                                          double(c.selection->width()), double(c.selection->height()), std::nullopt});
        f.show();
        f.store->setSelectedTool(PaintTool::moveSelectedPixels);
        f.view->viewport()->update();
        QApplication::processEvents(); // the level shown is kept
        f.store->pixels().waitForBackground();
        LargeImageAllocation::returnKeptMemory(); // nothing kept from before

        // The layer with the selection's pixels moved right by `by`.
        const auto movedRight = [&](int by) {
            if (!c.selection)
                return shiftedRight(layer, by);
            QImage expected = layer.copy();
            QPainter painter(&expected);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.fillRect(*c.selection, Qt::transparent);
            painter.drawImage(c.selection->topLeft() + QPoint(by, 0), layer.copy(*c.selection));
            return expected;
        };
        QImage expected;
        size_t fresh = 0;
        if (nudged) {
            f.view->nudgeSelection(QSizeF(1, 0));
            f.store->pixels().waitForBackground();
            LargeImageAllocation::waitForReadyMemory();
            fresh = LargeImageAllocation::freshBytes();
            f.view->nudgeSelection(QSizeF(1, 0));
            expected = movedRight(2);
        } else {
            f.press(f.point(600, 700));
            f.move(f.point(600 + shift / 2, 700)); // the pixels are lifted
            LargeImageAllocation::waitForReadyMemory();
            fresh = LargeImageAllocation::freshBytes();
            f.move(f.point(600 + shift, 700));
            f.release(f.point(600 + shift, 700));
            expected = movedRight(shift);
        }
        EXPECT_EQ(LargeImageAllocation::freshBytes() - fresh, 0u) << "bytes the drop took fresh";
        EXPECT_EQ(difference(f.layerImage(), expected), "");
        EXPECT_TRUE(showsFreshRenderWithoutOutline(f));
    }
}

namespace {

// The project as the drag shows it: with `layer` as the moved layer's pixels.
PaintProject withLayer(const PaintProject& project, const QImage& layer)
{
    PaintProject shown = project;
    shown.layers.front().bitmapPNGData = PngCodec::encode(layer);
    return shown;
}

// Whether the window shows the fresh render of `project` while a drag holds the selection, the
// selection's outline and handles (which a fresh render does not draw) left out.
testing::AssertionResult showsDuringTheDrag(SelectionCanvas& f, const PaintProject& project)
{
    QApplication::processEvents();
    return CanvasShownRender::showsFreshRenderOf(project, *f.store, *f.view, f.view->selectionOverlayDirtyRegion(true));
}

}

// A canvas smaller than the view is centred in it, and a selection dragged past its right or
// bottom edge widens what is centred: the canvas moves within the view at every step. The window
// shows it where it is before the drag ends, with either move tool.
TEST(CanvasSelectionEdgeMoveTest, ACentredCanvasIsShownWhereADragPastItsEdgeMovesIt)
{
    const QImage layer = patternLayer();
    const QRect selection(150, 110, 60, 60);
    struct Way {
        const char* name;
        QPointF travel; // canvas pixels
    };
    const Way ways[] = {{"past the right edge", {38, 0}}, {"past the bottom edge", {0, 38}},
                        {"past both", {40, 40}}};
    for (const PaintTool tool : {PaintTool::moveSelection, PaintTool::moveSelectedPixels}) {
        for (const double zoom : {0.5, 1.0}) {
            for (const Way& way : ways) {
                SCOPED_TRACE(std::string(tool == PaintTool::moveSelection ? "outline " : "pixels ") + way.name
                             + " at zoom " + std::to_string(zoom));
                // Wide enough for the canvas to stay centred, its padding wider than the least.
                SelectionCanvas f(canvasWidth, canvasHeight, QSize(1500, 1400), zoom);
                showPattern(f, layer, selection);
                f.store->setSelectedTool(tool);
                const QPointF origin = f.view->canvasOriginInViewport();
                const QPointF from(180, 140);
                const QPointF to = from + way.travel;
                f.press(f.point(from.x(), from.y()));
                f.move(f.point(from.x() + 1, from.y() + 1));
                QApplication::processEvents();
                f.move(f.point(to.x(), to.y()));
                ASSERT_NE(f.view->canvasOriginInViewport(), origin) << "the canvas moved within the view";
                const QRect placed = selection.translated(way.travel.toPoint());
                const QImage moved = tool == PaintTool::moveSelection ? layer : movedModel(layer, selection, placed);
                EXPECT_TRUE(showsDuringTheDrag(f, withLayer(f.project(), moved)));
                f.release(f.point(to.x(), to.y()));
                ASSERT_TRUE(f.project().pixelSelection);
                EXPECT_EQ(rectOf(*f.project().pixelSelection), QRectF(placed));
            }
        }
    }
}

// Below full size the canvas shows a level of the moved layer. After a drop off the level's
// blocks, the next drag's hole begins inside a block: that block shows what the moved layer's
// level holds there, none of the pixels lifted out of it, and so does the block the edge of the
// pixels put down crosses.
TEST(CanvasSelectionEdgeMoveTest, TheHoleOfADragAfterADropOffTheBlocksShowsNoneOfItsPixels)
{
    const QImage layer = patternLayer();
    for (const double zoom : {0.25, 0.5}) {
        SCOPED_TRACE("zoom " + std::to_string(zoom));
        SelectionCanvas f(canvasWidth, canvasHeight, QSize(900, 700), zoom);
        showPattern(f, layer, std::nullopt);
        // The whole layer, 5 pixels right and down: across a block of every level.
        const QRect dropped(5, 5, canvasWidth, canvasHeight);
        f.drag({f.point(120, 100), f.point(123, 103), f.point(125, 105)});
        ASSERT_TRUE(f.project().pixelSelection);
        ASSERT_EQ(rectOf(*f.project().pixelSelection), QRectF(dropped));
        QImage expected = movedModel(layer, QRect(0, 0, canvasWidth, canvasHeight), dropped);
        ASSERT_EQ(difference(f.layerImage(), expected), "");
        // Then by whole blocks of both levels: each block put down is one lifted.
        const QRect placed = dropped.translated(40, 32);
        f.press(f.point(125, 105));
        f.move(f.point(145, 121));
        QApplication::processEvents();
        f.move(f.point(165, 137));
        EXPECT_TRUE(showsDuringTheDrag(f, withLayer(f.project(), movedModel(expected, dropped, placed))));
        f.release(f.point(165, 137));
        expected = movedModel(expected, dropped, placed);
        EXPECT_EQ(difference(f.layerImage(), expected), "") << "the stored layer";
        EXPECT_TRUE(showsFreshRenderWithoutOutline(f));
    }
}

// A selection dragged partly past the left or top edge has handles beyond the canvas image, in
// the workspace's padding: each resizes the selection as the handles on the canvas do.
TEST(CanvasSelectionEdgeMoveTest, AHandleBeyondTheLeftOrTopEdgeResizes)
{
    const QImage layer = patternLayer();
    struct Handle {
        const char* name;
        QRect selection;
        QPointF press;  // the handle's point, canvas pixels
        QPointF travel; // canvas pixels
        QRect resized;
    };
    const Handle handles[] = {
        {"left", QRect(-60, 60, 100, 60), {-60, 90}, {20, 0}, QRect(-40, 60, 80, 60)},
        {"top", QRect(60, -60, 60, 100), {90, -60}, {0, -10}, QRect(60, -70, 60, 110)},
        {"top left", QRect(-50, -50, 100, 100), {-50, -50}, {30, 20}, QRect(-20, -30, 70, 80)},
    };
    for (const PaintTool tool : {PaintTool::moveSelection, PaintTool::moveSelectedPixels}) {
        for (const double zoom : {1.0, 2.0}) {
            for (const Handle& h : handles) {
                SCOPED_TRACE(std::string(tool == PaintTool::moveSelection ? "outline, " : "pixels, ") + h.name
                             + " at zoom " + std::to_string(zoom));
                SelectionCanvas f(canvasWidth, canvasHeight, QSize(900, 700), zoom);
                showPattern(f, layer, h.selection);
                f.store->setSelectedTool(tool);
                // The canvas's corner well inside the viewport: the handles beyond it are in view.
                f.view->scrollWorkspaceTo(f.view->geometryAt().canvasDocumentOrigin(zoom) - QPointF(200, 200));
                ASSERT_TRUE(f.target()->rect().contains(f.point(h.press.x(), h.press.y()).toPoint()));
                const QPointF to = h.press + h.travel;
                f.drag({f.point(h.press.x(), h.press.y()), f.point(to.x(), to.y())});
                ASSERT_TRUE(f.project().pixelSelection);
                EXPECT_EQ(rectOf(*f.project().pixelSelection), QRectF(h.resized));
                EXPECT_EQ(f.titles().back(),
                          tool == PaintTool::moveSelection ? "Resize Selection Outline" : "Resize Selection");
            }
        }
        // Inside the selection there, the outline moves; the pixels, lifted only from the canvas,
        // are moved from a press on the canvas or a handle, as everywhere.
        SCOPED_TRACE(tool == PaintTool::moveSelection ? "outline, inside" : "pixels, inside");
        SelectionCanvas f(canvasWidth, canvasHeight, QSize(900, 700), 1);
        const QRect selection(-60, 60, 100, 60);
        showPattern(f, layer, selection);
        f.store->setSelectedTool(tool);
        f.view->scrollWorkspaceTo(f.view->geometryAt().canvasDocumentOrigin(1) - QPointF(200, 200));
        f.drag({f.point(-40, 90), f.point(-20, 100)});
        EXPECT_EQ(rectOf(*f.project().pixelSelection),
                  QRectF(tool == PaintTool::moveSelection ? selection.translated(20, 10) : selection));
    }
}
