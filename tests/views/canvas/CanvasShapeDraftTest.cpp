/*
 * Drives shape drafts on a real canvas view and checks when they reach the layer. A drag opens a
 * draft, handles and store settings reshape or restyle it, and closing it writes it to the layer
 * bitmap as one "Shapes" history step. The cases send mouse and key events in canvas points, then
 * compare the view's active draft, the layer's pixels and the store's history. Opening or changing
 * a draft must leave the bitmap and the titles alone; the commit alone touches them. A case that
 * needs a clean history builds its own ShapeCanvas.
 */
#include "views/canvas/tools/CanvasToolTestSupport.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace CanvasToolTest;

namespace {

// A 100 x 100 canvas with the Shapes tool: a black 2-pixel outline, filled red when asked.
struct ShapeCanvas : CanvasFixture {
    explicit ShapeCanvas(double zoom = 4)
        : CanvasFixture(100, 100, QSize(700, 700), zoom)
    {
        show();
        QApplication::setActiveWindow(view.get());
        store->setSelectedTool(PaintTool::shapes);
        store->setSelectedShape(CanvasShape::rectangle);
        store->setShapeDrawingMode(ShapeDrawingMode::outline);
        store->setShapeOutlineWidth(2);
        store->setPrimaryColor(ColorValue{0, 0, 0, 1});
        // Set although outline mode fills nothing: a right-button drag outlines in this colour,
        // and fillAndOutline fills with it.
        store->setSecondaryColor(ColorValue{1, 0, 0, 1});
    }

    // Indexed by the enum's value, so the order of the handle array has to match SelectionHandle.
    DraftHandle* handle(SelectionHandle h) const { return view->draftOverlays().shapeHandles[size_t(h)]; }
};

// A null image gives an invalid QColor, whose alpha still reads 255, so each check for an opaque
// pixel is paired with one for a clear pixel.
QColor at(const QImage& image, int x, int y) { return image.isNull() ? QColor() : image.pixelColor(x, y); }

}

TEST(CanvasShapeDraftTest, DragOpensADraftThatPaintsNothingUntilCommitted)
{
    struct Case {
        QPointF from, to;
        Qt::KeyboardModifiers release;
        // Empty when the drag is expected to open no draft.
        std::optional<QRectF> rect;
    };
    // Shift at release squares the 20 x 15 drag to its longer side, 20 x 20; dragging backwards
    // from (30, 25) gives the same rect as dragging forwards.
    const Case cases[] = {
        {{10, 10}, {30, 25}, {}, QRectF(10, 10, 20, 15)},
        {{10, 10}, {30, 25}, Qt::ShiftModifier, QRectF(10, 10, 20, 20)},
        {{30, 25}, {10, 10}, {}, QRectF(10, 10, 20, 15)},
        {{10, 10}, {10.5, 40}, {}, std::nullopt}, // thinner than a pixel: no draft
    };
    for (const Case& c : cases) {
        // At zoom 10 the half-pixel drag still moves the pointer 5 screen points, so it is the
        // width in canvas pixels that rules the draft out.
        ShapeCanvas f(10);
        drag(f, c.from, c.to, c.release);
        ASSERT_EQ(f.view->activeShapeDraft().has_value(), c.rect.has_value());
        if (c.rect) {
            EXPECT_EQ(f.view->activeShapeDraft()->rect, *c.rect);
            EXPECT_EQ(f.view->activeShapeDraft()->layerID, f.layerID);
            EXPECT_FALSE(f.handle(SelectionHandle::topLeft)->isHidden());
        }
        // The layer starts without a bitmap, so any bytes here would mean the draft had been
        // painted early.
        EXPECT_FALSE(f.project().layers.front().bitmapPNGData);
        EXPECT_EQ(historyTitles(*f.store, f.projectID), QStringList({"New"}));
    }
}

