#include "views/canvas/tools/CanvasToolTestSupport.h"

#include <gtest/gtest.h>

using namespace CanvasToolTest;

// A Pan drag scrolls by the pointer's whole travel from the press, step after step, and leaves
// the document alone; the next drag starts from wherever the first one left the view.
TEST(CanvasNavigationToolTest, PanDragScrollsByTheTravelSinceThePress)
{
    CanvasFixture f(400, 300);
    f.show();
    f.store->setSelectedTool(PaintTool::pan);
    QWidget* w = f.target();
    const QPointF start = f.view->scrollOrigin();
    const QPointF press = f.at(100, 100);

    sendMouse(w, QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton, {});
    sendMouse(w, QEvent::MouseMove, press + QPointF(-30, -20), Qt::NoButton, Qt::LeftButton, {});
    EXPECT_EQ(f.view->scrollOrigin(), start + QPointF(30, 20));
    sendMouse(w, QEvent::MouseMove, press + QPointF(-60, -40), Qt::NoButton, Qt::LeftButton, {});
    EXPECT_EQ(f.view->scrollOrigin(), start + QPointF(60, 40));
    sendMouse(w, QEvent::MouseButtonRelease, press + QPointF(-60, -40), Qt::LeftButton, Qt::NoButton, {});
    EXPECT_EQ(f.view->scrollOrigin(), start + QPointF(60, 40));

    // A second drag from the new place: the origin it starts from is where the first ended.
    const QPointF second = f.at(150, 150);
    sendMouse(w, QEvent::MouseButtonPress, second, Qt::LeftButton, Qt::LeftButton, {});
    sendMouse(w, QEvent::MouseMove, second + QPointF(10, 5), Qt::NoButton, Qt::LeftButton, {});
    sendMouse(w, QEvent::MouseButtonRelease, second + QPointF(10, 5), Qt::LeftButton, Qt::NoButton, {});
    EXPECT_EQ(f.view->scrollOrigin(), start + QPointF(50, 35));

    EXPECT_EQ(historyTitles(*f.store, f.projectID), QStringList({"New"}));
    EXPECT_TRUE(f.layerImage().isNull());
}
