#include "CanvasLayeredProjects.h"
#include "CanvasShownRender.h"

#include "views/canvas/BelowSelectedComposite.h"

#include "models/png/PngCodec.h"

#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using CanvasLayeredProjects::layeredProject;

namespace {

// A stroke of the tool (the paintbrush unless said) through points given as shares of the
// canvas's sides. The pointer leaves the viewport after it, as the comparison shows no eraser
// ring: only what the stroke's own repaints drew is shown, nothing repaints the whole.
void stroke(CanvasShownRender::ShownCanvas& c, double size, const std::vector<QPointF>& shares,
            PaintTool tool = PaintTool::paintbrush)
{
    c.store->setSelectedTool(tool);
    c.store->setBrushSize(size);
    QApplication::processEvents();
    std::vector<QPointF> points;
    for (const QPointF& s : shares)
        points.emplace_back(s.x() * c.project().canvasWidth, s.y() * c.project().canvasHeight);
    CanvasShownRender::dragThrough(c, points);
    CanvasShownRender::pointerLeaves(c);
}

QPointF centredScroll(const PaintProject& project, double zoom)
{
    return QPointF(project.canvasWidth * zoom - 800, project.canvasHeight * zoom - 600) / 2;
}

}

// Below full size the canvas reads levels of its layers made once and brought up to date for the
// rows each edit changed, and draws no layer that cannot change what is shown (an empty one,
// those under an opaque one); whatever the edit, at every zoom (fractional ones, below and above
// full size) and scroll position, it shows what a fresh view with a cache of its own draws of the
// project's bytes, every layer drawn: on a large project with several levels, on one of many
// layers, and on one of many layers with an opaque layer over the others and an empty one on top.
struct LayeredProject {
    const char* name;
    int width, height, layers;
    bool opaqueAndEmpty;
};

class CanvasReducedLevelsAfterEditsTest : public testing::TestWithParam<LayeredProject> {};

INSTANTIATE_TEST_SUITE_P(Projects, CanvasReducedLevelsAfterEditsTest,
                         testing::Values(LayeredProject{"ThreeLayers1500x1000", 1500, 1000, 3, false},
                                         LayeredProject{"ThirteenLayers600x400", 600, 400, 13, false},
                                         LayeredProject{"ThirteenLayersOneOpaqueOneEmpty", 600, 400, 13, true}),
                         [](const testing::TestParamInfo<LayeredProject>& info) { return info.param.name; });

