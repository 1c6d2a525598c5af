#include "CanvasTestSupport.h"

#include <QPaintEvent>
#include <QRegion>
#include <QScreen>

#include <functional>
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

// What the window's backing store holds for the viewport: the pixels painted so far, old ones
// kept where nothing was repainted (a fresh render cannot tell a skipped repaint from a
// correct one).
QImage shownViewport(const CanvasFixture& f)
{
    QApplication::processEvents();
    QWidget* window = f.view->window();
    const QPoint corner = f.target()->mapTo(window, QPoint(0, 0));
    const QSize size = f.target()->size();
    const QPixmap grabbed = window->screen()->grabWindow(window->winId(), corner.x(), corner.y(), size.width(),
                                                         size.height());
    return grabbed.toImage().convertToFormat(QImage::Format_RGB32);
}

QImage freshViewport(const CanvasFixture& f)
{
    return f.view->renderViewport(true).convertToFormat(QImage::Format_RGB32);
}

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
        const QImage shown = shownViewport(f);
        ASSERT_FALSE(shown.isNull());
        EXPECT_TRUE(shown == freshViewport(f));
    }
}

// The live stroke has drawn every pixel its commit puts into the layer: the mouse-up repaints
// nothing of a large photo.
TEST(CanvasViewRepaintTest, AStrokesCommitRepaintsNothing)
{
    CanvasFixture f(400, 300);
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
}

}
