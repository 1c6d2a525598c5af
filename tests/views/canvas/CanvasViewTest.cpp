/*
 * Feeds the canvas view mouse, wheel and pinch events and checks the outcome in the layer's image,
 * the history, the store's zoom and pointer position, or a picture of the viewport. Most tests
 * build a CanvasFixture, show it, set the tool and brush on the store, and send events to the
 * target widget at positions that the fixture works out from canvas coordinates. A project's
 * history begins with the entry "New", so a recorded stroke shows up as one more title. Edits to a
 * project are made on a copy and take effect once setOpenProject puts it back.
 */
#include "CanvasTestSupport.h"
#include "views/canvas/tools/StrokeTool.h"

#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QScrollBar>
#include <QSignalSpy>
#include <QWheelEvent>

#include <functional>

#include <gtest/gtest.h>

namespace {

// Takes image coordinates, not viewport ones, and cuts fractions off: 35.9 reads column 35.
QColor pixel(const QImage& image, double x, double y) { return image.pixelColor(int(x), int(y)); }

// Sends the event straight to the widget, so it has been handled on return. The caller gives both
// the button that changed and the buttons held: a move has no button but the held one in the mask,
// and a release names its button with the mask already without it.
void sendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers)
{
    QMouseEvent event(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), button, buttons, modifiers);
    QApplication::sendEvent(w, &event);
}

// Lists the titles in stored order, including steps that were undone, since undo moves the
// selected index and leaves the entries in place.
QStringList historyTitles(const ProjectStore& store, const QUuid& id)
{
    QStringList titles;
    for (const PaintHistoryEntry& e : store.history(id).entries)
        titles << e.title;
    return titles;
}

}

TEST(CanvasViewTest, BrushClickPaintsADotAndRecordsOneStep)
{
    CanvasFixture f(60, 40);
    f.show();
    f.store->setSelectedTool(PaintTool::paintbrush);
    f.store->setBrushSize(5);
    // A press and a release at one point with no move between them, so the dot cannot depend on a
    // drag.
    QTest::mouseClick(f.target(), Qt::LeftButton, {}, f.at(20, 20));
    const QImage image = f.layerImage();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(pixel(image, 20, 20), QColor(Qt::black));
    // Ten pixels away on both axes, well beyond a brush 5 wide, the layer must still be fully
    // transparent.
    EXPECT_EQ(pixel(image, 30, 30).alpha(), 0);
    EXPECT_EQ(historyTitles(*f.store, f.projectID), QStringList({"New", "Paintbrush"}));
    EXPECT_EQ(f.store->history(f.projectID).entries.back().symbolName, "paintbrush");
    EXPECT_FALSE(f.view->isDrawing());
}

TEST(CanvasViewTest, HiddenOrLockedLayerGetsNothing)
{
    for (const bool hidden : {true, false}) {
        CanvasFixture f(60, 40);
        PaintProject p = f.project();
        // One flag drives both properties the opposite way: the first round is hidden but
        // unlocked, the second visible but locked, so each has to stop the stroke by itself.
        p.layers.front().isVisible = !hidden;
        p.layers.front().isLocked = !hidden;
        f.store->setOpenProject(0, p);
        f.show();
        QTest::mousePress(f.target(), Qt::LeftButton, {}, f.at(10, 10));
        QTest::mouseMove(f.target(), f.at(30, 20));
        QTest::mouseRelease(f.target(), Qt::LeftButton, {}, f.at(30, 20));
        // The layer must have no bytes at all; a stroke that stored a fully transparent image
        // would fail here too.
        EXPECT_FALSE(f.project().layers.front().bitmapPNGData);
        EXPECT_EQ(historyTitles(*f.store, f.projectID), QStringList({"New"}));
    }
}