TEST_P(CanvasReducedLevelsAfterEditsTest, EveryZoomShowsAFreshRender)
{
    const LayeredProject& project = GetParam();
    struct Edit {
        const char* name;
        std::function<void(CanvasShownRender::ShownCanvas&)> apply;
        bool changesProject = true;
    };
    const auto changeLayer = [](CanvasShownRender::ShownCanvas& c, std::optional<int> layer,
                                const std::function<void(PaintLayer&)>& change) {
        PaintProject p = c.project();
        change(layer ? p.layers[size_t(*layer)] : *p.layer(p.selectedLayerID));
        c.store->setOpenProject(0, p);
        c.store->recordHistory(p.id, "Layer", "doc");
    };
    // In order, each on what the ones before left.
    const std::vector<Edit> edits = {
        {"a stroke reaching every edge",
         [](auto& c) { stroke(c, 25, {{0.5, 0.5}, {1.2, 0.02}, {0.7, -0.2}, {-0.2, 0.5}, {0.4, 1.2}, {0.99, 0.98}}); }},
        {"undo", [](auto& c) { c.store->undo(c.project().id); }},
        {"redo", [](auto& c) { c.store->redo(c.project().id); }},
        {"a second stroke", [](auto& c) { stroke(c, 7, {{0.1, 0.9}, {0.9, 0.1}}); }},
        {"the selected layer hidden",
         [&](auto& c) { changeLayer(c, std::nullopt, [](PaintLayer& l) { l.isVisible = false; }); }},
        {"shown again", [&](auto& c) { changeLayer(c, std::nullopt, [](PaintLayer& l) { l.isVisible = true; }); }},
        {"its opacity lowered", [&](auto& c) { changeLayer(c, std::nullopt, [](PaintLayer& l) { l.opacity = 0.7; }); }},
        {"its opacity full again", [&](auto& c) { changeLayer(c, std::nullopt, [](PaintLayer& l) { l.opacity = 1; }); }},
        {"another project's tab shown and this one's again",
         [](auto& c) {
             const PaintProject other = layeredProject(700, 500, 4);
             c.store->setOpenProjects({c.project(), other});
             c.store->setActiveProjectID(other.id);
             QApplication::processEvents();
             EXPECT_TRUE(CanvasShownRender::showsFreshRender(*c.store, *c.view)) << "the other project";
             c.store->setActiveProjectID(c.project().id);
         },
         false},
        {"an eraser stroke", [](auto& c) { stroke(c, 30, {{0.05, 0.4}, {0.6, 0.45}, {0.95, 0.7}}, PaintTool::eraser); }},
        {"undo of the eraser stroke", [](auto& c) { c.store->undo(c.project().id); }},
        {"redo of the eraser stroke", [](auto& c) { c.store->redo(c.project().id); }},
        {"a stroke over the erased rows and beyond", [](auto& c) { stroke(c, 9, {{0.5, 0.1}, {0.5, 0.9}}); }},
        {"opacity of the bottom layer", [&](auto& c) { changeLayer(c, 0, [](PaintLayer& l) { l.opacity = 0.55; }); }},
        {"a layer added", [](auto& c) { c.store->addLayer(); }},
        {"a stroke on the new layer", [](auto& c) { stroke(c, 40, {{0.0, 0.3}, {1.0, 0.6}}); }},
        {"undo of that stroke and the layer",
         [](auto& c) {
             c.store->undo(c.project().id);
             QApplication::processEvents();
             c.store->undo(c.project().id);
         }},
    };
    struct View {
        double zoom;
        std::optional<QPointF> scroll; // from the canvas's corner, in points; centred when absent
    };
    // Below full size, some with the canvas's edges well inside the viewport, some with the
    // viewport's edges cutting the canvas.
    const View views[] = {
        {0.11, std::nullopt}, {0.19, QPointF(-511.5, -397.25)}, {0.26, QPointF(13.5, 7.25)},
        {0.37, std::nullopt}, {0.5, QPointF(-21, -17)}, {0.62, QPointF(250.5, -12.75)},
        {0.73, QPointF(100, 40)}, {0.86, QPointF(-3.5, 420.25)}, {1.0, QPointF(350, 120)},
        {1.6, QPointF(-30, 500)},
    };
    const PaintProject start = layeredProject(project.width, project.height, project.layers, project.opaqueAndEmpty);
    for (const View& v : views) {
        SCOPED_TRACE("zoom " + std::to_string(v.zoom));
        const QPointF scroll = v.scroll.value_or(centredScroll(start, v.zoom));
        CanvasShownRender::ShownCanvas c(start, v.zoom, scroll);
        ASSERT_TRUE(CanvasShownRender::showsFreshRender(*c.store, *c.view));
        for (const Edit& edit : edits) {
            SCOPED_TRACE(edit.name);
            const PaintProject before = c.project();
            edit.apply(c);
            QApplication::processEvents();
            if (edit.changesProject) {
                ASSERT_NE(c.project(), before) << "the edit changed the project";
            }
            EXPECT_TRUE(CanvasShownRender::showsFreshRender(*c.store, *c.view));
        }
    }
}