TEST(CanvasShapeDraftTest, ClampedRectStaysOnTheCanvas)
{
    // The part off the canvas is cut away, not shifted back in: -5 ... 15 becomes 0 ... 15.
    EXPECT_EQ(clampedShapeDraftRect(QRectF(-5, -5, 20, 20), 100, 100), QRectF(0, 0, 15, 15));
    // A rect wholly past the right edge keeps one pixel on the canvas, at x = 99, while its height
    // is untouched.
    EXPECT_EQ(clampedShapeDraftRect(QRectF(120, 10, 30, 30), 100, 100), QRectF(99, 10, 1, 30));
    // Cut to 10 wide at the right edge, and the height of 0.2 is raised to the minimum of 1.
    EXPECT_EQ(clampedShapeDraftRect(QRectF(90, 95, 20, 0.2), 100, 100), QRectF(90, 95, 10, 1));
    // Negative sizes are normalised first: 30 - 20 = 10 and 40 - 10 = 30 give the corner.
    EXPECT_EQ(clampedShapeDraftRect(QRectF(30, 40, -20, -10), 100, 100), QRectF(10, 30, 20, 10));
}

TEST(CanvasShapeDraftTest, HandlesResizeFromTheRectAtTheDragsStart)
{
    struct Case {
        SelectionHandle handle;
        QPointF delta; // screen points at zoom 2
        Qt::KeyboardModifiers modifiers;
        QRectF expected;
    };
    // Each case starts from the rect (10, 10, 20, 20), and zoom 2 halves the deltas: (40, 10) adds
    // 20 x 5 for 40 x 25, which Shift squares to 40 x 40. Moving the bottom by 400 asks for 200
    // more, but the canvas leaves 100 - 10 = 90.
    const Case cases[] = {
        {SelectionHandle::bottomRight, {40, 40}, {}, QRectF(10, 10, 40, 40)},
        {SelectionHandle::bottomRight, {40, 10}, Qt::ShiftModifier, QRectF(10, 10, 40, 40)},
        {SelectionHandle::bottomRight, {40, 10}, {}, QRectF(10, 10, 40, 25)},
        {SelectionHandle::topLeft, {-10, -10}, {}, QRectF(5, 5, 25, 25)},
        {SelectionHandle::right, {-100, 0}, {}, QRectF(10, 10, 1, 20)}, // stops 1 short of the left edge
        {SelectionHandle::bottom, {0, 400}, {}, QRectF(10, 10, 20, 90)}, // clamped to the canvas
    };
    for (const Case& c : cases) {
        ShapeCanvas f(2);
        drag(f, {10, 10}, {30, 30});
        ASSERT_TRUE(f.view->activeShapeDraft());
        QApplication::processEvents();
        dragHandle(f.handle(c.handle), c.delta, c.modifiers, 3);
        ASSERT_TRUE(f.view->activeShapeDraft());
        const QRectF r = f.view->activeShapeDraft()->rect;
        // Compared with a tolerance because the delta passes through screen coordinates and the
        // zoom.
        EXPECT_NEAR(r.x(), c.expected.x(), 1e-9) << selectionHandleID(c.handle).toStdString();
        EXPECT_NEAR(r.y(), c.expected.y(), 1e-9);
        EXPECT_NEAR(r.width(), c.expected.width(), 1e-9);
        EXPECT_NEAR(r.height(), c.expected.height(), 1e-9);
        EXPECT_EQ(historyTitles(*f.store, f.projectID), QStringList({"New"}));
    }
}

TEST(CanvasShapeDraftTest, EveryWayOfClosingCommitsOneStep)
{
    enum class Close { escape, toolChange, nextDrag, pressInside, hide };
    for (const Close close : {Close::escape, Close::toolChange, Close::nextDrag, Close::pressInside, Close::hide}) {
        ShapeCanvas f;
        drag(f, {10, 10}, {30, 25});
        ASSERT_TRUE(f.view->activeShapeDraft());
        switch (close) {
        case Close::escape:
            QTest::keyClick(f.view.get(), Qt::Key_Escape);
            break;
        case Close::toolChange:
            f.store->setSelectedTool(PaintTool::text);
            break;
        case Close::nextDrag:
            // Starts outside the open frame, so it commits the first draft and leaves a second one
            // open; that one adds no title yet, hence still a single "Shapes".
            drag(f, {60, 60}, {80, 80});
            break;
        case Close::pressInside:
            click(f, {20, 17}); // a plain click inside the frame commits and opens nothing new
            break;
        case Close::hide:
            // Hiding the view has to commit as well, or the open shape would be lost with it.
            f.view->hide();
            break;
        }
        const QImage image = f.layerImage();
        EXPECT_EQ(at(image, 10, 17).alpha(), 255) << int(close); // the left edge of the outline
        EXPECT_EQ(at(image, 20, 17).alpha(), 0) << int(close);   // inside: outline mode
        EXPECT_EQ(historyTitles(*f.store, f.projectID), QStringList({"New", "Shapes"})) << int(close);
        EXPECT_EQ(f.store->history(f.projectID).entries.back().symbolName, "square.on.circle");
        EXPECT_EQ(f.view->activeShapeDraft().has_value(), close == Close::nextDrag) << int(close);
        if (close != Close::nextDrag) {
            EXPECT_TRUE(f.handle(SelectionHandle::top)->isHidden());
        }
    }
}

