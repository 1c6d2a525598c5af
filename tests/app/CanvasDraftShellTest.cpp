#include "AppShellTestSupport.h"

#include "app/StandardWindowContent.h"

#include "views/canvas/CanvasDraftOverlays.h"
#include "views/canvas/CanvasView.h"
#include "views/canvas/InlineCanvasTextEditor.h"

#include <QMouseEvent>
#include <QTest>

#include <cmath>

namespace {

void clickCanvas(CanvasView* canvas, double x, double y)
{
    const QPointF o = canvas->canvasOriginInViewport();
    const double z = canvas->effectiveZoom();
    const QPoint p(int(std::floor(o.x() + x * z)), int(std::floor(o.y() + y * z)));
    QTest::mouseClick(canvas->viewport(), Qt::LeftButton, {}, p);
}

}

// The real editor window on a 200 × 120 project whose history starts with `firstEntry`, at zoom 1.
class CanvasDraftShellTest : public ShellTest {
protected:
    void showEditor(const QString& firstEntry)
    {
        makeModel();
        installStandardWindowContent(windows());
        project = shellProject("Poster");
        project.canvasWidth = 200;
        project.canvasHeight = 120;
        open({project});
        store().recordHistory(project.id, firstEntry, "doc");
        windows().showEditorWindow();
        QMainWindow* editor = windows().editorWindow();
        ASSERT_NE(editor, nullptr);
        QApplication::setActiveWindow(editor);
        settle();
        canvas = editor->findChild<CanvasView*>();
        ASSERT_NE(canvas, nullptr);
        store().setZoomScale(1);
        settle();
    }

    PaintProject project;
    CanvasView* canvas = nullptr;
};

// The text draft inside the real editor window: the editor takes the keyboard, the window's
// Undo reaches the project's history while the typing stays, and Escape commits.
TEST_F(CanvasDraftShellTest, TextDraftInTheEditorWindowTypesUndoesTheProjectAndCommits)
{
    ASSERT_NO_FATAL_FAILURE(showEditor("New"));

    store().setSelectedTool(PaintTool::paintbrush);
    clickCanvas(canvas, 150, 100);
    ASSERT_EQ(store().history(project.id).entries.size(), 2u);
    store().setSelectedTool(PaintTool::text);
    clickCanvas(canvas, 10, 10);
    ASSERT_TRUE(canvas->activeTextDraft());
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == canvas->draftOverlays().textEditor.data(); }));

    QTest::keyClicks(QApplication::focusWidget(), "Hi");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(store().openProjects().front().layers.front().bitmapPNGData) << "the stroke is undone";
    ASSERT_TRUE(canvas->activeTextDraft());
    EXPECT_EQ(canvas->activeTextDraft()->text, "Hi");

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(canvas->activeTextDraft());
    const PaintHistoryState history = store().history(project.id);
    ASSERT_FALSE(history.entries.empty());
    EXPECT_EQ(history.entries.back().title, "Text");
    EXPECT_TRUE(store().openProjects().front().layers.front().bitmapPNGData);
}

// Closing a project that only has typing in an open text draft: the draft is drawn first, so
// the project counts as changed and the question is asked, instead of the text being lost.
TEST_F(CanvasDraftShellTest, ClosingWithAnOpenTextDraftAsksAboutIt)
{
    ASSERT_NO_FATAL_FAILURE(showEditor("New Project"));

    store().setSelectedTool(PaintTool::text);
    clickCanvas(canvas, 10, 10);
    ASSERT_TRUE(canvas->activeTextDraft());
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == canvas->draftOverlays().textEditor.data(); }));
    QTest::keyClicks(QApplication::focusWidget(), "Hi");

    panels->alertAnswers = {2}; // Cancel
    windows().closeActiveProject();
    ASSERT_EQ(panels->alerts.size(), 1u) << "the typed text makes the project one to ask about";
    ASSERT_EQ(store().openProjects().size(), 1u);
    EXPECT_FALSE(canvas->activeTextDraft());
    const PaintHistoryState history = store().history(project.id);
    EXPECT_EQ(history.entries.back().title, "Text");
    EXPECT_TRUE(store().openProjects().front().layers.front().bitmapPNGData);
}