// A repaint draws only the layers that can change what it shows: none under an opaque layer at
// full opacity (nor the checkerboard), no empty layer; an eraser stroke through the opaque layer
// brings back the layers under it for the rows it touched only; and each part of an image is
// looked at once, not at every repaint.
TEST(CanvasReducedLevelsTest, LayersThatCannotShowAreNotDrawn)
{
    const PaintProject start = layeredProject(600, 400, 13, true);
    const int opaque = 11; // layers 0…10 under it, the empty layer 12 over it
    for (const double zoom : {0.37, 1.0, 1.6}) {
        SCOPED_TRACE(zoom);
        CanvasShownRender::ShownCanvas c(start, zoom, QPointF(-10, -10));
        const auto repaint = [&c](const QRect& rect) {
            c.view->viewport()->repaint(rect);
            return c.view->lastRendered();
        };
        const QRect whole = c.view->viewport()->rect();
        const auto changeOpaque = [&c](const std::function<void(PaintLayer&)>& change) {
            PaintProject p = c.project();
            change(p.layers[size_t(opaque)]);
            c.store->setOpenProject(0, p);
            QApplication::processEvents();
        };

        CanvasRenderer::Rendered drawn = repaint(whole);
        EXPECT_EQ(drawn.images, 1) << "the opaque layer alone";
        EXPECT_FALSE(drawn.checkerboard);
        const qint64 tilesRead = c.view->layerCoverage().tilesRead();
        EXPECT_GT(tilesRead, 0);
        drawn = repaint(whole);
        EXPECT_EQ(drawn.images, 1);
        EXPECT_EQ(c.view->layerCoverage().tilesRead(), tilesRead) << "what was looked at is known";

        // The opaque layer is the selected one: what lies under it is drawn into a composite by
        // the first repaint it shows in (the one that follows the change), and drawn from there.
        const qint64 builds = c.view->belowSelectedComposite().builds();
        changeOpaque([](PaintLayer& l) { l.opacity = 0.7; });
        drawn = repaint(whole);
        EXPECT_EQ(drawn.images, 1) << "the selected layer over the composite; not the empty one";
        EXPECT_TRUE(drawn.fromComposite);
        EXPECT_EQ(c.view->belowSelectedComposite().builds(), builds + 1);
        changeOpaque([](PaintLayer& l) { l.opacity = 1; });
        changeOpaque([](PaintLayer& l) { l.isVisible = false; });
        drawn = repaint(whole);
        EXPECT_EQ(drawn.images, 0) << "the layers under the hidden one come from the composite";
        EXPECT_TRUE(drawn.fromComposite);
        changeOpaque([](PaintLayer& l) { l.isVisible = true; });
        drawn = repaint(whole);
        EXPECT_EQ(drawn.images, 1);
        EXPECT_FALSE(drawn.fromComposite);

        // An eraser stroke across the canvas near its top.
        c.store->setSelectedTool(PaintTool::eraser);
        c.store->setBrushSize(12);
        CanvasShownRender::dragThrough(c, {{-20, 30}, {300, 40}, {620, 30}});
        c.store->setSelectedTool(PaintTool::paintbrush);
        QApplication::processEvents();
        EXPECT_TRUE(CanvasShownRender::showsFreshRender(*c.store, *c.view));
        const auto rowsOnScreen = [&c](double top, double bottom) {
            const QPointF from = c.at(0, top), to = c.at(600, bottom);
            return QRectF(from, to).toAlignedRect() & c.view->viewport()->rect();
        };
        drawn = repaint(rowsOnScreen(0, 60));
        EXPECT_TRUE(drawn.fromComposite) << "the erased rows show the layers under the opaque one";
        EXPECT_EQ(drawn.images, 1);
        const QRect farRows = rowsOnScreen(250, 390);
        ASSERT_FALSE(farRows.isEmpty());
        drawn = repaint(farRows);
        EXPECT_EQ(drawn.images, 1) << "rows far from the stroke are still opaque";
        EXPECT_FALSE(drawn.checkerboard);
        EXPECT_FALSE(drawn.fromComposite);
        EXPECT_EQ(c.view->belowSelectedComposite().builds(), builds + 1);
    }
}

