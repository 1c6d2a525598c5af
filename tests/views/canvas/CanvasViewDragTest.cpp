#include "views/canvas/tools/CanvasToolTestSupport.h"

#include <gtest/gtest.h>

using namespace CanvasToolTest;

namespace {

// A blue layer, 60 x 40 unless said otherwise, with one step recorded over "New", so an undo has
// something to undo.
struct DragCanvas : CanvasFixture {
    explicit DragCanvas(int width = 60, int height = 40)
        : CanvasFixture(width, height)
    {
        show();
        setLayerImage(*this, solidImage(width, height, Qt::blue));
        store->recordHistory(projectID, "Fill", "drop");
        filled = project().layers.front().bitmapPNGData;
    }

    std::string titles() const { return historyTitles(*store, projectID).join(", ").toStdString(); }
    QColor pixel(int x, int y) const { return layerImage().pixelColor(x, y); }
    void send(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        sendMouse(target(), type, this->at(at.x(), at.y()), button, buttons, {});
    }
    bool isIdle() const
    {
        return !view->isDrawing() && !view->isCreatingSelection() && !view->isTransformingSelection()
            && !view->activeShapeDraft() && !view->activeTextDraft();
    }

    std::optional<PngData> filled;
};

}

// A tool chosen while a button is held (a shortcut, a command that picks its own tool) does not
// take over the drag: the family the drag began with finishes it, once, under its own title, and
// the canvas is idle after the release.
TEST(CanvasViewDragTest, TheDragEndsWithTheToolItBeganWith)
{
    struct Case {
        PaintTool from, to;
        Qt::MouseButton button;
        // What the finished drag records after "Fill", and whether it painted the layer.
        QString title;
        bool paints;
    };
    const Case cases[] = {
        {PaintTool::pencil, PaintTool::colorPicker, Qt::LeftButton, "Pencil", true},
        {PaintTool::pencil, PaintTool::text, Qt::LeftButton, "Pencil", true},
        {PaintTool::pencil, PaintTool::rectangleSelect, Qt::LeftButton, "Pencil", true},
        {PaintTool::pencil, PaintTool::paintbrush, Qt::LeftButton, "Pencil", true},
        {PaintTool::paintbrush, PaintTool::zoom, Qt::LeftButton, "Paintbrush", true},
        {PaintTool::lineCurve, PaintTool::pan, Qt::LeftButton, "Line/Curve", true},
        {PaintTool::eraser, PaintTool::paintbrush, Qt::LeftButton, "Eraser", true},
        {PaintTool::paintBucket, PaintTool::moveSelection, Qt::LeftButton, "Paint Bucket", true},
        // A shape drawn under another tool cannot stay a draft: it is committed at once.
        {PaintTool::shapes, PaintTool::text, Qt::RightButton, "Shapes", true},
        {PaintTool::shapes, PaintTool::rectangle, Qt::LeftButton, "Shapes", true},
        {PaintTool::rectangleSelect, PaintTool::paintbrush, Qt::LeftButton, "Select", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(title(c.from).toStdString() + " -> " + title(c.to).toStdString());
        DragCanvas f;
        f.store->setSelectedTool(c.from);
        f.send(QEvent::MouseButtonPress, {10, 10}, c.button, c.button);
        f.send(QEvent::MouseMove, {30, 20}, Qt::NoButton, c.button);
        f.store->setSelectedTool(c.to);
        f.send(QEvent::MouseMove, {40, 25}, Qt::NoButton, c.button);
        f.send(QEvent::MouseButtonRelease, {40, 25}, c.button, Qt::NoButton);

        EXPECT_TRUE(f.isIdle());
        EXPECT_EQ(f.store->zoomScale(), 1.0);
        EXPECT_EQ(f.titles(), "New, Fill, " + c.title.toStdString());
        EXPECT_EQ(f.project().layers.front().bitmapPNGData != f.filled, c.paints);

        // Nothing of the drag is left for a later command to record or to open as a draft.
        f.store->addLayer();
        f.store->undo(f.projectID);
        f.store->undo(f.projectID);
        EXPECT_TRUE(f.isIdle());
        EXPECT_EQ(f.titles(), "New, Fill, " + c.title.toStdString() + ", New Layer");
        EXPECT_EQ(f.store->history(f.projectID).selectedIndex, 1);
        EXPECT_EQ(f.project().layers.front().bitmapPNGData, f.filled);
    }
}

// One drag at a time: a press of the other button during a drag is not a second drag into the
// same stroke, and a drag whose release never came (a window took the pointer) ends at the next
// press instead of swallowing it.
TEST(CanvasViewDragTest, ADragEndsBeforeAnotherBegins)
{
    struct Case {
        const char* name;
        Qt::MouseButton first, second;
        // The second press comes before the first drag's release; without it, the first
        // release is lost.
        bool secondIsOtherButton;
        std::string titles;
        // The colour at the first drag's path and at the second press.
        QColor firstColor, secondColor;
    };
    const Case cases[] = {
        {"right during left", Qt::LeftButton, Qt::RightButton, true, "New, Fill, Paintbrush", Qt::black, Qt::blue},
        {"left during right", Qt::RightButton, Qt::LeftButton, true, "New, Fill, Paintbrush", Qt::red, Qt::blue},
        {"lost release", Qt::LeftButton, Qt::LeftButton, false, "New, Fill, Paintbrush, Paintbrush", Qt::black,
         Qt::black},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DragCanvas f;
        f.store->setSecondaryColor(ColorValue{1, 0, 0, 1});
        f.send(QEvent::MouseButtonPress, {10, 10}, c.first, c.first);
        f.send(QEvent::MouseMove, {30, 10}, Qt::NoButton, c.first);
        if (c.secondIsOtherButton) {
            f.send(QEvent::MouseButtonPress, {10, 30}, c.second, c.first | c.second);
            f.send(QEvent::MouseMove, {30, 30}, Qt::NoButton, c.first | c.second);
            f.send(QEvent::MouseButtonRelease, {30, 30}, c.second, c.first);
            f.send(QEvent::MouseButtonRelease, {30, 30}, c.first, Qt::NoButton);
        } else {
            f.send(QEvent::MouseButtonPress, {10, 30}, c.second, c.second);
            f.send(QEvent::MouseMove, {30, 30}, Qt::NoButton, c.second);
            f.send(QEvent::MouseButtonRelease, {30, 30}, c.second, Qt::NoButton);
        }
        EXPECT_TRUE(f.isIdle());
        EXPECT_EQ(f.titles(), c.titles);
        EXPECT_EQ(f.pixel(20, 10), c.firstColor);
        EXPECT_EQ(f.pixel(20, 30), c.secondColor);
    }
}

// A canvas hidden in mid-drag (its project closed, the window's content replaced) gets no
// release: the drag's work is kept as one step and the canvas takes the next press.
TEST(CanvasViewDragTest, HidingTheCanvasEndsItsDrag)
{
    DragCanvas f;
    f.send(QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, Qt::LeftButton);
    f.send(QEvent::MouseMove, {30, 10}, Qt::NoButton, Qt::LeftButton);
    f.view->hide();
    EXPECT_TRUE(f.isIdle());
    EXPECT_EQ(f.titles(), "New, Fill, Paintbrush");
    f.show();
    QTest::mouseClick(f.target(), Qt::LeftButton, {}, f.at(20, 30));
    EXPECT_EQ(f.titles(), "New, Fill, Paintbrush, Paintbrush");
    EXPECT_EQ(f.pixel(20, 30), QColor(Qt::black));
}

// A drag on a draft's handle is the draft's as a canvas drag is its tool's: a tool chosen while
// the handle is held leaves the draft following the pointer, and the release commits it, once,
// as the same drag without the change of tool and a change of tool afterwards would.
TEST(CanvasViewDragTest, ADraftHandleDragEndsWithTheDraft)
{
    struct Case {
        const char* handle;
        PaintTool draftTool, to;
        QPointF delta; // screen points
    };
    const Case cases[] = {
        {"shapeHandle.bottomRight", PaintTool::shapes, PaintTool::paintbrush, {14, 9}},
        {"shapeHandle.left", PaintTool::shapes, PaintTool::text, {-6, 0}},
        {"textMoveHandle", PaintTool::text, PaintTool::shapes, {12, 8}},
        {"textCornerHandle", PaintTool::text, PaintTool::eraser, {20, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handle + (" -> " + title(c.to).toStdString()));
        // The draft, the handle's drag with or without a change of tool in its middle, and the
        // change of tool after it.
        QSizeF textBoxAtStart;
        const auto run = [&](bool changeMidway) {
            // Room for a text area of the smallest font size to move and grow.
            auto f = std::make_unique<DragCanvas>(240, 120);
            f->store->setSelectedTool(c.draftTool);
            f->store->setTextFontSize(10);
            f->store->setShapeOutlineWidth(2);
            if (c.draftTool == PaintTool::shapes) {
                drag(*f, {10, 10}, {30, 25});
            } else {
                click(*f, {5, 5});
                QTest::keyClicks(f->view->draftOverlays().textEditor, "Ab");
                textBoxAtStart = f->view->activeTextDraft()->textBoxSize;
            }
            QApplication::processEvents();
            auto* handle = f->view->findChild<DraftHandle*>(QString::fromLatin1(c.handle));
            EXPECT_TRUE(handle && handle->isVisible());
            if (!handle)
                return f;
            dragHandle(handle, c.delta, {}, 4, [&] {
                if (changeMidway) {
                    f->store->setSelectedTool(c.to);
                    EXPECT_TRUE(f->view->activeShapeDraft() || f->view->activeTextDraft())
                        << "the draft stays open while its handle is held";
                }
            });
            if (!changeMidway) {
                const std::optional<CanvasTextDraft>& text = f->view->activeTextDraft();
                const std::optional<CanvasShapeDraft>& shape = f->view->activeShapeDraft();
                const bool moved = text ? text->point != CanvasPoint{5, 5} || text->textBoxSize != textBoxAtStart
                                        : shape && shape->rect != QRectF(10, 10, 20, 15);
                EXPECT_TRUE(moved) << "the handle moved or resized the draft";
            }
            f->store->setSelectedTool(c.to);
            return f;
        };
        const std::unique_ptr<DragCanvas> changed = run(true);
        const std::unique_ptr<DragCanvas> unchanged = run(false);
        const std::string committed = c.draftTool == PaintTool::shapes ? "Shapes" : "Text";
        EXPECT_TRUE(changed->isIdle());
        EXPECT_EQ(changed->titles(), "New, Fill, " + committed);
        EXPECT_EQ(unchanged->titles(), "New, Fill, " + committed);
        EXPECT_TRUE(changed->layerImage() == unchanged->layerImage()) << "the draft followed the handle to its release";
        EXPECT_TRUE(changed->layerImage() != solidImage(240, 120, Qt::blue)) << "the draft was drawn";
    }
}
