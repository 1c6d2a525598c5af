/*
 * Drives the canvas's text tool with clicks, keys, handle drags and setting changes, and checks
 * the draft that results. A click opens a draft on the selected layer, typing goes through the
 * inline editor into the draft and its preview, and the layer and history stay untouched until a
 * commit. Escape, a change of tool, a second click or commitActiveText() ends the draft. The tests
 * compare three things: the draft's fields, the history titles and the pixels decoded from the
 * layer.
 */
#include "views/canvas/tools/CanvasToolTestSupport.h"

#include <QAction>
#include <QClipboard>
#include <QMimeData>
#include <QFontInfo>
#include <QPainter>

#include <gtest/gtest.h>

using namespace CanvasToolTest;

namespace {

// A shown canvas, ready for a click to open a draft in black 20-pixel text. That size gives the
// 160 x 60 box the pixel checks below count on.
struct TextCanvas : CanvasFixture {
    explicit TextCanvas(double width = 200, double height = 100, double zoom = 2)
        : CanvasFixture(width, height, QSize(700, 500), zoom)
    {
        show();
        // Keyboard focus and shortcuts need an active window; the undo test relies on both.
        QApplication::setActiveWindow(view.get());
        store->setSelectedTool(PaintTool::text);
        store->setTextFontSize(20);
        store->setPrimaryColor(ColorValue{0, 0, 0, 1});
    }

    InlineCanvasTextEditor* editor() const { return view->draftOverlays().textEditor; }

    void type(const QString& text)
    {
        QTest::keyClicks(editor(), text);
    }

    // Opaque pixels of the layer inside the rectangle.
    int inkIn(const QRect& rect) const
    {
        const QImage image = layerImage();
        int count = 0;
        if (image.isNull())
            return 0;
        // QRect's bottom() and right() are inclusive: QRect(10, 10, 60, 22) ends at row 31, so a
        // rectangle starting at row 32 shares no pixel with it. The rectangle must lie inside the
        // layer, because pixelColor() outside the image gives an invalid colour, not a transparent
        // one.
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                count += image.pixelColor(x, y).alpha() > 0;
        return count;
    }
};

}

TEST(CanvasTextDraftTest, ClickOpensABoxSizedByTheFontAndTheRoomLeft)
{
    struct Case {
        double width, height, zoom, fontSize;
        QPointF click;
        CanvasPoint corner;
        QSizeF box;
    };
    // The expected boxes fit 8 by 3 font sizes, at least 160 x 60, cut to the room right of and
    // below the corner. Size 72 gives 576 x 216, while size 12 would give 96 x 36 and so gets the
    // minimum. A click at x 970 of 1000 leaves a width of 30, and one on the right edge still gets
    // 1. Corners round to whole pixels: (10.5, 20.4) becomes (11, 20).
    const Case cases[] = {
        {1000, 800, 1, 12, {5, 5}, {5, 5}, {160, 60}},
        {1000, 800, 1, 72, {5, 5}, {5, 5}, {576, 216}},
        {1000, 800, 1, 12, {970, 5}, {970, 5}, {30, 60}},
        {1000, 800, 1, 12, {1000, 5}, {1000, 5}, {1, 60}},
        {200, 100, 10, 12, {10.5, 20.4}, {11, 20}, {160, 60}},
        {200, 100, 1, 12, {190, 90}, {190, 90}, {10, 10}},
    };
    for (const Case& c : cases) {
        TextCanvas f(c.width, c.height, c.zoom);
        // Set before the click, since the box takes its size when the draft opens and a later font
        // change leaves it alone.
        f.store->setTextFontSize(c.fontSize);
        click(f, c.click);
        ASSERT_TRUE(f.view->activeTextDraft());
        const CanvasTextDraft& d = *f.view->activeTextDraft();
        EXPECT_EQ(d.point, c.corner) << c.click.x();
        EXPECT_EQ(d.textBoxSize, c.box) << c.click.x();
        EXPECT_EQ(d.layerID, f.layerID);
        EXPECT_TRUE(d.text.isEmpty());
    }
}