// The checkerboard and the layers under the selected one are drawn once into a composite, and
// the repaints for edits of the selected layer (its opacity, a stroke, undo and redo) draw that
// composite and the layers from the selected one up; a change under the selected layer, or
// another zoom, draws the composite anew.
TEST(CanvasReducedLevelsTest, EditsOfTheSelectedLayerDrawTheLayersUnderItOnce)
{
    const PaintProject start = layeredProject(600, 400, 13); // semi-transparent layers, layer 6 selected
    const int selected = 6;
    const int above = 13 - selected;
    for (const double zoom : {0.37, 1.0}) {
        SCOPED_TRACE(zoom);
        CanvasShownRender::ShownCanvas c(start, zoom, QPointF(-10, -10));
        const auto repaint = [&c]() {
            c.view->viewport()->repaint();
            return c.view->lastRendered();
        };
        const auto changeLayer = [&c](int layer, const std::function<void(PaintLayer&)>& change) {
            PaintProject p = c.project();
            change(p.layers[size_t(layer)]);
            c.store->setOpenProject(0, p);
            c.store->recordHistory(p.id, "Layer", "doc");
            QApplication::processEvents();
        };
        const qint64 builds = c.view->belowSelectedComposite().builds();
        CanvasRenderer::Rendered drawn = repaint();
        EXPECT_TRUE(drawn.fromComposite);
        EXPECT_EQ(drawn.images, above);

        changeLayer(selected, [](PaintLayer& l) { l.opacity = 0.9; });
        drawn = repaint();
        EXPECT_TRUE(drawn.fromComposite);
        EXPECT_EQ(drawn.images, above);
        c.store->setSelectedTool(PaintTool::paintbrush);
        c.store->setBrushSize(15);
        CanvasShownRender::dragThrough(c, {{20, 20}, {300, 200}, {580, 380}});
        QApplication::processEvents();
        c.store->undo(c.project().id);
        QApplication::processEvents();
        c.store->redo(c.project().id);
        drawn = repaint();
        EXPECT_TRUE(drawn.fromComposite);
        EXPECT_EQ(drawn.images, above);
        EXPECT_EQ(c.view->belowSelectedComposite().builds(), builds) << "the composite was drawn once";
        EXPECT_TRUE(CanvasShownRender::showsFreshRender(*c.store, *c.view));

        changeLayer(2, [](PaintLayer& l) { l.opacity = 0.2; });
        drawn = repaint();
        EXPECT_TRUE(drawn.fromComposite);
        EXPECT_EQ(c.view->belowSelectedComposite().builds(), builds + 1) << "a layer under the selected one changed";
        EXPECT_TRUE(CanvasShownRender::showsFreshRender(*c.store, *c.view));

        // The layer over the selected one selected (as after adding a layer): the composite
        // under it is the one kept with the layer that was selected drawn over it.
        PaintProject p = c.project();
        p.selectedLayerID = p.layers[size_t(selected + 1)].id;
        c.store->setOpenProject(0, p);
        drawn = repaint();
        EXPECT_TRUE(drawn.fromComposite);
        EXPECT_EQ(drawn.images, 1 + above - 1) << "the layer added to the composite and those above it";
        EXPECT_EQ(c.view->belowSelectedComposite().builds(), builds + 2);
        EXPECT_TRUE(CanvasShownRender::showsFreshRender(*c.store, *c.view));
    }
}

