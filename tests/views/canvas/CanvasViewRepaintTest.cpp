#include "CanvasShownRender.h"
#include "CanvasTestSupport.h"
#include "tools/CanvasSelectionTestSupport.h"

#include "support/LargeImageAllocation.h"

#include <QPaintEvent>
#include <QRegion>
#include <QScrollBar>

#include <functional>
#include <map>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Collects what the viewport repaints.
struct PaintedRegion : QObject {
    QRegion region;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            region += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

// The canvas shows the brush size only in the eraser's ring: a size change (each step of the
// options bar's slider) repaints that ring, old size and new, and otherwise nothing, rather
// than the whole photo and every panel over it.
TEST(CanvasViewRepaintTest, ABrushSizeChangeRepaintsOnlyTheEraserRing)
{
    CanvasFixture f(400, 300);
    f.show();
    PaintedRegion painted;
    f.target()->installEventFilter(&painted);
    const QRect viewport = f.target()->rect();

    f.store->setSelectedTool(PaintTool::paintbrush);
    QTest::mouseMove(f.target(), f.at(100, 100));
    QApplication::processEvents();
    painted.region = QRegion();
    f.store->setBrushSize(30);
    QApplication::processEvents();
    EXPECT_TRUE(painted.region.isEmpty()) << "nothing on the canvas shows the paintbrush's size";

    f.store->setSelectedTool(PaintTool::eraser);
    QTest::mouseMove(f.target(), f.at(101, 100));
    QApplication::processEvents();
    for (const double size : {80.0, 20.0}) {
        SCOPED_TRACE(size);
        painted.region = QRegion();
        f.store->setBrushSize(size);
        QApplication::processEvents();
        const QRect repainted = painted.region.boundingRect();
        // The larger of the two rings, the old one or the new.
        EXPECT_TRUE(repainted.contains(QRect(f.at(101 - 40, 100 - 40), f.at(101 + 40, 100 + 40))));
        EXPECT_LT(repainted.width() * repainted.height(), viewport.width() * viewport.height() / 8);
    }
}

}

