#include "CanvasTestSupport.h"

#include <QPaintEvent>
#include <QRegion>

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