// Calls the clamping functions directly, without a canvas. Each takes the value to limit first,
// then the other half of the box (its corner or its size), then the canvas width and height.
TEST(CanvasTextDraftTest, BoxGeometryLimits)
{
    using namespace CanvasTextDraftGeometry;
    // Smaller than 48 x 32 snaps back where the canvas leaves room; never past the edges.
    EXPECT_EQ(clampedTextBoxSize({10, 5}, {10, 10}, 200, 100), QSizeF(48, 32));
    // The room left from (10, 10) is 200 - 10 by 100 - 10.
    EXPECT_EQ(clampedTextBoxSize({500, 500}, {10, 10}, 200, 100), QSizeF(190, 90));
    // Only 20 x 10 is left here, so the room wins over the 48 x 32 minimum.
    EXPECT_EQ(clampedTextBoxSize({10, 5}, {180, 90}, 200, 100), QSizeF(20, 10));
    // Moving keeps the whole box on the canvas; a box larger than the canvas sticks to the edge.
    EXPECT_EQ(clampedTextPoint({-20, 500}, {50, 30}, 200, 100), (CanvasPoint{0, 70}));
    EXPECT_EQ(clampedTextPoint({10.4, 10.5}, {50, 30}, 200, 100), (CanvasPoint{10, 11}));
    // The 300-wide box cannot fit in 200, so x becomes 0. In y the limit is 100 - 30 = 70, and 30
    // stays as it is.
    EXPECT_EQ(clampedTextPoint({30, 30}, {300, 30}, 200, 100), (CanvasPoint{0, 30}));
}

TEST(CanvasTextDraftTest, TypingFillsTheDraftAndCommitDrawsItAsOneStep)
{
    TextCanvas f;
    click(f, {10, 10});
    ASSERT_TRUE(f.view->activeTextDraft());
    ASSERT_FALSE(f.editor()->isHidden());
    f.type("Hi");
    QTest::keyClick(f.editor(), Qt::Key_Return); // a line break, not a commit
    f.type("you");
    ASSERT_TRUE(f.view->activeTextDraft());
    EXPECT_EQ(f.view->activeTextDraft()->text, "Hi\nyou");
    EXPECT_FALSE(f.view->draftOverlays().textPreview.isNull());
    // Typing shows only in the preview; the layer still has no image data.
    EXPECT_FALSE(f.project().layers.front().bitmapPNGData);

    // Escape with a modifier is typing's business; a bare Escape commits.
    QTest::keyClick(f.editor(), Qt::Key_Escape, Qt::ShiftModifier);
    ASSERT_TRUE(f.view->activeTextDraft());
    QTest::keyClick(f.editor(), Qt::Key_Escape);
    EXPECT_FALSE(f.view->activeTextDraft());
    EXPECT_TRUE(f.editor()->isHidden());
    // All the key presses together make a single history entry.
    EXPECT_EQ(historyTitles(*f.store, f.projectID), QStringList({"New", "Text"}));
    EXPECT_EQ(f.store->history(f.projectID).entries.back().symbolName, "textformat");
    // Two lines of 20-pixel text inside the 160 x 60 box at (10, 10), nothing outside it.
    EXPECT_GT(f.inkIn(QRect(10, 10, 60, 22)), 20);
    EXPECT_GT(f.inkIn(QRect(10, 32, 60, 24)), 20);
    // The strips above and to the left of the box must stay empty.
    EXPECT_EQ(f.inkIn(QRect(0, 0, 200, 10)), 0);
    EXPECT_EQ(f.inkIn(QRect(0, 0, 10, 100)), 0);
}