TEST(CanvasViewTest, RightButtonPaintsInTheSecondaryColourButNotFromThePadding)
{
    CanvasFixture f(60, 40);
    f.show();
    f.store->setSecondaryColor(ColorValue{1, 0, 0, 1});
    f.store->setBrushSize(3);
    QWidget* w = f.target();

    // A press in the padding is passed on: nothing is painted, even when the drag enters.
    sendMouse(w, QEvent::MouseButtonPress, f.at(-40, 10), Qt::RightButton, Qt::RightButton, {});
    sendMouse(w, QEvent::MouseMove, f.at(10, 10), Qt::NoButton, Qt::RightButton, {});
    sendMouse(w, QEvent::MouseButtonRelease, f.at(10, 10), Qt::RightButton, Qt::NoButton, {});
    EXPECT_FALSE(f.project().layers.front().bitmapPNGData);
    EXPECT_EQ(historyTitles(*f.store, f.projectID).size(), 1);

    // Released outside the canvas: the stroke ends at the nearest edge point and is recorded.
    sendMouse(w, QEvent::MouseButtonPress, f.at(10, 20), Qt::RightButton, Qt::RightButton, {});
    sendMouse(w, QEvent::MouseMove, f.at(30, 20), Qt::NoButton, Qt::RightButton, {});
    // The last move stopped at x = 30 and the canvas is 60 wide, so the red at x = 58 checked
    // below can come only from the line drawn for this release.
    sendMouse(w, QEvent::MouseButtonRelease, f.at(90, 20), Qt::RightButton, Qt::NoButton, {});
    const QImage image = f.layerImage();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(pixel(image, 20, 20), QColor(Qt::red));
    EXPECT_EQ(pixel(image, 58, 20), QColor(Qt::red)); // the line reached the right edge
    EXPECT_EQ(historyTitles(*f.store, f.projectID), QStringList({"New", "Paintbrush"}));
    EXPECT_FALSE(f.view->isDrawing());
}

TEST(CanvasViewTest, ShiftSnapsEndpoints)
{
    struct Case {
        PaintTool tool;
        QPointF start, current, expected;
    };
    // A snapped line keeps its dragged length: from (10, 10) to (20, 13) it is about 10.44 long,
    // so it ends level at x = 20.44, not at 20.
    const double d = std::hypot(10.0, 3.0);
    // The third and fourth cases meet the right edge at x = 100. The line's drag of (10, 20) snaps
    // to the diagonal, and with 10 left to the edge it is shortened on both axes to (100, 60),
    // which keeps the angle. The rectangle likewise becomes a square of side 10. The last case has
    // no length and so no direction: the point must come back as it was.
    const Case cases[] = {
        {PaintTool::lineCurve, {10, 10}, {20, 13}, {10 + d, 10}},
        {PaintTool::lineCurve, {10, 10}, {13, 20}, {10, 10 + d}},
        {PaintTool::lineCurve, {90, 50}, {100, 70}, {100, 60}},
        {PaintTool::rectangle, {90, 10}, {100, 40}, {100, 20}},
        {PaintTool::gradient, {10, 10}, {10, 10}, {10, 10}},
    };
    for (const Case& c : cases) {
        const QPointF e = StrokeTool::endpointDrawingPoint(c.tool, c.start, c.current, true, 100, 100);
        EXPECT_NEAR(e.x(), c.expected.x(), 1e-9);
        EXPECT_NEAR(e.y(), c.expected.y(), 1e-9);
        EXPECT_EQ(StrokeTool::endpointDrawingPoint(c.tool, c.start, c.current, false, 100, 100), c.current);
    }
}