TEST(CanvasShapeDraftTest, SettingsRestyleTheDraftAndRightButtonSwapsColours)
{
    for (const bool rightButton : {false, true}) {
        ShapeCanvas f;
        // The button that draws the draft decides whether it uses the colours swapped, and the
        // draft remembers it for later colour changes.
        drag(f, {10, 10}, {30, 30}, {}, rightButton ? Qt::RightButton : Qt::LeftButton);
        ASSERT_TRUE(f.view->activeShapeDraft());
        EXPECT_EQ(f.view->activeShapeDraft()->usesSwappedColors, rightButton);
        f.store->setShapeDrawingMode(ShapeDrawingMode::fillAndOutline);
        f.store->setShapeOutlineWidth(4);
        f.store->setPrimaryColor(ColorValue{0, 0, 1, 1});
        // Copied after the three setters, to show that the open draft follows the store without
        // being redrawn by hand.
        const CanvasShapeDraft d = *f.view->activeShapeDraft();
        EXPECT_EQ(d.drawingMode, ShapeDrawingMode::fillAndOutline);
        EXPECT_EQ(d.outlineWidth, 4);
        // A wider outline leaves the rect itself as it was dragged.
        EXPECT_EQ(d.rect, QRectF(10, 10, 20, 20));
        const ColorValue blue{0, 0, 1, 1};
        const ColorValue red{1, 0, 0, 1};
        // The primary colour is now blue and the secondary still red: the left button outlines in
        // blue and fills with red, the right button the reverse.
        EXPECT_EQ(d.outlineColor, rightButton ? red : blue);
        EXPECT_EQ(d.fillColor, rightButton ? blue : red);
        EXPECT_EQ(historyTitles(*f.store, f.projectID), QStringList({"New"}));

        f.view->commitActiveShape();
        const QImage image = f.layerImage();
        EXPECT_EQ(at(image, 20, 20), rightButton ? QColor(Qt::blue) : QColor(Qt::red)); // the fill
        EXPECT_EQ(at(image, 10, 20), rightButton ? QColor(Qt::red) : QColor(Qt::blue)); // the outline
    }
}

// The drag that commits an open draft is drawn in its own colours from its first step, as the
// draft it leaves will be: a right-button outline in the secondary colour.
TEST(CanvasShapeDraftTest, ADragThatCommitsADraftPreviewsInItsOwnColours)
{
    for (const bool rightButton : {false, true}) {
        ShapeCanvas f;
        drag(f, {50, 50}, {70, 70});
        ASSERT_TRUE(f.view->activeShapeDraft());
        const Qt::MouseButton button = rightButton ? Qt::RightButton : Qt::LeftButton;
        // Sent event by event, so that the preview can be rendered while the button is still down;
        // this press is what commits the draft at (50, 50).
        sendMouse(f.target(), QEvent::MouseButtonPress, f.at(10, 10), button, button, {});
        sendMouse(f.target(), QEvent::MouseMove, f.at(30, 25), Qt::NoButton, button, {});
        const QColor outline = rightButton ? QColor(Qt::red) : QColor(Qt::black);
        // The centre of canvas pixel (10, 17), on the left edge of the outline; at zoom 4 it lies
        // clear of the pixel's borders.
        EXPECT_EQ(f.view->renderViewport(false).pixelColor(f.at(10.5, 17.5)), outline);
        sendMouse(f.target(), QEvent::MouseButtonRelease, f.at(30, 25), button, Qt::NoButton, {});
        ASSERT_TRUE(f.view->activeShapeDraft());
        EXPECT_EQ(f.view->activeShapeDraft()->outlineColor.toQColor(), outline);
        // The same pixel again: releasing the button must not change the colour the preview
        // showed.
        EXPECT_EQ(f.view->renderViewport(false).pixelColor(f.at(10.5, 17.5)), outline);
    }
}

