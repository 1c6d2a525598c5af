#include "CanvasLayeredProjects.h"
#include "CanvasShownRender.h"

#include "models/pixels/CopyOnWriteImage.h"
#include "models/png/PngCodec.h"
#include "raster/LayerRasterService.h"
#include "support/LargeImageAllocation.h"
#include "views/canvas/tools/CanvasToolContext.h"

#include <QApplication>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// A live edit copies only the rows under what a tool paints (see CopyOnWriteImage), and the canvas
// shows, in the layer's place, the rows the edit took from its image and the others from the
// layer: during a drag it shows what a fresh view draws of the layer as the edit holds it, and
// after the drag what a fresh view draws of the project, whatever the zoom and tool.

using CanvasLayeredProjects::layeredProject;
using CanvasShownRender::sendMouse;
using CanvasShownRender::ShownCanvas;

namespace {

// The tools' side of the canvas is private.
LiveLayerEdit& liveEdit(ShownCanvas& c) { return ((CanvasToolContext&)*c.view).liveLayer(); } // NOLINT

QPointF canvasPoint(const ShownCanvas& c, QPointF share)
{
    return QPointF(share.x() * c.project().canvasWidth, share.y() * c.project().canvasHeight);
}

// The edit's image as it reads: its rows where it took them, the layer's elsewhere.
QImage editPixels(const CopyOnWriteImage& edit)
{
    QImage image(edit.size(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_TRUE(edit.copyRows(0, image.height(), image.bits(), image.bytesPerLine()));
    return image;
}

// Success when the canvas shows the project with the edited layer holding the edit's pixels.
testing::AssertionResult showsTheEdit(ShownCanvas& c, const LiveLayerEdit& live)
{
    if (!live.image())
        return testing::AssertionFailure() << "no edit under way";
    PaintProject project = c.project();
    PaintLayer* layer = project.layer(live.activeDrawingLayerID());
    if (!layer)
        return testing::AssertionFailure() << "the edit's layer is gone";
    layer->bitmapPNGData = PngCodec::encode(editPixels(*live.image()));
    return CanvasShownRender::showsFreshRenderOf(project, *c.store, *c.view);
}

// Whether every row the edit took lies within [first, last) of the canvas, give or take `slack`.
testing::AssertionResult tookRowsWithin(const LiveLayerEdit& live, double first, double last, int slack)
{
    const std::vector<std::pair<int, int>> taken = live.image()->takenRows();
    if (taken.empty())
        return testing::AssertionFailure() << "no row taken";
    if (taken.front().first < int(first) - slack || taken.back().second > int(last) + slack)
        return testing::AssertionFailure() << "rows " << taken.front().first << "–" << taken.back().second
                                           << " taken for a stroke over " << first << "–" << last;
    return testing::AssertionSuccess();
}

// Presses at the first point (shares of the canvas's sides) and moves through the others, the
// screen repainted and `eachStep` called after every move; releases at the last point once
// `beforeRelease` has run.
void dragStepByStep(ShownCanvas& c, const std::vector<QPointF>& shares, const std::function<void(size_t)>& eachStep,
                    const std::function<void()>& beforeRelease = {})
{
    QWidget* w = c.target();
    const QPointF first = canvasPoint(c, shares.front());
    sendMouse(w, QEvent::MouseButtonPress, c.at(first.x(), first.y()), Qt::LeftButton, Qt::LeftButton);
    for (size_t i = 1; i < shares.size(); ++i) {
        const QPointF p = canvasPoint(c, shares[i]);
        sendMouse(w, QEvent::MouseMove, c.at(p.x(), p.y()), Qt::NoButton, Qt::LeftButton);
        QApplication::processEvents();
        eachStep(i);
    }
    if (beforeRelease)
        beforeRelease();
    const QPointF last = canvasPoint(c, shares.back());
    sendMouse(w, QEvent::MouseButtonRelease, c.at(last.x(), last.y()), Qt::LeftButton, Qt::NoButton);
    QApplication::processEvents();
}

struct View {
    double zoom;
    std::optional<QPointF> scroll; // from the canvas's corner, in points; centred when absent
};

const View views[] = {{0.11, std::nullopt}, {0.26, QPointF(13.5, 7.25)}, {0.5, QPointF(-21, -17)},
                      {0.73, QPointF(100, 40)}, {1.0, QPointF(350, 120)}, {1.6, QPointF(-30, 500)}};

QPointF scrollFor(const PaintProject& project, const View& v)
{
    return v.scroll.value_or(QPointF(project.canvasWidth * v.zoom - 800, project.canvasHeight * v.zoom - 600) / 2);
}

// The selected layer's pixels.
QImage selectedLayerPixels(const PaintProject& project)
{
    const PaintLayer* layer = project.layer(project.selectedLayerID);
    return layer && layer->bitmapPNGData ? PngCodec::decode(*layer->bitmapPNGData).value_or(QImage()) : QImage();
}

// The project with the selected layer holding `pixels`.
PaintProject withSelectedLayer(PaintProject project, const QImage& pixels)
{
    project.layer(project.selectedLayerID)->bitmapPNGData = PngCodec::encode(pixels);
    return project;
}

// What the layer's pixels become once stored: the bytes written decoded again.
QImage stored(const QImage& pixels) { return PngCodec::decode(*PngCodec::encode(pixels)).value_or(QImage()); }

}

// A stroke across one band of rows takes those rows and no others; one corner to corner takes
// every row. Either way the canvas shows the edit while the button is held, and the fresh render
// after it, at every zoom.
TEST(CanvasLiveEditTest, DuringAndAfterAStrokeTheCanvasShowsWhatTheEditHolds)
{
    struct Stroke {
        const char* name;
        std::vector<QPointF> shares;
        double size;
        bool everyRow;
    };
    const Stroke strokes[] = {
        {"along one band", {{0.1, 0.5}, {0.5, 0.51}, {0.9, 0.5}}, 9, false},
        {"corner to corner", {{0.5, 0.5}, {-0.05, -0.05}, {0.3, 0.25}, {0.7, 0.8}, {1.05, 1.05}}, 31, true},
    };
    const PaintProject start = layeredProject(1500, 1000, 3);
    for (const View& v : views) {
        for (const Stroke& s : strokes) {
            SCOPED_TRACE(std::string(s.name) + " at zoom " + std::to_string(v.zoom));
            ShownCanvas c(start, v.zoom, scrollFor(start, v));
            c.store->setSelectedTool(PaintTool::paintbrush);
            c.store->setBrushSize(s.size);
            dragStepByStep(
                c, s.shares, [&](size_t i) { EXPECT_TRUE(showsTheEdit(c, liveEdit(c))) << "step " << i; },
                [&] {
                    const LiveLayerEdit& live = liveEdit(c);
                    ASSERT_TRUE(live.image());
                    // The level shown reads whole blocks of rows: the rows taken are aligned to them.
                    const int slack = 1 << 4;
                    if (s.everyRow) {
                        EXPECT_EQ(live.image()->takenRows(), (std::vector<std::pair<int, int>>{{0, 1000}}));
                    } else {
                        EXPECT_TRUE(tookRowsWithin(live, 500 - s.size, 510 + s.size, slack));
                    }
                });
            ASSERT_EQ(c.store->history(start.id).entries.size(), 2u) << "the stroke was recorded";
            // Shown while the rows it did not take are still being copied, and after.
            EXPECT_TRUE(CanvasShownRender::showsFreshRender(*c.store, *c.view));
            c.store->pixels().waitForBackground();
            c.view->viewport()->update();
            EXPECT_TRUE(CanvasShownRender::showsFreshRender(*c.store, *c.view));
        }
    }
}

// The tools that draw their change anew from the layer at each step (a line, a shape draft, a
// gradient, moved pixels) put back only the rows they painted before: during the drag the canvas
// shows the edit, after it the fresh render.
TEST(CanvasLiveEditTest, ToolsThatRedrawFromTheLayerShowTheirEditAtEveryStep)
{
    struct Tool {
        const char* name;
        PaintTool tool;
        std::vector<QPointF> shares;
        std::function<void(ShownCanvas&)> before;
        // Strokes, shapes and moves write their step when the drag ends; a draft when it closes.
        std::function<void(ShownCanvas&)> after;
    };
    const Tool tools[] = {
        {"a line", PaintTool::lineCurve, {{0.1, 0.2}, {0.4, 0.3}, {0.8, 0.25}, {0.6, 0.7}}, {}, {}},
        {"a shape", PaintTool::shapes, {{0.2, 0.2}, {0.5, 0.4}, {0.35, 0.6}}, {},
         [](ShownCanvas& c) { c.store->setSelectedTool(PaintTool::paintbrush); }},
        {"a gradient", PaintTool::gradient, {{0.1, 0.1}, {0.5, 0.3}, {0.9, 0.9}}, {}, {}},
        {"moved pixels", PaintTool::moveSelectedPixels, {{0.3, 0.3}, {0.45, 0.35}, {0.6, 0.7}, {0.2, 0.5}},
         [](ShownCanvas& c) {
             PaintProject p = c.project();
             p.pixelSelection = PixelSelection{400, 250, 300, 200, std::nullopt};
             p.isCanvasSelected = true;
             c.store->setOpenProject(0, p);
         },
         // The outline, which a fresh render does not draw, goes.
         [](ShownCanvas& c) { c.store->dropSelection(); }},
    };
    const PaintProject start = layeredProject(1500, 1000, 3);
    for (const double zoom : {0.26, 0.73, 1.0}) {
        for (const Tool& t : tools) {
            SCOPED_TRACE(std::string(t.name) + " at zoom " + std::to_string(zoom));
            ShownCanvas c(start, zoom, scrollFor(start, View{zoom, std::nullopt}));
            if (t.before)
                t.before(c);
            c.store->setSelectedTool(t.tool);
            c.store->setBrushSize(11);
            dragStepByStep(c, t.shares, [&](size_t i) {
                // Moved pixels are the selection tool's own edit, checked once written.
                if (liveEdit(c).isActive()) {
                    EXPECT_TRUE(showsTheEdit(c, liveEdit(c))) << "step " << i;
                }
            });
            if (t.after)
                t.after(c);
            QApplication::processEvents();
            EXPECT_GE(c.store->history(start.id).entries.size(), 2u) << "the change was recorded";
            c.store->pixels().waitForBackground();
            EXPECT_TRUE(CanvasShownRender::showsFreshRender(*c.store, *c.view));
        }
    }
}

// Undo while the button is held ends the stroke with nothing written; a tab switch while the
// rows a stroke did not take are still being copied, and a stroke right after it, show what a
// fresh render shows.
TEST(CanvasLiveEditTest, UndoAndTabSwitchesDuringAndAfterAStroke)
{
    const PaintProject start = layeredProject(1500, 1000, 3);
    const PaintProject other = layeredProject(700, 500, 4);
    for (const double zoom : {0.26, 1.0}) {
        SCOPED_TRACE(zoom);
        ShownCanvas c(start, zoom, scrollFor(start, View{zoom, std::nullopt}));
        c.store->setOpenProjects({c.project(), other});
        c.store->setActiveProjectID(start.id);
        c.store->setSelectedTool(PaintTool::paintbrush);
        c.store->setBrushSize(21);
        QWidget* w = c.target();
        // A first stroke, then a second one undone while it is held.
        CanvasShownRender::dragThrough(c, {{100, 100}, {700, 300}, {1300, 200}});
        ASSERT_EQ(c.store->history(start.id).entries.size(), 2u);
        sendMouse(w, QEvent::MouseButtonPress, c.at(200, 800), Qt::LeftButton, Qt::LeftButton);
        sendMouse(w, QEvent::MouseMove, c.at(900, 700), Qt::NoButton, Qt::LeftButton);
        QApplication::processEvents();
        c.store->undo(start.id);
        QApplication::processEvents();
        sendMouse(w, QEvent::MouseMove, c.at(1000, 600), Qt::NoButton, Qt::LeftButton);
        sendMouse(w, QEvent::MouseButtonRelease, c.at(1000, 600), Qt::LeftButton, Qt::NoButton);
        QApplication::processEvents();
        EXPECT_TRUE(CanvasShownRender::showsFreshRender(*c.store, *c.view)) << "after undo during a stroke";
        c.store->redo(start.id);
        QApplication::processEvents();
        EXPECT_TRUE(CanvasShownRender::showsFreshRender(*c.store, *c.view)) << "the first stroke back";

        // A stroke, the other tab at once and back, and a stroke at once.
        CanvasShownRender::dragThrough(c, {{50, 900}, {750, 500}, {1450, 950}});
        c.store->setActiveProjectID(other.id);
        QApplication::processEvents();
        EXPECT_TRUE(CanvasShownRender::showsFreshRender(*c.store, *c.view)) << "the other tab";
        c.store->setActiveProjectID(start.id);
        QApplication::processEvents();
        EXPECT_TRUE(CanvasShownRender::showsFreshRender(*c.store, *c.view)) << "back";
        CanvasShownRender::dragThrough(c, {{1400, 50}, {100, 950}});
        QApplication::processEvents();
        EXPECT_TRUE(CanvasShownRender::showsFreshRender(*c.store, *c.view)) << "a stroke right after";
        c.store->undo(start.id);
        QApplication::processEvents();
        EXPECT_TRUE(CanvasShownRender::showsFreshRender(*c.store, *c.view)) << "that stroke undone";
        c.store->pixels().waitForBackground();
        c.view->viewport()->update();
        EXPECT_TRUE(CanvasShownRender::showsFreshRender(*c.store, *c.view));
    }
}

// A gradient draws its change anew at every step of its drag: whatever the steps and however
// translucent its colours, the edit, the canvas and the stored layer hold the layer with one
// gradient, from the press to the last point, drawn over it.
TEST(CanvasLiveEditTest, AGradientDrawsOnceOverTheLayerWhateverItsSteps)
{
    const struct {
        const char* name;
        ColorValue primary, secondary;
    } colours[] = {
        {"opaque ends", {1, 0, 0, 1}, {0, 0, 1, 1}},
        {"translucent ends", {1, 0, 0, 0.5}, {0, 0, 1, 0.5}},
        {"one end transparent", {0, 0.6, 0.2, 0.75}, {1, 1, 1, 0}},
    };
    const struct {
        const char* name;
        std::vector<QPointF> shares;
    } drags[] = {
        {"one move", {{0.125, 0.25}, {0.875, 0.75}}},
        {"many moves",
         {{0.125, 0.25}, {0.25, 0.875}, {0.75, 0.125}, {0.5, 0.5}, {0.25, 0.375}, {1.25, -0.125}, {0.625, 0.625},
          {0.875, 0.75}}},
    };
    const PaintProject start = layeredProject(300, 200, 3);
    const QImage layer = selectedLayerPixels(start);
    ASSERT_FALSE(layer.isNull());
    for (const auto& colour : colours) {
        for (const auto& drag : drags) {
            SCOPED_TRACE(std::string(colour.name) + ", " + drag.name);
            ShownCanvas c(start, 1.0, scrollFor(start, View{1.0, std::nullopt}));
            c.store->setSelectedTool(PaintTool::gradient);
            c.store->setPrimaryColor(colour.primary);
            c.store->setSecondaryColor(colour.secondary);
            PaintStroke gradient;
            gradient.id = QUuid::createUuid();
            gradient.tool = PaintTool::gradient;
            gradient.color = colour.primary;
            gradient.secondaryColor = colour.secondary;
            gradient.lineWidth = c.store->brushSize();
            // Shares of the canvas whose points the view hands the tool exactly.
            const QPointF from = canvasPoint(c, drag.shares.front());
            const QPointF to = canvasPoint(c, drag.shares.back());
            gradient.points = {CanvasPoint{from.x(), from.y()}, CanvasPoint{to.x(), to.y()}};
            QImage expected = layer.copy();
            LayerRasterService::drawStroke(gradient, expected, start.canvasWidth, start.canvasHeight);
            ASSERT_NE(expected, layer);

            dragStepByStep(c, drag.shares, [](size_t) {}, [&] {
                const LiveLayerEdit& live = liveEdit(c);
                ASSERT_TRUE(live.image());
                EXPECT_EQ(editPixels(*live.image()), expected) << "the edit";
                EXPECT_TRUE(CanvasShownRender::showsFreshRenderOf(withSelectedLayer(c.project(), expected), *c.store,
                                                                  *c.view))
                    << "the canvas";
            });
            ASSERT_EQ(c.store->history(start.id).entries.size(), 2u) << "the gradient was recorded";
            EXPECT_EQ(selectedLayerPixels(c.project()), stored(expected)) << "the stored layer";
            c.store->pixels().waitForBackground();
            EXPECT_TRUE(CanvasShownRender::showsFreshRender(*c.store, *c.view));
        }
    }
}

// Every tool that draws its change anew from the layer at each step stores, after a drag of many
// steps in translucent colours, what the same tool stores after one step to the same point.
TEST(CanvasLiveEditTest, ToolsThatRedrawStoreWhatOneStepStores)
{
    struct Tool {
        const char* name;
        PaintTool tool;
        std::function<void(ShownCanvas&)> before;
        std::function<void(ShownCanvas&)> after;
    };
    const auto selectPixels = [](ShownCanvas& c) {
        PaintProject p = c.project();
        p.pixelSelection = PixelSelection{60, 50, 90, 70, std::nullopt};
        p.isCanvasSelected = true;
        c.store->setOpenProject(0, p);
    };
    const Tool tools[] = {
        {"a line", PaintTool::lineCurve, {}, {}},
        {"a rectangle", PaintTool::rectangle, {}, {}},
        {"an ellipse", PaintTool::ellipse, {}, {}},
        {"a shape", PaintTool::shapes, {}, [](ShownCanvas& c) { c.store->setSelectedTool(PaintTool::paintbrush); }},
        {"a gradient", PaintTool::gradient, {}, {}},
        {"moved pixels", PaintTool::moveSelectedPixels, selectPixels, [](ShownCanvas& c) { c.store->dropSelection(); }},
    };
    const std::vector<QPointF> oneStep = {{0.3, 0.35}, {0.55, 0.6}};
    const std::vector<QPointF> manySteps = {{0.3, 0.35}, {0.7, 0.2}, {0.1, 0.9}, {0.9, 0.9}, {0.4, 0.1}, {0.55, 0.6}};
    const PaintProject start = layeredProject(300, 200, 3);
    for (const Tool& t : tools) {
        SCOPED_TRACE(t.name);
        QImage results[2];
        for (int i = 0; i < 2; ++i) {
            ShownCanvas c(start, 1.0, scrollFor(start, View{1.0, std::nullopt}));
            if (t.before)
                t.before(c);
            c.store->setSelectedTool(t.tool);
            c.store->setBrushSize(9);
            c.store->setPrimaryColor(ColorValue{0.9, 0.2, 0.1, 0.45});
            c.store->setSecondaryColor(ColorValue{0.1, 0.3, 0.9, 0.6});
            dragStepByStep(c, i == 0 ? oneStep : manySteps, [](size_t) {});
            if (t.after)
                t.after(c);
            QApplication::processEvents();
            ASSERT_GE(c.store->history(start.id).entries.size(), 2u) << "the change was recorded";
            results[i] = selectedLayerPixels(c.project());
        }
        EXPECT_NE(results[0], selectedLayerPixels(start)) << "the tool changed the layer";
        EXPECT_EQ(results[1], results[0]);
    }
}

// A fill paints on the edit's rows as a stroke does, copied from the layer's decode the pixel
// cache keeps. Whatever is painted on the same edit afterwards, every decode the cache keeps reads
// as its bytes do: the edit paints on pixels of its own.
TEST(CanvasLiveEditTest, PaintingOnAFillsEditLeavesTheCachedDecodesAlone)
{
    const PaintProject start = layeredProject(300, 200, 3);
    ShownCanvas c(start, 1.0, scrollFor(start, View{1.0, std::nullopt}));
    c.store->setSelectedTool(PaintTool::paintBucket);
    c.store->setPaintBucketMatchPercentage(100);
    c.store->setPrimaryColor(ColorValue{0.1, 0.6, 0.3, 1});
    const PngData layer = *start.layer(start.selectedLayerID)->bitmapPNGData;
    QWidget* w = c.target();
    sendMouse(w, QEvent::MouseButtonPress, c.at(150, 100), Qt::LeftButton, Qt::LeftButton);
    QApplication::processEvents();
    LiveLayerEdit& live = liveEdit(c);
    ASSERT_TRUE(live.image());
    ASSERT_TRUE(c.store->pixels().holdsDecoded(layer));
    const struct {
        const char* name;
        std::function<QImage*()> paintOn;
    } paints[] = {
        {"some rows", [&] { return live.paintOn(QRectF(10, 10, 50, 20)); }},
        {"every row", [&] { return live.paintOnWhole(); }},
    };
    for (const auto& paint : paints) {
        SCOPED_TRACE(paint.name);
        QImage* image = paint.paintOn();
        ASSERT_TRUE(image);
        QPainter(image).fillRect(QRectF(10, 10, 50, 20), QColor(255, 0, 0));
        const std::optional<QImage> kept = c.store->pixels().decode(layer);
        ASSERT_TRUE(kept);
        EXPECT_EQ(*kept, PngCodec::decode(layer).value_or(QImage()));
    }
    sendMouse(w, QEvent::MouseButtonRelease, c.at(150, 100), Qt::LeftButton, Qt::NoButton);
    QApplication::processEvents();
    ASSERT_EQ(c.store->history(start.id).entries.size(), 2u) << "the fill was recorded";
    const PngData committed = *c.project().layer(start.selectedLayerID)->bitmapPNGData;
    for (const PngData& png : {layer, committed}) {
        const std::optional<QImage> kept = c.store->pixels().decode(png);
        ASSERT_TRUE(kept);
        EXPECT_EQ(*kept, PngCodec::decode(png).value_or(QImage()));
    }
    EXPECT_EQ(selectedLayerPixels(c.project()).pixel(20, 15), qRgb(255, 0, 0)) << "what was painted was stored";
}

// An edit of every row (a gradient, a move of the whole layer) completes its image in the memory
// a layer of its size gave back when there is such memory, and in fresh memory otherwise: with
// translucent colours, and pixels moved out across the canvas's edge, both store the same layer,
// and the canvas shows it.
TEST(CanvasLiveEditTest, AnEditOfEveryRowStoresTheSameInMemoryGivenBackAsInFreshMemory)
{
    // Over 2 MB a layer's image takes a block of memory that is kept for the next one.
    const PaintProject start = layeredProject(900, 700, 2);
    const struct {
        const char* name;
        PaintTool tool;
        std::vector<QPointF> shares;
    } edits[] = {
        {"a gradient", PaintTool::gradient, {{0.1, 0.2}, {0.6, 0.4}, {0.9, 0.8}}},
        {"the whole layer moved across the right edge", PaintTool::moveSelectedPixels,
         {{0.5, 0.5}, {0.7, 0.55}, {0.85, 0.6}}},
    };
    for (const auto& edit : edits) {
        SCOPED_TRACE(edit.name);
        std::vector<QImage> storedLayers;
        for (const bool memoryGivenBack : {false, true}) {
            ShownCanvas c(start, 0.5, scrollFor(start, View{0.5, std::nullopt}));
            c.store->pixels().waitForBackground();
            // Once the canvas holds the layer's pixels: memory kept from images of this size is set
            // aside, or an image of it gives its memory back, holding other pixels, which nothing
            // may show through.
            std::vector<QImage> setAside;
            for (QImage kept = LargeImageAllocation::keptImage(900, 700); !kept.isNull();
                 kept = LargeImageAllocation::keptImage(900, 700))
                setAside.push_back(std::move(kept));
            if (memoryGivenBack) {
                setAside.push_back(LargeImageAllocation::premultipliedImage(900, 700));
                for (QImage& image : setAside)
                    image.fill(0xff00ff00);
                setAside.clear();
            }
            c.store->setSelectedTool(edit.tool);
            c.store->setPrimaryColor({1, 0, 0, 0.5});
            c.store->setSecondaryColor({0, 0, 1, 0.25});
            dragStepByStep(c, edit.shares, [](size_t) {});
            ASSERT_EQ(c.store->history(start.id).entries.size(), 2u) << "the edit was recorded";
            storedLayers.push_back(selectedLayerPixels(c.project()));
            // A fresh render draws no selection outline: the one the move leaves goes first.
            c.store->dropSelection();
            c.store->pixels().waitForBackground();
            c.view->viewport()->update();
            EXPECT_TRUE(CanvasShownRender::showsFreshRender(*c.store, *c.view));
        }
        ASSERT_FALSE(storedLayers[0].isNull());
        EXPECT_NE(storedLayers[0], selectedLayerPixels(start));
        EXPECT_EQ(storedLayers[1], storedLayers[0]);
    }
}

// A live edit painted through its image while something shared it painted a copy of the image,
// not its rows: it gives no bytes to store, so the tool reports the stroke as not stored.
TEST(CanvasLiveEditTest, PaintingThroughASharedImageGivesNothingToStore)
{
    PixelCache pixels;
    QImage photo(64, 48, QImage::Format_ARGB32_Premultiplied);
    photo.fill(Qt::blue);
    PaintLayer layer;
    layer.id = QUuid::createUuid();
    layer.bitmapPNGData = PngCodec::encode(photo);
    LiveLayerEdit live(pixels);
    live.begin(nullptr, layer, 64, 48);
    QImage* image = live.paintOn(QRectF(0, 10, 64, 10));
    ASSERT_TRUE(image);
    const QImage shared = *image;
    QPainter(image).fillRect(QRect(0, 10, 64, 10), Qt::red);
    live.markDrawingRasterized();
    EXPECT_FALSE(live.encoded());
}