TEST(CanvasViewTest, ShiftHeldDuringALineDragDrawsItLevel)
{
    // At zoom 4 a canvas pixel spans four viewport points, so positions such as 10.5 can be hit in
    // the middle of a pixel.
    CanvasFixture f(100, 100, QSize(800, 600), 4);
    f.show();
    f.store->setSelectedTool(PaintTool::lineCurve);
    f.store->setBrushSize(1);
    QWidget* w = f.target();
    sendMouse(w, QEvent::MouseButtonPress, f.at(10.5, 10.5), Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
    sendMouse(w, QEvent::MouseMove, f.at(40.5, 14.5), Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
    sendMouse(w, QEvent::MouseButtonRelease, f.at(40.5, 14.5), Qt::LeftButton, Qt::NoButton, Qt::ShiftModifier);
    const QImage image = f.layerImage();
    ASSERT_FALSE(image.isNull());
    EXPECT_GT(pixel(image, 35, 10).alpha(), 200);
    // Without snapping, the line would pass x = 35 at about y = 13.8, in this row; level, it stays
    // in row 10.
    EXPECT_EQ(pixel(image, 35, 13).alpha(), 0);
    EXPECT_EQ(historyTitles(*f.store, f.projectID), QStringList({"New", "Line/Curve"}));
}

TEST(CanvasViewTest, ZoomToolStepsAndClamps)
{
    struct Case {
        double from;
        Qt::KeyboardModifiers modifiers;
        double expected;
    };
    // A click multiplies the zoom by 1.25, and with Alt divides by it, within 0.1 to 64: 60 would
    // give 75 and stops at 64, 0.11 would give 0.088 and stops at 0.1.
    const Case cases[] = {{1, {}, 1.25}, {60, {}, 64}, {64, {}, 64}, {0.11, Qt::AltModifier, 0.1},
                          {2, Qt::AltModifier, 1.6}};
    for (const Case& c : cases) {
        CanvasFixture f(50, 50, QSize(800, 600), c.from);
        f.show();
        f.store->setSelectedTool(PaintTool::zoom);
        QTest::mouseClick(f.target(), Qt::LeftButton, c.modifiers, f.at(25, 25));
        EXPECT_DOUBLE_EQ(f.store->zoomScale(), c.expected) << c.from;
    }
}

TEST(CanvasViewTest, PinchKeepsThePixelUnderThePointerAndCommitsOnce)
{
    CanvasFixture f(400, 300, QSize(800, 600), 1);
    f.show();
    QSignalSpy zoomChanges(f.store.get(), &ProjectStore::zoomScaleChanged);
    const QPoint pointer = f.at(120, 80);
    // Maps a viewport position back to the canvas with the origin and zoom in effect at the time
    // of the call, so it also holds in the middle of a pinch.
    auto canvasPointUnder = [&](QPoint p) {
        return (QPointF(p) - f.view->canvasOriginInViewport()) / f.view->effectiveZoom();
    };
    const QPointF before = canvasPointUnder(pointer);
    quint64 time = 1000;
    for (int i = 0; i < 4; ++i) {
        QNativeGestureEvent event(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 1, QPointF(pointer),
                                  QPointF(pointer), f.target()->mapToGlobal(QPointF(pointer)), 0.1, QPointF());
        // Steps of 16 ms set by hand keep the pace that the events report independent of how fast
        // this loop runs.
        event.setTimestamp(time);
        time += 16;
        QApplication::sendEvent(f.target(), &event);
        EXPECT_TRUE(event.isAccepted());
    }
    ASSERT_TRUE(f.view->liveZoomScale());
    // Four steps of 0.1 come to 1.4 if added and about 1.46 if multiplied, so the bound holds for
    // either.
    EXPECT_GT(*f.view->liveZoomScale(), 1.25);
    const QPointF during = canvasPointUnder(pointer);
    EXPECT_NEAR(during.x(), before.x(), 1.0);
    EXPECT_NEAR(during.y(), before.y(), 1.0);
    EXPECT_EQ(zoomChanges.count(), 0); // live until the movement settles

    // Inertia (at most 22 frames), then the commit delay.
    ASSERT_TRUE(waitUntil([&] { return !f.view->liveZoomScale(); }));
    // The four events and the inertia after them reach the store as a single change.
    EXPECT_EQ(zoomChanges.count(), 1);
    const QPointF after = canvasPointUnder(pointer);
    EXPECT_NEAR(after.x(), before.x(), 1.0);
    EXPECT_NEAR(after.y(), before.y(), 1.0);
}

TEST(CanvasViewTest, ZoomToFitBeforeTheFirstShowCentresOnce)
{
    CanvasFixture f(1000, 500, QSize(800, 600), 1);
    // The view is still hidden, so the size to fit is given to the store here.
    f.store->setCanvasViewportSize(QSizeF(800, 600));
    ASSERT_TRUE(f.store->performZoomToFitCanvas(false));
    f.view->show();
    QApplication::processEvents();
    // The distance from the middle of the 1000 x 500 canvas to the middle of an 800 x 600
    // viewport; zero means centred.
    auto centreOffset = [&] {
        const QPointF centre = f.view->canvasOriginInViewport()
            + QPointF(500, 250) * f.view->effectiveZoom();
        return centre - QPointF(400, 300);
    };
    EXPECT_NEAR(centreOffset().x(), 0, 1);
    EXPECT_NEAR(centreOffset().y(), 0, 1);

    // Once centred, the request is spent: scrolling away stays put.
    f.view->scrollWorkspaceTo(QPointF(0, 0));
    f.view->resize(820, 600);
    QApplication::processEvents();
    // The resize would set off another centring if one were pending. That would leave an offset of
    // only about 10, half the added width, so more than 50 shows that the scroll position was
    // kept.
    EXPECT_GT(std::abs(centreOffset().x()) + std::abs(centreOffset().y()), 50);
}

TEST(CanvasViewTest, UndoDuringAStrokeIsNotOverwritten)
{
    CanvasFixture f(60, 40);
    f.show();
    f.store->setBrushSize(3);
    // This dot is a step of its own, which the undo further down must leave alone.
    QTest::mouseClick(f.target(), Qt::LeftButton, {}, f.at(5, 5));
    ASSERT_EQ(historyTitles(*f.store, f.projectID), QStringList({"New", "Paintbrush"}));

    QTest::mousePress(f.target(), Qt::LeftButton, {}, f.at(10, 30));
    QTest::mouseMove(f.target(), f.at(40, 30));
    f.store->undo(f.projectID); // the stroke so far becomes its own step, which is undone
    // The button is still down, but the stroke ended with the undo: this move and the release must
    // paint nothing, which the pixel at x = 45 shows.
    QTest::mouseMove(f.target(), f.at(50, 30));
    QTest::mouseRelease(f.target(), Qt::LeftButton, {}, f.at(50, 30));

    const QImage image = f.layerImage();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(pixel(image, 5, 5), QColor(Qt::black));
    EXPECT_EQ(pixel(image, 30, 30).alpha(), 0);
    EXPECT_EQ(pixel(image, 45, 30).alpha(), 0);
    const PaintHistoryState history = f.store->history(f.projectID);
    // Entries are "New", the dot and the interrupted stroke; undo selects the dot at index 1 and
    // keeps the third for the redo below. Had the later moves recorded a step, the index or the
    // count would differ.
    EXPECT_EQ(history.selectedIndex, 1);
    ASSERT_EQ(history.entries.size(), 3u);
    f.store->redo(f.projectID);
    EXPECT_EQ(pixel(f.layerImage(), 30, 30), QColor(Qt::black));
}

TEST(CanvasViewTest, FloatingPixelsDrawAtTheirRoundedRectWithTheLayerOpacity)
{
    CanvasFixture f(60, 40, QSize(400, 300), 1);
    QImage red(4, 4, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    PaintProject p = f.project();
    p.layers.front().opacity = 0.5;
    // The fractions exercise the rounding: 10.5 becomes 11, 20.4 becomes 20, 30.5 becomes 31, and
    // the height of 0.3 is raised to 1 instead of vanishing. The 4 x 4 image is stretched over
    // that rect.
    p.pixelSelection = PixelSelection{10.5, 20.4, 30.5, 0.3, std::nullopt};
    p.floatingSelection = FloatingPixelSelection{*PngCodec::encode(red), 4, 4, f.layerID};
    f.store->setOpenProject(0, p);
    f.show();
    const QImage shot = f.view->renderViewport(false); // the marching ants would cover the row
    const QColor inside = shot.pixelColor(f.at(11.5, 20.5));
    const QColor gray = CanvasRenderer::checkerGray(); // the tile at the corner
    // Half of red over the gray tile: the red channel is the mean of 255 and the gray, while green
    // keeps half the gray.
    EXPECT_NEAR(inside.red(), (255 + gray.red()) / 2, 2);
    EXPECT_NEAR(inside.green(), gray.green() / 2, 2);
    // (11, 20, 31, 1) ends at 42, over the second (white) tile.
    EXPECT_NEAR(shot.pixelColor(f.at(41.5, 20.5)).green(), 255 / 2, 2);
    // This and the next two samples lie just right of, left of and below the rounded rect, and pin
    // down its edges.
    EXPECT_EQ(shot.pixelColor(f.at(42.5, 20.5)), QColor(Qt::white));
    EXPECT_EQ(shot.pixelColor(f.at(10.5, 20.5)), gray);
    EXPECT_EQ(shot.pixelColor(f.at(11.5, 21.5)), gray);
}

TEST(CanvasViewTest, GrabShowsCheckerboardLayersAndNothingOfHiddenOnes)
{
    CanvasFixture f(120, 90, QSize(500, 400), 2);
    QImage blue(120, 90, QImage::Format_ARGB32_Premultiplied);
    // A new QImage's memory is uninitialised, so it must be cleared before only a part of it is
    // painted.
    blue.fill(Qt::transparent);
    for (int y = 30; y < 60; ++y)
        for (int x = 40; x < 80; ++x)
            blue.setPixelColor(x, y, Qt::blue);
    PaintProject p = f.project();
    p.layers.front().bitmapPNGData = PngCodec::encode(blue);
    PaintLayer hidden;
    hidden.id = QUuid::createUuid();
    hidden.isVisible = false;
    QImage green(120, 90, QImage::Format_ARGB32_Premultiplied);
    green.fill(Qt::green);
    hidden.bitmapPNGData = PngCodec::encode(green);
    // Appended last, the hidden layer lies on top and is solid green, so drawing it by mistake
    // would cover everything sampled below.
    p.layers.push_back(hidden);
    f.store->setOpenProject(0, p);
    f.show();
    f.store->setBrushSize(4);
    // The point is outside the blue block, which spans x 40 to 79 and y 30 to 59, so black there
    // comes from this click.
    QTest::mouseClick(f.target(), Qt::LeftButton, {}, f.at(20, 70));

    const QImage shot = f.view->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // The checks read the image in memory and the result of the save is ignored, so the test goes
    // on when the file cannot be written.
    shot.save("/tmp/cv/canvas-grab.png");
    const QColor gray = CanvasRenderer::checkerGray();
    EXPECT_EQ(shot.pixelColor(f.at(1, 1)), gray);           // the first tile is gray
    EXPECT_EQ(shot.pixelColor(f.at(12, 1)), QColor(Qt::white)); // 22 points on, the next is white
    EXPECT_EQ(shot.pixelColor(f.at(60, 45)), QColor(Qt::blue));
    EXPECT_EQ(shot.pixelColor(f.at(20, 70)), QColor(Qt::black));
    EXPECT_NE(shot.pixelColor(f.at(100, 10)), QColor(Qt::green));
}

namespace {

// The status bar shows the pixel under the pointer. When the canvas moves under a pointer at
// rest (a wheel turned, a scroll bar moved, a zoom to fit) that pixel changes with no pointer
// move: it is shown at once, as a move to the same place would show it.
TEST(CanvasViewTest, ThePointerPositionFollowsTheCanvasMovingUnderARestingPointer)
{
    const auto wheel = [](QPoint angle) {
        // The angle is captured by value because the returned function outlives this call.
        return [angle](CanvasFixture& f, QPoint pointer) {
            // Wheel angles count eighths of a degree, 120 to a usual notch, so 240 is two notches.
            // The pixel delta is left empty, as with a plain mouse wheel.
            QWheelEvent event(QPointF(pointer), f.target()->mapToGlobal(QPointF(pointer)), QPoint(), angle,
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(f.target(), &event);
        };
    };
    const struct {
        const char* name;
        std::function<void(CanvasFixture&, QPoint)> move;
    } cases[] = {
        {"wheel down", wheel(QPoint(0, -240))},
        {"wheel sideways", wheel(QPoint(-240, 0))},
        {"scroll bar",
         [](CanvasFixture& f, QPoint) {
             QScrollBar* bar = f.view->horizontalScrollBar();
             bar->setValue(bar->value() + 300);
         }},
        {"zoom to fit",
         [](CanvasFixture& f, QPoint) {
             f.store->setCanvasViewportSize(f.view->viewport()->size());
             // A failed ASSERT leaves only this lambda; the loop below carries on with its own
             // checks.
             ASSERT_TRUE(f.store->performZoomToFitCanvas(false));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // At zoom 3 the canvas is 12000 x 9000 points, far larger than the view, so there is room
        // to scroll both ways.
        CanvasFixture f(4000, 3000, QSize(800, 600), 3);
        f.show();
        const QPoint pointer = f.at(120, 90);
        sendMouse(f.target(), QEvent::MouseMove, pointer, Qt::NoButton, Qt::NoButton, {});
        const std::optional<CanvasPoint> before = f.store->canvasCursorPosition();
        ASSERT_EQ(before, (CanvasPoint{120, 90}));

        c.move(f, pointer);
        QApplication::processEvents();
        // Must be read before the next mouse move, which updates the position itself and would
        // hide a missing update.
        const std::optional<CanvasPoint> shown = f.store->canvasCursorPosition();
        sendMouse(f.target(), QEvent::MouseMove, pointer, Qt::NoButton, Qt::NoButton, {});
        const std::optional<CanvasPoint> underPointer = f.store->canvasCursorPosition();
        // Guards the comparison below: if the canvas had stayed put, both readings would agree
        // without proving anything.
        ASSERT_NE(underPointer, before) << "the canvas did not move";
        EXPECT_EQ(shown, underPointer);
    }
}

}
