/*
 * These two tests open a PNG from a temporary folder and start from the state an opened image has:
 * its canvas is selected and nothing is unsaved. Each pass of their loops builds a model with
 * makeModel, installs the window content, acts through widgets or menu actions, closes the
 * project, settles and resets the model, so passes share only the file on disk. The first test
 * ends the selection and expects no change to save; the second flips, saves and reads the file
 * back.
 */
#include "AppShellTestSupport.h"

#include "app/StandardWindowContent.h"
#include "stores/SelectionStates.h"
#include "views/canvas/CanvasShownRender.h"

#include "views/canvas/CanvasView.h"

#include <QAction>
#include <QImage>
#include <QTest>

#include <functional>

namespace {

struct Way {
    const char* name;
    // Returns void, as the ASSERT macros inside these lambdas need; a failed one leaves only the
    // lambda, and the test then goes on to its own checks.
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
             // Six viewport pixels up and left of the canvas corner. The check below makes sure
             // that point is still in the viewport, because a click beyond it would not test the
             // canvas view.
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
        // Activation arrives through the event loop, so it is awaited before a key or a click is
        // sent.
        ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == editor; }));
        settle();
        auto* canvas = editor->findChild<CanvasView*>();
        ASSERT_NE(canvas, nullptr);
        ASSERT_TRUE(store().openProjects().front().isCanvasSelected);
        ASSERT_FALSE(store().hasUnsavedChanges(opened->id));

        way.endSelection(*canvas, windows().commands());
        settle();
        // Read anew after the events have settled. The reference must not be used once
        // closeActiveProject has run, since openProjects is empty from then on.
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

// A photo opened from the File menu arrives with its whole canvas selected. Flip Horizontal or
// Flip Vertical from the Image menu then mirrors it on the canvas, and Save writes the mirrored
// photo over the file.
TEST_F(ShellTest, AFlipOfAPhotoAsItOpensIsShownAndSaved)
{
    QTemporaryDir folder;
    QImage photo(64, 48, QImage::Format_ARGB32);
    // The colours vary along both axes, so a missing flip or one on the wrong axis shows up. For
    // instance the top left pixel is (0, 0, 0) and the top right one, x = 63, is (27, 21, 181); a
    // horizontal flip swaps them.
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, qRgb((x * 37 + y) % 256, (y * 53 + x / 3) % 256, (x * 11 + y * 7) % 256));
    const QString path = folder.filePath(QStringLiteral("Photo.png"));

    for (const bool horizontal : {true, false}) {
        SCOPED_TRACE(horizontal ? "Flip Horizontal" : "Flip Vertical");
        // Written again in each pass, because the pass before ended by saving its mirrored pixels
        // over this same path.
        ASSERT_TRUE(photo.save(path));
        makeModel();
        installStandardWindowContent(windows());
        AppCommands& commands = windows().commands();
        // The answer has to be in place before the action is triggered, as the open request takes
        // its path from here.
        panels->openAnswers = {QUrl::fromLocalFile(path)};
        commands.openProject->trigger();
        settle();
        ASSERT_EQ(store().openProjects().size(), 1u);
        const QUuid id = store().openProjects().front().id;
        QMainWindow* editor = windows().editorWindow();
        ASSERT_NE(editor, nullptr);
        auto* canvas = editor->findChild<CanvasView*>();
        ASSERT_NE(canvas, nullptr);
        ASSERT_TRUE(store().openProjects().front().isCanvasSelected);

        QAction* flip = horizontal ? commands.flipHorizontal : commands.flipVertical;
        ASSERT_TRUE(flip->isEnabled());
        flip->trigger();
        settle();
        EXPECT_TRUE(store().hasUnsavedChanges(id));
        EXPECT_TRUE(CanvasShownRender::canvasShowsFreshRender(store(), *canvas));
        const QImage shown = SelectionStates::selectedLayerPixels(store().openProjects().front());
        // The arguments are horizontal, then vertical: the first pass compares with mirrored(true,
        // false), the second with mirrored(false, true).
        EXPECT_TRUE(SelectionStates::samePixels(shown, photo.mirrored(horizontal, !horizontal)));

        commands.save->trigger();
        settle();
        EXPECT_FALSE(store().hasUnsavedChanges(id));
        // Loaded from disk again, so this checks what Save wrote and not what the store holds.
        const QImage saved(path);
        EXPECT_TRUE(SelectionStates::samePixels(saved, photo.mirrored(horizontal, !horizontal)))
            << "the saved file holds the mirrored photo";

        windows().closeActiveProject();
        EXPECT_TRUE(panels->alerts.empty());
        settle();
        model.reset();
    }
}
