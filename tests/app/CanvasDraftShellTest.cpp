#include "AppShellTestSupport.h"

#include "app/StandardWindowContent.h"

#include "views/CanvasDraftOverlays.h"
#include "views/CanvasView.h"
#include "views/InlineCanvasTextEditor.h"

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

// The text draft inside the real editor window: the editor takes the keyboard, the window's
// Undo reaches the project's history while the typing stays, and Escape commits.
TEST_F(ShellTest, TextDraftInTheEditorWindowTypesUndoesTheProjectAndCommits)
{
    makeModel();
    installStandardWindowContent(windows());
    PaintProject project = shellProject("Poster");
    project.canvasWidth = 200;
    project.canvasHeight = 120;
    open({project});
    store().recordHistory(project.id, "New", "doc");
    windows().showEditorWindow();
    QMainWindow* editor = windows().editorWindow();
    ASSERT_NE(editor, nullptr);
    QApplication::setActiveWindow(editor);
    settle();
    auto* canvas = editor->findChild<CanvasView*>();
    ASSERT_NE(canvas, nullptr);
    store().setZoomScale(1);
    settle();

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
