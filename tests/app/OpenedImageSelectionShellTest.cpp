#include "AppShellTestSupport.h"

#include "app/StandardWindowContent.h"

#include "views/canvas/CanvasView.h"

#include <QImage>
#include <QTest>

#include <functional>

namespace {

struct Way {
    const char* name;
    std::function<void(CanvasView& canvas, AppCommands& commands)> endSelection;
};

}

// An image opens as a project with its whole canvas selected, ready to be moved. Ending that
// selection, whichever way, leaves the pixels as the file holds them: the project stays saved,
// and closing it asks nothing.
TEST_F(ShellTest, EndingTheSelectionAnOpenedImageStartsWithLeavesItSaved)
{
    QTemporaryDir folder;
    QImage pixels(40, 30, QImage::Format_ARGB32);
    pixels.fill(QColor(30, 120, 200));
    const QString path = folder.filePath(QStringLiteral("Photo.png"));
    ASSERT_TRUE(pixels.save(path));

    const Way ways[] = {
        {"Escape", [](CanvasView& canvas, AppCommands&) { QTest::keyClick(canvas.viewport(), Qt::Key_Escape); }},
        {"a click outside the canvas",
         [this](CanvasView& canvas, AppCommands&) {
             store().setSelectedTool(PaintTool::rectangleSelect);
             const QPoint outside = (canvas.canvasOriginInViewport() - QPointF(6, 6)).toPoint();
             ASSERT_TRUE(canvas.viewport()->rect().contains(outside));
             QTest::mouseClick(canvas.viewport(), Qt::LeftButton, {}, outside);
         }},
        {"Deselect", [](CanvasView&, AppCommands& commands) { commands.dropSelection->trigger(); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        makeModel();
        installStandardWindowContent(windows());
        const std::optional<PaintProject> opened = store().createProject(QUrl::fromLocalFile(path));
        ASSERT_TRUE(opened);
        windows().showEditorWindow();
        QMainWindow* editor = windows().editorWindow();
        ASSERT_NE(editor, nullptr);
        QApplication::setActiveWindow(editor);
        ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == editor; }));
        settle();
        auto* canvas = editor->findChild<CanvasView*>();
        ASSERT_NE(canvas, nullptr);
        ASSERT_TRUE(store().openProjects().front().isCanvasSelected);
        ASSERT_FALSE(store().hasUnsavedChanges(opened->id));

        way.endSelection(*canvas, windows().commands());
        settle();
        const PaintProject& project = store().openProjects().front();
        EXPECT_FALSE(project.isCanvasSelected || project.pixelSelection || project.floatingSelection)
            << "the selection ended";
        EXPECT_FALSE(store().hasUnsavedChanges(opened->id));

        windows().closeActiveProject();
        EXPECT_TRUE(panels->alerts.empty()) << "closing asks nothing";
        EXPECT_TRUE(store().openProjects().empty());
        panels->alerts.clear();
        settle(); // the closed editor window goes before the model it shows
        model.reset();
    }
}