TEST(CanvasShapeDraftTest, DraftOnAHiddenOrLockedLayerIsDroppedAtCommit)
{
    for (const bool hidden : {true, false}) {
        ShapeCanvas f;
        drag(f, {10, 10}, {30, 25});
        // Sets isVisible to false in the hidden case and isLocked to true in the other.
        changeLayer(f, [&](PaintLayer& l) { (hidden ? l.isVisible : l.isLocked) = hidden ? false : true; });
        ASSERT_TRUE(f.view->activeShapeDraft()); // a change from outside keeps the draft
        // Changing the tool closes the draft, as in the committing cases, but this layer cannot
        // take the shape: no bitmap and no history step.
        f.store->setSelectedTool(PaintTool::paintbrush);
        EXPECT_FALSE(f.view->activeShapeDraft());
        EXPECT_FALSE(f.project().layers.front().bitmapPNGData);
        EXPECT_EQ(historyTitles(*f.store, f.projectID), QStringList({"New"}));
    }
}

TEST(CanvasShapeDraftTest, UndoMidDraftKeepsTheDraftOverTheRestoredLayer)
{
    ShapeCanvas f;
    f.store->setSelectedTool(PaintTool::paintbrush);
    f.store->setBrushSize(6);
    // A dot far from the shape, so that there is a step to undo and a pixel that shows whether it
    // came back.
    click(f, {80, 80});
    ASSERT_EQ(historyTitles(*f.store, f.projectID), QStringList({"New", "Paintbrush"}));
    f.store->setSelectedTool(PaintTool::shapes);
    drag(f, {10, 10}, {30, 25});
    ASSERT_TRUE(f.view->activeShapeDraft());

    f.store->undo(f.projectID);
    EXPECT_FALSE(f.project().layers.front().bitmapPNGData); // the dot is undone
    ASSERT_TRUE(f.view->activeShapeDraft());                  // the draft is still open
    // Undo only moves the selected index back to 0; "Paintbrush" stays in the list as a step to
    // redo.
    EXPECT_EQ(historyTitles(*f.store, f.projectID), QStringList({"New", "Paintbrush"}));
    EXPECT_EQ(f.store->history(f.projectID).selectedIndex, 0);

    // Committing from index 0 drops the undone step, so "Shapes" takes the place of "Paintbrush".
    f.view->commitActiveShape();
    const QImage image = f.layerImage();
    EXPECT_EQ(at(image, 10, 17).alpha(), 255);
    EXPECT_EQ(at(image, 80, 80).alpha(), 0); // the undone dot does not come back with the shape
    EXPECT_EQ(historyTitles(*f.store, f.projectID), QStringList({"New", "Shapes"}));
}

TEST(CanvasShapeDraftTest, UndoDuringAShapesDragLeavesADraftOfTheDragSoFar)
{
    ShapeCanvas f;
    f.store->setSelectedTool(PaintTool::paintbrush);
    f.store->setBrushSize(6);
    click(f, {80, 80});
    f.store->setSelectedTool(PaintTool::shapes);
    QWidget* w = f.target();
    sendMouse(w, QEvent::MouseButtonPress, f.at(10, 10), Qt::LeftButton, Qt::LeftButton, {});
    sendMouse(w, QEvent::MouseMove, f.at(30, 25), Qt::NoButton, Qt::LeftButton, {});
    // Undone with the button still down: the drag ends at its last move, (30, 25), which gives the
    // 20 x 15 rect expected below.
    f.store->undo(f.projectID);
    // The rest of that drag is ignored.
    sendMouse(w, QEvent::MouseMove, f.at(60, 60), Qt::NoButton, Qt::LeftButton, {});
    sendMouse(w, QEvent::MouseButtonRelease, f.at(60, 60), Qt::LeftButton, Qt::NoButton, {});

    ASSERT_TRUE(f.view->activeShapeDraft());
    EXPECT_EQ(f.view->activeShapeDraft()->rect, QRectF(10, 10, 20, 15));
    EXPECT_FALSE(f.project().layers.front().bitmapPNGData);
    // The undo itself took effect, though a drag was in progress.
    EXPECT_EQ(f.store->history(f.projectID).selectedIndex, 0);
    f.view->commitActiveShape();
    EXPECT_EQ(at(f.layerImage(), 10, 17).alpha(), 255);
    EXPECT_EQ(at(f.layerImage(), 80, 80).alpha(), 0);
    EXPECT_EQ(historyTitles(*f.store, f.projectID), QStringList({"New", "Shapes"}));
}