// A jump back 20 steps of the history goes to a step whose pixels nothing holds any more (of the
// older snapshots only the latest keeps them whole): below 50 %, above it and at full size the
// canvas shows what a fresh render shows. Where the canvas reads a level, the step's is put
// together from the level shown now and the rows each edit since changed, as the canvas showed
// them, without decoding, and the step is not held whole. Where it showed no level while the
// edits were made, the step is decoded once, into the level shown and, as the selected layer
// the next edit starts from, whole.
TEST(CanvasReducedLevelsTest, AJumpBackTwentyStepsShowsAFreshRender)
{
    struct Case {
        double strokesZoom;
        double jumpZoom;
        int decodes;
        bool heldWhole;
    };
    // 1500 x 1000 is read at level 1 below 50 %, whole above it.
    const Case cases[] = {
        {0.26, 0.26, 0, false}, {0.37, 0.37, 0, false}, {0.73, 0.73, 1, true}, {1.0, 1.0, 1, true},
        {1.0, 0.37, 1, true},
    };
    const PaintProject start = layeredProject(1500, 1000, 3);
    for (const Case& k : cases) {
        SCOPED_TRACE("strokes at " + std::to_string(k.strokesZoom) + ", jump at " + std::to_string(k.jumpZoom));
        CanvasShownRender::ShownCanvas c(start, k.strokesZoom, centredScroll(start, k.strokesZoom));
        for (int i = 0; i < 22; ++i) {
            const double y = 0.05 + 0.04 * i;
            stroke(c, 9 + i, {{0.02, y}, {0.5, y + 0.3}, {1.1, y}});
            QApplication::processEvents();
        }
        if (k.jumpZoom != k.strokesZoom) {
            c.store->setZoomScale(k.jumpZoom);
            c.scrollTo(centredScroll(start, k.jumpZoom));
        }
        // The strokes' images are completed in the background, which gives way to every other
        // thread and may still hold the step's when the jump comes (the step is shown then, and its
        // image kept once complete): the jump is to a step nothing holds once it has ended.
        c.store->pixels().waitForBackground();
        const PaintHistoryState history = c.store->history(c.project().id);
        ASSERT_GE(history.selectedIndex, 20);
        const size_t selected = size_t(c.project().layers.size() / 2);
        const qint64 decodes = c.store->pixels().fullDecodeCount();
        c.store->restoreHistory(c.project().id, history.entries[size_t(history.selectedIndex - 20)].id);
        EXPECT_TRUE(CanvasShownRender::showsFreshRender(*c.store, *c.view));
        const PngData& jumpedTo = *c.project().layers[selected].bitmapPNGData;
        EXPECT_EQ(c.store->pixels().fullDecodeCount(), decodes + k.decodes);
        EXPECT_EQ(c.store->pixels().holdsDecoded(jumpedTo), k.heldWhole);
    }
}

// Strokes of random tools, sizes, colours and hardness through random points, many beyond the
// canvas, at random zooms below full size and scroll positions that put the canvas's edges on
// screen or cut them at the viewport's edges: after each, with nothing but the stroke's own
// repaints (their updates merged as Qt merges them), the canvas shows a fresh render. The same
// runs with the selected layer hidden, where no stroke paints and the canvas shows what the
// repaints for the eraser's ring left. Fixed seeds: a failure names its seed.
struct RandomStrokeRuns {
    const char* name;
    unsigned firstSeed;
    bool selectedHidden;
};

class CanvasRandomEdgeStrokesTest : public testing::TestWithParam<RandomStrokeRuns> {};

INSTANTIATE_TEST_SUITE_P(Seeds, CanvasRandomEdgeStrokesTest,
                         testing::Values(RandomStrokeRuns{"From1", 1, false}, RandomStrokeRuns{"From21", 21, false},
                                         RandomStrokeRuns{"From41", 41, false},
                                         RandomStrokeRuns{"From1SelectedHidden", 1, true},
                                         RandomStrokeRuns{"From21SelectedHidden", 21, true},
                                         RandomStrokeRuns{"From41SelectedHidden", 41, true}),
                         [](const testing::TestParamInfo<RandomStrokeRuns>& info) { return info.param.name; });