namespace {

// A photo-like bottom layer under the painted one, which is half transparent: what shows
// through depends on every layer.
void addPaintedBackground(CanvasFixture& f)
{
    QImage background(int(f.project().canvasWidth), int(f.project().canvasHeight),
                      QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < background.height(); ++y)
        for (int x = 0; x < background.width(); ++x)
            background.setPixel(x, y, qRgb((x * 7) % 256, (y * 5) % 256, (x + y) % 256));
    PaintProject p = f.project();
    PaintLayer bottom;
    bottom.id = QUuid::createUuid();
    bottom.name = "Photo";
    bottom.bitmapPNGData = PngCodec::encode(background);
    p.layers.insert(p.layers.begin(), bottom);
    p.layer(f.layerID)->opacity = 0.6;
    f.store->setOpenProject(0, p);
    f.store->recordHistory(f.projectID, "Photo", "doc");
}

void strokeAcross(CanvasFixture& f, int row)
{
    f.store->setSelectedTool(PaintTool::paintbrush);
    f.store->setBrushSize(9);
    QTest::mousePress(f.target(), Qt::LeftButton, {}, f.at(30, row));
    for (int x = 40; x <= 300; x += 10)
        QTest::mouseMove(f.target(), f.at(x, row + (x % 40) - 20));
    QApplication::processEvents();
    QTest::mouseRelease(f.target(), Qt::LeftButton, {}, f.at(300, row));
}

// After a stroke's commit and whatever follows it, the viewport shows what a full render of
// the project draws: a repaint spared because the live stroke drew the same pixels must never
// leave stale ones when something else changed too.
TEST(CanvasViewRepaintTest, AfterAStrokeTheViewportShowsAFullRender)
{
    struct Case {
        const char* name;
        std::function<void(CanvasFixture&)> before; // ahead of the stroke
        std::function<void(CanvasFixture&)> after;  // once the stroke is committed
    };
    const auto nothing = [](CanvasFixture&) {};
    const auto setLayer = [](CanvasFixture& f, const std::function<void(PaintLayer&)>& change) {
        PaintProject p = f.project();
        change(*p.layer(f.layerID));
        f.store->setOpenProject(0, p);
    };
    const std::vector<Case> cases = {
        {"the stroke alone", nothing, nothing},
        {"undo", nothing, [](CanvasFixture& f) { f.store->undo(f.projectID); }},
        {"undo and redo", nothing,
         [](CanvasFixture& f) {
             f.store->undo(f.projectID);
             QApplication::processEvents();
             f.store->redo(f.projectID);
         }},
        {"opacity change", nothing,
         [&](CanvasFixture& f) { setLayer(f, [](PaintLayer& l) { l.opacity = 0.25; }); }},
        {"a second stroke", nothing, [](CanvasFixture& f) { strokeAcross(f, 200); }},
        {"stroke on a hidden layer", [&](CanvasFixture& f) { setLayer(f, [](PaintLayer& l) { l.isVisible = false; }); },
         nothing},
        {"stroke under a selection",
         [](CanvasFixture& f) {
             PaintProject p = f.project();
             p.pixelSelection = PixelSelection{50, 60, 120, 90, std::nullopt};
             f.store->setOpenProject(0, p);
         },
         nothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CanvasFixture f(400, 300);
        addPaintedBackground(f);
        f.show();
        c.before(f);
        QApplication::processEvents();
        strokeAcross(f, 120);
        QApplication::processEvents();
        c.after(f);
        EXPECT_TRUE(CanvasShownRender::showsFreshRender(*f.store, *f.view));
    }
}

// The live stroke has drawn every pixel its commit puts into the layer, at every zoom: the
// mouse-up repaints nothing of a large photo, and what stays on screen is right.
TEST(CanvasViewRepaintTest, AStrokesCommitRepaintsNothing)
{
    for (const double zoom : {0.37, 1.0, 3.25}) {
        SCOPED_TRACE(zoom);
        CanvasFixture f(400, 300, QSize(800, 600), zoom);
        addPaintedBackground(f);
        f.show();
        PaintedRegion painted;
        f.target()->installEventFilter(&painted);
        f.store->setSelectedTool(PaintTool::paintbrush);
        QTest::mousePress(f.target(), Qt::LeftButton, {}, f.at(30, 100));
        for (int x = 40; x <= 300; x += 10)
            QTest::mouseMove(f.target(), f.at(x, 100));
        QApplication::processEvents();
        painted.region = QRegion();
        QTest::mouseRelease(f.target(), Qt::LeftButton, {}, f.at(300, 100));
        QApplication::processEvents();
        ASSERT_NE(f.layerImage().pixel(150, 100), 0u) << "the stroke was written";
        EXPECT_TRUE(painted.region.isEmpty()) << painted.region.boundingRect().width() << " x "
                                              << painted.region.boundingRect().height();
        EXPECT_TRUE(CanvasShownRender::showsFreshRender(*f.store, *f.view));
    }
}

}

namespace {

// A photo-like bottom layer under an empty one at 0.6 opacity, which the strokes paint: what
// shows through depends on both.
PaintProject photoProject(int width, int height)
{
    QImage photo(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            photo.setPixel(x, y, qRgb((x * 7) % 256, (y * 5) % 256, (x * 3 + y) % 256));
    PaintProject p;
    p.id = QUuid::createUuid();
    p.title = "Photo";
    p.canvasWidth = width;
    p.canvasHeight = height;
    PaintLayer bottom;
    bottom.id = QUuid::createUuid();
    bottom.name = "Photo";
    bottom.bitmapPNGData = PngCodec::encode(photo);
    PaintLayer paint;
    paint.id = QUuid::createUuid();
    paint.name = "Paint";
    paint.opacity = 0.6;
    p.layers = {bottom, paint};
    p.selectedLayerID = paint.id;
    return p;
}

}

// After a stroke, at every zoom and scroll position, the viewport shows what a fresh render of
// the project draws: the repaints of the drag cover every screen pixel whose canvas pixel
// changed, a screen pixel on a fractional canvas edge belongs to the canvas or not the same way
// in every repaint, and an image pixel is drawn on the same screen pixels by a partial repaint
// as by a full one. The strokes cross every edge; the last steps reach the right and bottom
// edges from inside, so no later repaint spans the whole canvas.
TEST(CanvasViewRepaintTest, AfterAStrokeEveryZoomAndScrollShowsAFreshRender)
{
    struct Placement {
        const char* name;
        QSize canvas;
        QSize viewport;
        // Where the viewport's corner lies: a share of the canvas's size on screen plus points
        // from the canvas's corner; or the canvas centred in the view when absent.
        std::optional<QPointF> share;
        QPointF points;
    };
    const Placement placements[] = {
        // Small canvases centred in wide views: their corners fall between screen pixels.
        {"centred", QSize(101, 77), QSize(1501, 1001), std::nullopt, {}},
        {"centred, larger canvas", QSize(203, 151), QSize(1600, 1000), std::nullopt, {}},
        {"top-left corner in view", QSize(403, 301), QSize(800, 600), QPointF(0, 0), QPointF(-23, -17)},
        {"bottom-right corner in view", QSize(403, 301), QSize(800, 600), QPointF(1, 1), QPointF(-611, -449)},
    };
    struct Stroke {
        PaintTool tool;
        double size;
        std::vector<QPointF> share; // points as shares of the canvas's size
    };
    const Stroke strokes[] = {
        {PaintTool::paintbrush, 9, {{0.5, 0.5}, {1.2, 0.3}, {0.6, -0.2}, {-0.2, 0.4}, {0.3, 1.2}, {0.8, 0.9}, {1.3, 1.3}}},
        {PaintTool::lineCurve, 3, {{0.3, 0.6}, {0.9, 0.2}, {1.3, -0.4}, {1.1, 1.2}}},
    };
    for (const Placement& placement : placements) {
        for (const double zoom : {0.37, 0.5, 1.0, 2.0, 3.25}) {
            for (const Stroke& stroke : strokes) {
                SCOPED_TRACE(std::string(placement.name) + ", zoom " + std::to_string(zoom) + ", "
                             + title(stroke.tool).toStdString());
                const PaintProject project = photoProject(placement.canvas.width(), placement.canvas.height());
                const QSizeF onScreen = QSizeF(placement.canvas) * zoom;
                const QPointF scroll = placement.share
                    ? QPointF(placement.share->x() * onScreen.width(), placement.share->y() * onScreen.height())
                        + placement.points
                    : QPointF(onScreen.width() - placement.viewport.width(),
                              onScreen.height() - placement.viewport.height()) / 2;
                CanvasShownRender::ShownCanvas c(project, zoom, scroll, placement.viewport);
                c.store->setShowsPixelGrid(true);
                c.store->setSelectedTool(stroke.tool);
                c.store->setBrushSize(stroke.size);
                std::vector<QPointF> points;
                for (const QPointF& s : stroke.share)
                    points.emplace_back(s.x() * project.canvasWidth, s.y() * project.canvasHeight);
                CanvasShownRender::dragThrough(c, points);
                ASSERT_EQ(c.store->history(project.id).entries.size(), 2u) << "the stroke was recorded";
                EXPECT_TRUE(CanvasShownRender::showsFreshRender(*c.store, *c.view));
            }
        }
    }
}

// A stroke over many of a large layer's rows is stored before its bytes are made: in memory that
// is ready the edit is made whole and compressed in the background; in fresh memory it keeps to
// the rows it took, and the background copies the others after compressing them. For every tool
// that paints rows, in a translucent colour, across the canvas's edges, what the canvas shows is a
// fresh render of what is stored.
TEST(CanvasViewRepaintTest, AStrokeOverManyRowsStoredBeforeItsBytesShowsAFreshRender)
{
    constexpr int width = 1024, height = 2048; // a row of 4 KiB: 1,024 rows are compressed later
    for (const bool readyMemory : {true, false}) {
        for (const PaintTool tool : {PaintTool::paintbrush, PaintTool::pencil, PaintTool::eraser, PaintTool::lineCurve}) {
            SCOPED_TRACE(title(tool).toStdString() + (readyMemory ? " in memory that is ready" : " in fresh memory"));
            PaintProject project = photoProject(width, height);
            project.selectedLayerID = project.layers.front().id; // the photo
            CanvasShownRender::ShownCanvas c(project, 0.5, QPointF(-20, -20));
            c.store->setSelectedTool(tool);
            c.store->setBrushSize(40);
            c.store->setPrimaryColor(ColorValue{0.2, 0.5, 0.9, 0.5});
            if (readyMemory) {
                LargeImageAllocation::makeReady({QSize(width, height)});
                LargeImageAllocation::waitForReadyMemory();
            } else {
                LargeImageAllocation::returnKeptMemory();
            }
            // Held, so that the bytes are still to be made when looked at below, however fast the
            // background is; the decode below makes them on this thread.
            c.store->pixels().holdBackground(true);
            // Rows from 30 % to 90 % of the height, out over the left edge and the right one.
            CanvasShownRender::dragThrough(c, {{0.05 * width, 0.3 * height}, {-0.05 * width, 0.45 * height},
                                               {0.5 * width, 0.6 * height}, {1.1 * width, 0.9 * height}});
            ASSERT_EQ(c.store->history(project.id).entries.size(), 2u) << "the stroke was recorded";
            const std::optional<PngData> stored = c.project().layers.front().bitmapPNGData;
            ASSERT_TRUE(stored);
            EXPECT_FALSE(stored->isMade()) << "compressed at the release";
            EXPECT_TRUE(CanvasShownRender::showsFreshRender(*c.store, *c.view));
            const QImage layer = *PngCodec::decode(*stored);
            EXPECT_NE(layer.pixel(width / 2, int(0.6 * height)),
                      qRgb((width / 2 * 7) % 256, (int(0.6 * height) * 5) % 256, (width / 2 * 3 + int(0.6 * height)) % 256))
                << "the stroke is in the bytes";
            c.store->pixels().holdBackground(false);
            c.store->pixels().waitForBackground();
            EXPECT_TRUE(CanvasShownRender::showsFreshRender(*c.store, *c.view)) << "once the background is done";
        }
    }
}

// A working image can hold what no PNG holds: a colour above its alpha, which the layer's bytes
// store as the nearest valid colour. The commit then draws the layer's pixels, not the ones the
// stroke showed. No tool paints such pixels today; the test puts one where a tool with a kernel
// of its own could, through the canvas's side that the tools see.
TEST(CanvasViewRepaintTest, ACommitWhoseBytesHoldOtherPixelsRepaintsThem)
{
    CanvasShownRender::ShownCanvas c(photoProject(120, 90), 1, QPointF(-20, -20));
    c.store->setSelectedTool(PaintTool::paintbrush);
    c.store->setBrushSize(9);
    QWidget* w = c.target();
    CanvasShownRender::sendMouse(w, QEvent::MouseButtonPress, c.at(20, 40), Qt::LeftButton, Qt::LeftButton);
    CanvasShownRender::sendMouse(w, QEvent::MouseMove, c.at(90, 40), Qt::NoButton, Qt::LeftButton);
    QApplication::processEvents();

    auto& tools = (CanvasToolContext&)*c.view; // NOLINT: the tools' side of the canvas is private
    ASSERT_TRUE(tools.liveLayer().isActive());
    QImage* live = tools.liveLayer().paintOn(QRectF(50, 40, 10, 1));
    ASSERT_TRUE(live);
    for (int x = 50; x < 60; ++x)
        live->setPixel(x, 40, qRgba(255, 200, 10, 64));
    tools.repaintCanvasRect(QRectF(50, 40, 10, 1));
    QApplication::processEvents();
    CanvasShownRender::sendMouse(w, QEvent::MouseButtonRelease, c.at(90, 40), Qt::LeftButton, Qt::NoButton);

    ASSERT_EQ(c.store->history(c.project().id).entries.size(), 2u) << "the stroke was recorded";
    const QImage layer = *PngCodec::decode(*c.project().layers.back().bitmapPNGData);
    ASSERT_NE(layer.pixel(55, 40), qRgba(255, 200, 10, 64)) << "the bytes hold a valid colour instead";
    EXPECT_TRUE(CanvasShownRender::showsFreshRender(*c.store, *c.view));
}

namespace {

// Counts the paint events each watched widget gets.
struct PaintCount : QObject {
    std::map<QObject*, int> counts;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++counts[watched];
        return false;
    }
};

}

// A drag of selected pixels or of an outline sets the scroll bars' ranges at every step, as the
// workspace reaches as far as the selection. A scroll bar repaints only when its range changed:
// at a step that leaves the workspace as it was, neither does, and a step past the canvas's
// right edge repaints the horizontal one alone.
TEST(CanvasViewRepaintTest, AStepOfADragRepaintsOnlyAScrollBarWhoseRangeChanged)
{
    for (const PaintTool tool : {PaintTool::moveSelectedPixels, PaintTool::moveSelection}) {
        SCOPED_TRACE(int(tool));
        SelectionCanvas f(400, 300, QSize(500, 400), 2);
        f.view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        f.view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        f.paintLayer({{QRect(0, 0, 400, 300), Qt::darkCyan}});
        f.setSelection(PixelSelection{100, 100, 100, 80, std::nullopt});
        f.store->setSelectedTool(tool);
        f.show();
        QScrollBar* h = f.view->horizontalScrollBar();
        QScrollBar* v = f.view->verticalScrollBar();
        ASSERT_TRUE(h->isVisible() && v->isVisible());
        PaintCount paints;
        h->installEventFilter(&paints);
        v->installEventFilter(&paints);

        QApplication::processEvents();
        paints.counts.clear();

        f.press(f.point(150, 140));
        QApplication::processEvents();
        for (int step = 1; step <= 3; ++step) {
            f.move(f.point(150 + step * 10, 140));
            QApplication::processEvents();
        }
        EXPECT_EQ(paints.counts[h], 0) << "moves within the canvas leave the workspace as it was";
        EXPECT_EQ(paints.counts[v], 0);

        const int range = h->maximum();
        f.move(f.point(150 + 300, 140));
        QApplication::processEvents();
        EXPECT_GT(h->maximum(), range) << "the workspace reaches the selection past the canvas's edge";
        EXPECT_GE(paints.counts[h], 1);
        EXPECT_EQ(paints.counts[v], 0);
        f.release(f.point(150 + 300, 140));
    }
}

// The scroll bars still come and go as the workspace outgrows the view or fits in it again.
TEST(CanvasViewRepaintTest, ScrollBarsComeAndGoAsTheWorkspaceOutgrowsTheView)
{
    CanvasFixture f(40, 30, QSize(1400, 1200));
    f.view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    f.view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    f.show();
    const auto shown = [&] {
        QApplication::processEvents();
        return std::pair(f.view->horizontalScrollBar()->isVisible(), f.view->verticalScrollBar()->isVisible());
    };
    EXPECT_EQ(shown(), std::pair(false, false)) << "the workspace fits in the view";
    f.store->setZoomScale(20);
    EXPECT_EQ(shown(), std::pair(true, true));
    f.store->setZoomScale(1);
    EXPECT_EQ(shown(), std::pair(false, false));
}