TEST(CanvasTextDraftTest, PreviewShowsTheCommitsPixels)
{
    TextCanvas f;
    click(f, {20, 30});
    f.type("Ab c");
    // Taken before the commit, which closes the draft the preview belongs to.
    const QImage preview = f.view->draftOverlays().textPreview;
    f.view->commitActiveText();
    const QImage layer = f.layerImage();
    ASSERT_FALSE(preview.isNull());
    ASSERT_FALSE(layer.isNull());
    // The preview is in canvas pixels: 160 x 60 even though the view is at zoom 2.
    EXPECT_EQ(preview.size(), QSize(160, 60));
    // The box ends at (180, 90), inside the 200 x 100 canvas, so the copy covers all of it.
    // Converting both sides to one format keeps a difference in storage from failing the
    // comparison.
    EXPECT_EQ(layer.copy(20, 30, 160, 60).convertToFormat(QImage::Format_ARGB32_Premultiplied),
              preview.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

TEST(CanvasTextDraftTest, DraftsThatCannotDrawLeaveNothing)
{
    enum class Case { blank, hiddenLayer, lockedLayer, deletedLayer };
    for (const Case c : {Case::blank, Case::hiddenLayer, Case::lockedLayer, Case::deletedLayer}) {
        TextCanvas f;
        click(f, {10, 10});
        // Spaces and a line break make the text non-empty, yet there is nothing to draw.
        if (c == Case::blank) {
            f.type(" ");
            QTest::keyClick(f.editor(), Qt::Key_Return);
            f.type("  ");
        } else {
            f.type("Hello");
        }
        if (c == Case::hiddenLayer)
            changeLayer(f, [](PaintLayer& l) { l.isVisible = false; });
        if (c == Case::lockedLayer)
            changeLayer(f, [](PaintLayer& l) { l.isLocked = true; });
        if (c == Case::deletedLayer) {
            PaintProject p = f.project();
            // A new ID for the only layer leaves the draft's layerID matching none, as if its
            // layer were gone.
            p.layers.front().id = QUuid::createUuid();
            f.store->setOpenProject(0, p);
        }
        // Changing the layer does not close the draft by itself; the tool change below does.
        ASSERT_TRUE(f.view->activeTextDraft()) << int(c);
        f.store->setSelectedTool(PaintTool::paintbrush);
        EXPECT_FALSE(f.view->activeTextDraft());
        EXPECT_FALSE(f.project().layers.front().bitmapPNGData) << int(c);
        EXPECT_EQ(historyTitles(*f.store, f.projectID), QStringList({"New"})) << int(c);
    }
}

TEST(CanvasTextDraftTest, CommitDrawsIntoTheLayerItOpenedOn)
{
    TextCanvas f;
    const QUuid second = addEmptyLayer(f, "Layer 2");
    click(f, {10, 10});
    f.type("Layer");
    // project() is read-only, so the selection is changed on a copy that then replaces the stored
    // project.
    PaintProject p = f.project();
    p.selectedLayerID = second;
    f.store->setOpenProject(0, p);
    // A second click commits the first draft, then opens one on the newly selected layer.
    click(f, {100, 60});
    EXPECT_TRUE(f.project().layers[0].bitmapPNGData);
    EXPECT_FALSE(f.project().layers[1].bitmapPNGData);
    ASSERT_TRUE(f.view->activeTextDraft());
    EXPECT_EQ(f.view->activeTextDraft()->layerID, second);
    EXPECT_EQ(historyTitles(*f.store, f.projectID), QStringList({"New", "Text"}));
}

TEST(CanvasTextDraftTest, UndoMidDraftStepsTheProjectBackAndKeepsTheTyping)
{
    TextCanvas f;
    f.store->setSelectedTool(PaintTool::paintbrush);
    f.store->setBrushSize(6);
    // This dab is the history step that the undo below takes back.
    click(f, {150, 80});
    f.store->setSelectedTool(PaintTool::text);
    click(f, {10, 10});
    f.type("Keep");

    // The shortcut reaches the menu's Undo, which acts on the project's history only.
    QAction undo(f.view.get());
    // The action is declared after the fixture, so it is destroyed first and leaves its parent
    // view before the view deletes its children.
    undo.setShortcut(QKeySequence::Undo);
    f.view->addAction(&undo);
    QObject::connect(&undo, &QAction::triggered, [&] { f.store->undo(f.projectID); });
    f.editor()->setFocus();
    QTest::keyClick(f.editor(), Qt::Key_Z, Qt::ControlModifier);

    EXPECT_FALSE(f.project().layers.front().bitmapPNGData);
    ASSERT_TRUE(f.view->activeTextDraft());
    EXPECT_EQ(f.view->activeTextDraft()->text, "Keep");
    EXPECT_EQ(f.editor()->toPlainText(), "Keep");

    f.view->commitActiveText();
    EXPECT_GT(f.inkIn(QRect(10, 10, 100, 30)), 20);
    // The dab was at (150, 80), in the middle of this square. Committing the text must not bring
    // it back.
    EXPECT_EQ(f.inkIn(QRect(140, 70, 20, 20)), 0);
    // The text step takes the place of the undone brush step.
    EXPECT_EQ(historyTitles(*f.store, f.projectID), QStringList({"New", "Text"}));
}

TEST(CanvasTextDraftTest, HandlesMoveAndResizeTheTextArea)
{
    struct Case {
        const char* handle;
        QPointF delta; // screen points at zoom 4
        CanvasPoint point;
        QSizeF box;
    };
    // Deltas are divided by the zoom of 4, so {40, 20} moves the corner by (10, 5) from (10, 10)
    // to (20, 15). Moving by {-400, 4000} stops at x 0 and y 100 - 60 = 40. The bottom handle
    // would take the height from 60 to -40, which becomes 32. The corner handle is held to a width
    // of 200 - 10 = 190.
    const Case cases[] = {
        {"textMoveHandle", {40, 20}, {20, 15}, {160, 60}},
        {"textMoveHandle", {1, 1}, {10, 10}, {160, 60}},         // under 2 points: no move
        {"textMoveHandle", {-400, 4000}, {0, 40}, {160, 60}},   // stays on the canvas
        {"textRightHandle", {40, 40}, {10, 10}, {170, 60}},      // width only
        {"textBottomHandle", {40, -400}, {10, 10}, {160, 32}},   // height only, at least 32
        {"textCornerHandle", {4000, 40}, {10, 10}, {190, 70}},   // both, up to the canvas edge
    };
    for (const Case& c : cases) {
        TextCanvas f(200, 100, 4);
        f.store->setTextFontSize(10);
        click(f, {10, 10});
        ASSERT_TRUE(f.view->activeTextDraft());
        QApplication::processEvents();
        auto* handle = f.view->findChild<DraftHandle*>(QString::fromLatin1(c.handle));
        ASSERT_TRUE(handle);
        dragHandle(handle, c.delta, {}, 4);
        ASSERT_TRUE(f.view->activeTextDraft());
        EXPECT_EQ(f.view->activeTextDraft()->point, c.point) << c.handle << " " << c.delta.x();
        EXPECT_EQ(f.view->activeTextDraft()->textBoxSize, c.box) << c.handle << " " << c.delta.x();
        // Dragging a handle changes only the draft, so nothing is recorded yet.
        EXPECT_EQ(historyTitles(*f.store, f.projectID), QStringList({"New"}));
    }
}

TEST(CanvasTextDraftTest, SettingsRestyleTheOpenDraftAndTheEditorFollowsTheZoom)
{
    TextCanvas f(400, 300, 2);
    click(f, {10, 10});
    f.type("Hi");
    f.store->setPrimaryColor(ColorValue{1, 0, 0, 1});
    f.store->setTextFontSize(40);
    f.store->setTextBold(true);
    f.store->setTextAlignment(CanvasTextAlignment::center);
    ASSERT_TRUE(f.view->activeTextDraft());
    const CanvasTextDraft& d = *f.view->activeTextDraft();
    EXPECT_EQ(d.color, (ColorValue{1, 0, 0, 1}));
    EXPECT_EQ(d.fontSize, 40);
    EXPECT_TRUE(d.isBold);
    EXPECT_EQ(d.alignment, CanvasTextAlignment::center);
    EXPECT_EQ(d.textBoxSize, QSizeF(160, 60)); // a larger font does not grow the box
    EXPECT_EQ(d.text, "Hi");
    EXPECT_EQ(historyTitles(*f.store, f.projectID), QStringList({"New"}));

    // At zoom 2 the editor lays the text out at 80 pixels and wraps at 320.
    QApplication::processEvents();
    // The box width of 160 times the zoom of 2.
    EXPECT_EQ(f.editor()->lineWrapColumnOrWidth(), 320);
    EXPECT_NEAR(QFontInfo(f.editor()->document()->defaultFont()).pixelSize(), 80, 1);
    EXPECT_EQ(f.editor()->width(), 320);
    f.store->setZoomScale(1);
    QApplication::processEvents();
    // The box is still 160 canvas pixels wide; only its size on screen is halved.
    EXPECT_EQ(f.editor()->lineWrapColumnOrWidth(), 160);
    EXPECT_EQ(f.editor()->toPlainText(), "Hi");
}

TEST(CanvasTextDraftTest, ToolChangesAndEscapeCloseOnlyTheirDrafts)
{
    TextCanvas f;
    click(f, {10, 10});
    f.type("One");
    // Escape reaches the canvas's Escape view too: the text draft is committed.
    QTest::keyClick(f.view.get(), Qt::Key_Escape);
    EXPECT_FALSE(f.view->activeTextDraft());
    EXPECT_EQ(historyTitles(*f.store, f.projectID), QStringList({"New", "Text"}));

    click(f, {10, 50});
    f.type("Two");
    // The second draft's typing is as invisible as the first's: only the preview shows.
    EXPECT_EQ(f.editor()->currentCharFormat().foreground().color().alpha(), 0);
    f.store->setSelectedTool(PaintTool::shapes); // commits the text
    EXPECT_FALSE(f.view->activeTextDraft());
    EXPECT_EQ(historyTitles(*f.store, f.projectID), QStringList({"New", "Text", "Text"}));
    // The finished drag leaves an open shape draft, which is recorded only when the tool changes.
    drag(f, {120, 10}, {150, 40});
    ASSERT_TRUE(f.view->activeShapeDraft());
    f.store->setSelectedTool(PaintTool::text); // commits the shape
    EXPECT_FALSE(f.view->activeShapeDraft());
    EXPECT_EQ(historyTitles(*f.store, f.projectID), QStringList({"New", "Text", "Text", "Shapes"}));
}

TEST(CanvasTextDraftTest, PastedStyledTextBringsItsCharactersOnly)
{
    TextCanvas f;
    click(f, {10, 10});
    auto* mime = new QMimeData;
    // Both formats are offered, so an editor that accepted rich text could pick up the bold, the
    // size and the colour.
    mime->setHtml("<b style='color:#00ff00;font-size:40px'>Big</b>");
    mime->setText("Big");
    // The clipboard takes ownership of the mime data, so the test does not delete it.
    QApplication::clipboard()->setMimeData(mime);
    f.editor()->paste();
    ASSERT_TRUE(f.view->activeTextDraft());
    EXPECT_EQ(f.view->activeTextDraft()->text, "Big");
    // The draft's own style applies to all of it: nothing green reaches the layer.
    f.view->commitActiveText();
    const QImage image = f.layerImage();
    ASSERT_FALSE(image.isNull());
    // The draft's colour is black, whose green channel is 0, so a pixel above 100 could only come
    // from the pasted style.
    int green = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            green += image.pixelColor(x, y).green() > 100;
    EXPECT_EQ(green, 0);
    // Proves the text was drawn at all; an empty layer would also have no green pixels.
    EXPECT_GT(f.inkIn(QRect(10, 10, 60, 25)), 20);
}
