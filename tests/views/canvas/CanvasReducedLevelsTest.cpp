#include "CanvasShownRender.h"

#include "models/png/PngCodec.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Pixels that differ from each neighbour, so a level read one pixel off, or not brought up to
// date for a row, shows on screen.
QImage layerPattern(int width, int height, int seed, bool transparentHoles)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int alpha = transparentHoles && (x / 7 + y / 5 + seed) % 3 == 0 ? 0 : 255 - (x + y * seed) % 90;
            row[x] = qPremultiply(qRgba((x * (7 + seed)) % 256, (y * (5 + seed)) % 256, (x + y * 3 + seed * 40) % 256,
                                        alpha));
        }
    }
    return image;
}

PaintProject layeredProject(int width, int height, int layers)
{
    PaintProject p;
    p.id = QUuid::createUuid();
    p.title = "Layers";
    p.canvasWidth = width;
    p.canvasHeight = height;
    for (int i = 0; i < layers; ++i) {
        PaintLayer layer;
        layer.id = QUuid::createUuid();
        layer.name = QStringLiteral("Layer %1").arg(i + 1);
        layer.opacity = i == 0 ? 1.0 : 0.35 + 0.05 * (i % 8);
        layer.bitmapPNGData = PngCodec::encode(layerPattern(width, height, i, i > 0));
        p.layers.push_back(layer);
    }
    p.selectedLayerID = p.layers[size_t(layers / 2)].id;
    return p;
}

// A brush stroke through points given as shares of the canvas's sides.
void stroke(CanvasShownRender::ShownCanvas& c, double size, const std::vector<QPointF>& shares)
{
    c.store->setSelectedTool(PaintTool::paintbrush);
    c.store->setBrushSize(size);
    std::vector<QPointF> points;
    for (const QPointF& s : shares)
        points.emplace_back(s.x() * c.project().canvasWidth, s.y() * c.project().canvasHeight);
    CanvasShownRender::dragThrough(c, points);
}

QPointF centredScroll(const PaintProject& project, double zoom)
{
    return QPointF(project.canvasWidth * zoom - 800, project.canvasHeight * zoom - 600) / 2;
}

}

// Below full size the canvas reads levels of its layers made once and brought up to date for the
// rows each edit changed; whatever the edit, at every zoom (fractional ones, below and above full
// size) and scroll position, it shows what a fresh view with a cache of its own draws of the
// project's bytes: on a large project with several levels and on one of many layers.
TEST(CanvasReducedLevelsTest, AfterEditsEveryZoomShowsAFreshRender)
{
    struct Project {
        const char* name;
        int width, height, layers;
    };
    const Project projects[] = {{"1500 x 1000, 3 layers", 1500, 1000, 3}, {"600 x 400, 13 layers", 600, 400, 13}};
    struct Edit {
        const char* name;
        std::function<void(CanvasShownRender::ShownCanvas&)> apply;
    };
    const auto setOpacity = [](CanvasShownRender::ShownCanvas& c, int layer, double opacity) {
        PaintProject p = c.project();
        p.layers[size_t(layer)].opacity = opacity;
        c.store->setOpenProject(0, p);
        c.store->recordHistory(p.id, "Opacity", "doc");
    };
    // In order, each on what the ones before left.
    const std::vector<Edit> edits = {
        {"a stroke reaching every edge",
         [&](auto& c) { stroke(c, 25, {{0.5, 0.5}, {1.2, 0.02}, {0.7, -0.2}, {-0.2, 0.5}, {0.4, 1.2}, {0.99, 0.98}}); }},
        {"undo", [](auto& c) { c.store->undo(c.project().id); }},
        {"redo", [](auto& c) { c.store->redo(c.project().id); }},
        {"a second stroke", [&](auto& c) { stroke(c, 7, {{0.1, 0.9}, {0.9, 0.1}}); }},
        {"opacity of the bottom layer", [&](auto& c) { setOpacity(c, 0, 0.55); }},
        {"a layer added", [](auto& c) { c.store->addLayer(); }},
        {"a stroke on the new layer", [&](auto& c) { stroke(c, 40, {{0.0, 0.3}, {1.0, 0.6}}); }},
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
    const View views[] = {
        {0.11, std::nullopt}, {0.26, QPointF(13.5, 7.25)}, {0.37, std::nullopt}, {0.5, QPointF(-21, -17)},
        {0.73, QPointF(100, 40)}, {1.0, QPointF(350, 120)}, {1.6, QPointF(-30, 500)},
    };
    for (const Project& project : projects) {
        const PaintProject start = layeredProject(project.width, project.height, project.layers);
        for (const View& v : views) {
            SCOPED_TRACE(std::string(project.name) + ", zoom " + std::to_string(v.zoom));
            const QPointF scroll = v.scroll.value_or(centredScroll(start, v.zoom));
            CanvasShownRender::ShownCanvas c(start, v.zoom, scroll);
            ASSERT_TRUE(CanvasShownRender::showsFreshRender(*c.store, *c.view));
            for (const Edit& edit : edits) {
                SCOPED_TRACE(edit.name);
                const PaintProject before = c.project();
                edit.apply(c);
                QApplication::processEvents();
                ASSERT_NE(c.project(), before) << "the edit changed the project";
                EXPECT_TRUE(CanvasShownRender::showsFreshRender(*c.store, *c.view));
            }
        }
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
