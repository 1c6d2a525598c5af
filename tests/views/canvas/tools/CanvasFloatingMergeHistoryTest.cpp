/*
 * Checks that tools started over floating pixels keep history and project in step. A fixture
 * pastes red pixels over a blue layer and keeps a copy of the project at that moment. Each test
 * then drives pointer, key and store calls from inside a running event loop, and afterwards
 * compares the recorded titles, the selected history entry and the layer's pixels with what is
 * expected. Undo must lead back to the copy and redo to the end state. The fixture has to be built
 * before a tool is chosen, since its paste supplies the floating pixels and the step that titles
 * are counted from.
 */
#include "CanvasSelectionTestSupport.h"

#include "views/canvas/CanvasDraftOverlays.h"
#include "views/canvas/InlineCanvasTextEditor.h"

#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>

// A tool that starts over floating pixels merges them into their layer. Whatever the tool then
// records, or does not, the history's selected step is the project as it stands, and undo and
// redo go through exactly the states recorded.
namespace {

// Runs the steps as the program runs them: from inside a running event loop.
void insideEventLoop(const std::function<void()>& steps)
{
    QEventLoop loop;
    // The zero timer fires only once exec() below is running, so the steps see a live event loop.
    // Capturing by reference works because exec() does not return before the lambda has run.
    QTimer::singleShot(0, &loop, [&] {
        struct Quit {
            QEventLoop& loop;
            // Quitting from a destructor ends the loop however steps() is left; without it exec()
            // would block the test for ever.
            ~Quit() { loop.quit(); }
        } quit{loop};
        steps();
    });
    loop.exec();
}

QImage solid(int width, int height, QColor color)
{
    // QImage leaves new pixels uninitialised, so the fill has to come before any read.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// A 50 × 40 canvas at zoom 4 whose one layer is blue, with a red 6 × 6 image pasted at (10, 10)
// and floating: the history ends in "Paste", the project as the paste left it.
struct FloatingCanvas : SelectionCanvas {
    // The whole project copied right after the paste; undoing every later step has to give a
    // project equal to it.
    PaintProject pasted;

    explicit FloatingCanvas(bool layerHidden)
        : SelectionCanvas(50, 40, QSize(900, 700), 4)
    {
        // Colour and visibility are set before the paste, so the "Paste" step already contains
        // them and an undo back to it keeps them.
        edit([&](PaintProject& p) {
            p.layers.front().bitmapPNGData = PngCodec::encode(solid(50, 40, Qt::blue));
            p.layers.front().isVisible = !layerHidden;
        });
        show();
        QApplication::setActiveWindow(view.get());
        const PngData red = *PngCodec::encode(solid(6, 6, Qt::red));
        // The image covers pixels 10 to 15 both ways, so (12, 12), which the tests read, is red
        // once merged and blue if the merge is lost.
        store->pasteImageIntoActiveProject(PastedImage{red, 6, 6, 10, 10}, false);
        pasted = project();
    }

    PaintHistoryState history() const { return store->history(projectID); }
    // The titles recorded after the paste's step, up to the selected one, comma-separated.
    std::string titlesAfterPaste() const
    {
        const PaintHistoryState h = history();
        QStringList titles;
        bool afterPaste = false;
        // Stops at the selected index, so steps that were undone and wait for redo are not listed.
        // With no selected step (a negative index) the result is empty.
        for (int i = 0; i <= h.selectedIndex && i < int(h.entries.size()); ++i) {
            if (afterPaste)
                titles << h.entries[size_t(i)].title;
            // Set after the append above, so "Paste" itself stays out of the list: New, Paste,
            // Shapes gives "Shapes".
            afterPaste = afterPaste || h.entries[size_t(i)].title == QStringLiteral("Paste");
        }
        return titles.join(QStringLiteral(", ")).toStdString();
    }
    bool selectedStepIsTheProject() const
    {
        // Compares whole projects, not just titles. The index is tested for being negative before
        // the cast to size_t, which would turn it into a huge value.
        const PaintHistoryState h = history();
        return h.selectedIndex >= 0 && size_t(h.selectedIndex) < h.entries.size()
            && h.entries[size_t(h.selectedIndex)].project == project();
    }
    QColor layerPixel(int x, int y) const { return layerImage().pixelColor(x, y); }
};

// One row of the table: the starting state, the gesture, and what history and layer must show
// afterwards.
struct ToolCase {
    const char* name;
    bool layerHidden;
    PaintTool tool;
    std::function<void(FloatingCanvas&)> act;
    // The steps recorded after "Paste".
    QStringList steps;
    std::string stepsText() const { return steps.join(QStringLiteral(", ")).toStdString(); }
    // The pasted pixels are in the layer (else they still float).
    bool merged;
};

// A drag with a single point, so the pointer never travels.
void clickAt(FloatingCanvas& f, QPointF at) { f.drag({f.point(at.x(), at.y())}); }

void dragShape(FloatingCanvas& f) { f.drag({f.point(25, 20), f.point(35, 30)}); }

}

TEST(CanvasFloatingMergeHistoryTest, EveryToolStartedOverFloatingPixelsLeavesTheHistoryOnTheProject)
{
    // Expected steps follow one pattern: a tool that records its own result at once holds the
    // merge in that step, while one that records nothing, or only later, leaves a separate "Drop
    // Selection" first. The text tool does not merge at all.
    const ToolCase cases[] = {
        {"a paintbrush stroke holds the merge in its own step", false, PaintTool::paintbrush,
         [](FloatingCanvas& f) { f.drag({f.point(30, 5), f.point(40, 5)}); }, {"Paintbrush"}, true},
        {"a paintbrush stroke on a hidden layer paints nothing", true, PaintTool::paintbrush,
         [](FloatingCanvas& f) { f.drag({f.point(30, 5), f.point(40, 5)}); }, {"Drop Selection"}, true},
        {"a right-button pencil stroke on a hidden layer paints nothing", true, PaintTool::pencil,
         [](FloatingCanvas& f) {
             // Sent by hand to use the right button. As in Qt's own events, a move names no
             // changed button but lists the held one, and the release lists none held.
             f.send(QEvent::MouseButtonPress, f.point(30, 5), Qt::RightButton, Qt::RightButton);
             f.send(QEvent::MouseMove, f.point(40, 5), Qt::NoButton, Qt::RightButton);
             f.send(QEvent::MouseButtonRelease, f.point(40, 5), Qt::RightButton, Qt::NoButton);
         },
         {"Drop Selection"}, true},
        {"an eraser drag on a hidden layer erases nothing", true, PaintTool::eraser,
         [](FloatingCanvas& f) { f.drag({f.point(30, 5), f.point(40, 5)}); }, {"Drop Selection"}, true},
        {"a line", false, PaintTool::lineCurve, [](FloatingCanvas& f) { f.drag({f.point(30, 5), f.point(40, 9)}); },
         {"Line/Curve"}, true},
        {"a shape draft left open", false, PaintTool::shapes, dragShape, {"Drop Selection"}, true},
        {"a shape draft then committed by a change of tool", false, PaintTool::shapes,
         [](FloatingCanvas& f) {
             dragShape(f);
             f.store->setSelectedTool(PaintTool::paintbrush);
         },
         {"Drop Selection", "Shapes"}, true},
        {"a shape draft then committed by the next shapes drag", false, PaintTool::shapes,
         [](FloatingCanvas& f) {
             dragShape(f);
             // This drag commits the first draft and leaves its own open, hence one "Shapes" step
             // and not two.
             f.drag({f.point(2, 2), f.point(8, 8)});
         },
         {"Drop Selection", "Shapes"}, true},
        {"a shape draft then dropped, its layer hidden meanwhile", false, PaintTool::shapes,
         [](FloatingCanvas& f) {
             dragShape(f);
             // Hiding the layer while the draft is open means the commit below adds no "Shapes"
             // step.
             f.store->applySelectedLayerProperties(LayerPropertiesDialogResult{QStringLiteral("Layer 1"), 1, false, false});
             f.view->commitActiveShape();
         },
         {"Drop Selection", "Layer Properties"}, true},
        {"a shapes drag too small for a draft", false, PaintTool::shapes,
         [](FloatingCanvas& f) { f.drag({f.point(25, 20), f.point(25.1, 30)}); }, {"Drop Selection"}, true},
        {"a shapes drag on a hidden layer", true, PaintTool::shapes, dragShape, {"Drop Selection"}, true},
        {"a paint bucket fill", false, PaintTool::paintBucket, [](FloatingCanvas& f) { clickAt(f, {40, 30}); },
         {"Paint Bucket"}, true},
        {"a paint bucket click on a hidden layer", true, PaintTool::paintBucket,
         [](FloatingCanvas& f) { clickAt(f, {40, 30}); }, {"Drop Selection"}, true},
        {"a rectangle selection drag", false, PaintTool::rectangleSelect,
         [](FloatingCanvas& f) { f.drag({f.point(30, 20), f.point(40, 30)}); }, {"Select"}, true},
        {"a rectangle selection click", false, PaintTool::rectangleSelect,
         [](FloatingCanvas& f) { clickAt(f, {40, 30}); }, {"Drop Selection"}, true},
        {"a lasso drag along a pixel edge, which makes no region", false, PaintTool::lassoSelect,
         [](FloatingCanvas& f) { f.drag({f.point(30.1, 20), f.point(35, 20)}); }, {"Drop Selection"}, true},
        {"text typed and committed leaves the pixels floating", false, PaintTool::text,
         [](FloatingCanvas& f) {
             clickAt(f, {30, 20});
             // The keys go straight to the editor widget, which the click before has to have
             // opened.
             QTest::keyClicks(f.view->draftOverlays().textEditor, QStringLiteral("Hi"));
             f.view->commitActiveText();
         },
         {"Text"}, false},
        {"a text box opened and left empty", false, PaintTool::text,
         [](FloatingCanvas& f) {
             clickAt(f, {30, 20});
             // Changing tool closes the empty box without a step, so this row's undo and redo
             // loops run zero times.
             f.store->setSelectedTool(PaintTool::paintbrush);
         },
         {}, false},
    };
    for (const ToolCase& c : cases) {
        // A new canvas for each row, so no history or draft carries over from the one before.
        FloatingCanvas f(c.layerHidden);
        ASSERT_TRUE(f.selectedStepIsTheProject()) << c.name;
        f.store->setSelectedTool(c.tool);
        insideEventLoop([&] { c.act(f); });

        EXPECT_EQ(f.titlesAfterPaste(), c.stepsText()) << c.name;
        EXPECT_TRUE(f.selectedStepIsTheProject()) << c.name;
        EXPECT_EQ(!f.project().floatingSelection, c.merged) << c.name;
        if (c.merged) {
            EXPECT_EQ(f.layerPixel(12, 12), QColor(Qt::red)) << c.name;
        }

        // Undo goes back to the paste's floating pixels, redo to the end, through exactly the
        // states recorded.
        const PaintProject end = f.project();
        // As many undos as recorded steps: "Drop Selection, Shapes" takes two back to the paste
        // and two forward again.
        const int later = int(c.steps.size());
        insideEventLoop([&] {
            for (int i = 0; i < later; ++i)
                f.store->undo(f.projectID);
        });
        EXPECT_TRUE(f.project() == f.pasted) << c.name;
        EXPECT_TRUE(f.selectedStepIsTheProject()) << c.name;
        insideEventLoop([&] {
            for (int i = 0; i < later; ++i)
                f.store->redo(f.projectID);
        });
        EXPECT_TRUE(f.project() == end) << c.name;
        EXPECT_TRUE(f.selectedStepIsTheProject()) << c.name;
    }
}

// A command that comes during a drag (an undo from the keyboard, say) finds the merge the drag
// made already recorded: it undoes the merge, not the paste before it.
TEST(CanvasFloatingMergeHistoryTest, AnUndoDuringADragThatPaintsNothingUndoesTheMerge)
{
    // On a hidden layer the stroke records nothing of its own, so the merge is the only step there
    // is to undo.
    FloatingCanvas f(true);
    f.store->setSelectedTool(PaintTool::paintbrush);
    insideEventLoop([&] {
        f.press(f.point(30, 5));
        f.move(f.point(35, 5));
        // A failed ASSERT here leaves only the lambda; the loop still quits and the checks after
        // it run.
        ASSERT_FALSE(f.project().floatingSelection);
        // The button is still down: the undo brings the floating pixels back in the middle of the
        // drag.
        f.store->undo(f.projectID);
        EXPECT_TRUE(f.project() == f.pasted);
        f.move(f.point(40, 5));
        f.release(f.point(40, 5));
    });
    // The drag's later steps merged the pixels again, and recorded it again.
    EXPECT_EQ(f.titlesAfterPaste(), "Drop Selection");
    EXPECT_TRUE(f.selectedStepIsTheProject());
    insideEventLoop([&] { f.store->undo(f.projectID); });
    EXPECT_TRUE(f.project() == f.pasted);
    insideEventLoop([&] { f.store->redo(f.projectID); });
    EXPECT_FALSE(f.project().floatingSelection);
    EXPECT_EQ(f.layerPixel(12, 12), QColor(Qt::red));
}

// Another tab taken during the drag: the merge is recorded in the project it was made in.
TEST(CanvasFloatingMergeHistoryTest, ATabSwitchDuringTheDragRecordsTheMergeWhereItWasMade)
{
    FloatingCanvas f(true);
    PaintProject other = f.pasted;
    // The copy needs its own id to count as a second project. Its floating pixels and selection
    // are cleared below, so only the first project has anything to merge.
    other.id = QUuid::createUuid();
    other.floatingSelection.reset();
    other.pixelSelection.reset();
    other.isCanvasSelected = false;
    f.store->setSelectedTool(PaintTool::paintbrush);
    insideEventLoop([&] {
        std::vector<PaintProject> open = f.store->openProjects();
        open.push_back(other);
        f.store->setOpenProjects(open);
        // Gives the second project one entry, the baseline for the count at the end.
        f.store->recordHistory(other.id, QStringLiteral("New"), QStringLiteral("doc"));
        f.press(f.point(30, 5));
        // The switch falls between press and release, so the release arrives while the other
        // project is active.
        f.store->setActiveProjectID(other.id);
        f.release(f.point(30, 5));
    });
    EXPECT_EQ(f.titlesAfterPaste(), "Drop Selection");
    EXPECT_TRUE(f.selectedStepIsTheProject());
    // Still just "New": the merge did not end up in the project that was active at the release.
    EXPECT_EQ(f.store->history(other.id).entries.size(), 1u);
}