TEST_P(CanvasRandomEdgeStrokesTest, EachStrokeShowsAFreshRender)
{
    const RandomStrokeRuns& runs = GetParam();
    for (unsigned seed = runs.firstSeed; seed < runs.firstSeed + 20; ++seed) {
        std::mt19937 random{seed};
        const auto uniform = [&](double low, double high) {
            return std::uniform_real_distribution<double>(low, high)(random);
        };
        const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
        const int width = 301 + pick(1300), height = 201 + pick(1000);
        const int layers = 1 + pick(5);
        PaintProject start = layeredProject(width, height, layers, layers > 2 && pick(2) == 0);
        start.selectedLayerID = start.layers[size_t(pick(layers))].id;
        start.layer(start.selectedLayerID)->isVisible = !runs.selectedHidden;
        const double zoom = uniform(0.11, 0.95);
        const QPointF scroll(uniform(-60, width * zoom - 740), uniform(-60, height * zoom - 540));
        SCOPED_TRACE("seed " + std::to_string(seed) + ": " + std::to_string(width) + " x " + std::to_string(height)
                     + ", " + std::to_string(layers) + " layers, zoom " + std::to_string(zoom));
        CanvasShownRender::ShownCanvas c(start, zoom, scroll);
        for (int i = 0; i < 3; ++i) {
            const PaintTool tools[] = {PaintTool::paintbrush, PaintTool::pencil, PaintTool::eraser};
            const PaintTool tool = tools[pick(3)];
            std::vector<QPointF> shares(size_t(2 + pick(4)));
            for (QPointF& share : shares) {
                const double x = uniform(-0.2, 1.2); // drawn before y: arguments come in no set order
                share = QPointF(x, uniform(-0.2, 1.2));
            }
            const double red = uniform(0, 1), green = uniform(0, 1), blue = uniform(0, 1);
            c.store->setPrimaryColor(ColorValue{red, green, blue, pick(2) ? 1.0 : uniform(0.1, 1)});
            c.store->setPencilHardness(pick(2) ? 100 : uniform(0, 100));
            const double size = 1 + uniform(0, 40);
            SCOPED_TRACE("stroke " + std::to_string(i + 1) + ", " + title(tool).toStdString());
            const PaintProject before = c.project();
            stroke(c, size, shares, tool);
            if (runs.selectedHidden) {
                EXPECT_EQ(c.project(), before) << "a hidden layer takes no stroke";
            }
            EXPECT_TRUE(CanvasShownRender::showsFreshRender(*c.store, *c.view));
        }
    }
}

// A stroke on a hidden layer begins no live edit: nothing is drawn while it lasts, and its
// release records nothing.
TEST(CanvasReducedLevelsTest, AStrokeOnAHiddenLayerPaintsNothing)
{
    PaintProject start = layeredProject(600, 400, 3);
    start.layer(start.selectedLayerID)->isVisible = false;
    for (const PaintTool tool : {PaintTool::eraser, PaintTool::paintbrush, PaintTool::pencil}) {
        SCOPED_TRACE(title(tool).toStdString());
        CanvasShownRender::ShownCanvas c(start, 0.37, QPointF(-100, -60));
        c.store->setSelectedTool(tool);
        c.store->setBrushSize(30);
        const size_t steps = c.store->history(start.id).entries.size();
        QWidget* w = c.target();
        CanvasShownRender::sendMouse(w, QEvent::MouseButtonPress, c.at(-20, 30), Qt::LeftButton, Qt::LeftButton);
        CanvasShownRender::sendMouse(w, QEvent::MouseMove, c.at(300, 200), Qt::NoButton, Qt::LeftButton);
        EXPECT_FALSE(c.view->isDrawing());
        CanvasShownRender::sendMouse(w, QEvent::MouseButtonRelease, c.at(620, 30), Qt::LeftButton, Qt::NoButton);
        CanvasShownRender::pointerLeaves(c);
        EXPECT_EQ(c.project(), start);
        EXPECT_EQ(c.store->history(start.id).entries.size(), steps);
        EXPECT_TRUE(CanvasShownRender::showsFreshRender(*c.store, *c.view));
    }
}
