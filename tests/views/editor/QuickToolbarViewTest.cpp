/*
 * Drives a quick toolbar with simulated clicks and wheel events, then checks button state, store
 * state and layout. The fixture holds one project store, a recorder for installed commands and a
 * bar built on both. A test changes the store or clicks a button, then reads the result from the
 * other side. Commands handed to the bar end in the recorder's counters, while actions such as
 * undo, cut and the grid toggle are checked through the store. A small window with a text field
 * stands in for keyboard focus, and the last tests place the bar inside the editor view.
 */
#include "views/editor/CommandBarTestSupport.h"
#include "views/editor/EditorContentView.h"
#include "views/editor/EditorWorkspace.h"
#include "views/widgets/HoverTooltip.h"
#include "views/editor/QuickToolbarToolOptions.h"
#include "views/editor/QuickToolbarView.h"
#include "views/editor/TextAlignmentToolbarButton.h"
#include "views/editor/ToolbarIconButton.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <QVBoxLayout>

#include <map>
#include <string>

namespace {

// Every coordinator command installed, each counting its calls under the button's title.
struct RecordingCommands {
    // A title gets an entry only when its command first runs, so comparing the whole map also
    // shows that no other command ran.
    std::map<std::string, int> calls;
    // Stays empty until Resize runs, and clearing the counters leaves it as it was.
    std::optional<ResizeDialogMode> resizeMode;

    // The lambdas capture this recorder by address, so it must stay in place and outlive whatever
    // holds the returned commands. Several sets taken from one recorder count into the same map.
    QuickToolbarCommands commands()
    {
        QuickToolbarCommands c;
        c.createNewProject = [this] { ++calls["New Project"]; };
        c.openProjectFromPanel = [this] { ++calls["Open Project"]; };
        c.openSettings = [this] { ++calls["Settings"]; };
        c.pasteImageFromClipboard = [this] { ++calls["Paste"]; };
        c.showResizeDialog = [this](ResizeDialogMode mode) {
            ++calls["Resize"];
            resizeMode = mode;
        };
        c.showAlignObjectDialog = [this] { ++calls["Align Object"]; };
        c.showColorRemovalDialog = [this] { ++calls["Color Removal"]; };
        c.showGenerativeFillDialog = [this] { ++calls["Generative Fill"]; };
        return c;
    }
};

// Listed in the bar's left-to-right order, which the first test compares index by index. The same
// strings serve as keys for finding buttons and for the recorder's counts.
const char* const allTitles[] = {
    "New Project", "Open Project", "Save", "Settings", "Cut", "Copy", "Paste", "Resize", "Align Object",
    "Color Removal", "Generative Fill", "Trim Whitespace", "Undo", "Redo", "Toggle Pixel Grid",
};

// Members are destroyed in reverse order, so the bar goes before the recorder its commands point
// to and before the store it was built on. Keep the bar declared last.
class QuickToolbarViewTest : public ::testing::Test {
protected:
    ProjectStore store{false};
    RecordingCommands recorder;
    std::unique_ptr<QuickToolbarView> bar;

    // Called by each test itself, so that a test can prepare the store first or leave the commands
    // out. Passing false gives the bar a default command set with nothing installed.
    void makeBar(bool withCommands = true)
    {
        bar = std::make_unique<QuickToolbarView>(store, withCommands ? recorder.commands() : QuickToolbarCommands());
        bar->resize(1200, QuickToolbarView::barHeight);
        bar->show();
    }

    // The button found is used without a check, so the title must be exactly one the bar knows.
    bool enabled(const char* title) const { return bar->button(QString::fromUtf8(title))->isEnabled(); }
    void click(const char* title) { QTest::mouseClick(bar->button(QString::fromUtf8(title)), Qt::LeftButton); }
};

TEST_F(QuickToolbarViewTest, FifteenButtonsInOrderWithTheirSymbolsAndHelp)
{
    makeBar();
    // Must stop the test on a mismatch, because the loop indexes the bar's list by the length of
    // the expected one.
    ASSERT_EQ(bar->buttons().size(), std::size(allTitles));
    // Starts below zero so that the first button passes even at x 0. After that each button must
    // lie strictly to the right of the one before.
    int previousX = -1;
    for (size_t index = 0; index < std::size(allTitles); ++index) {
        ToolbarIconButton* button = bar->buttons()[index];
        EXPECT_EQ(button->title(), QString::fromUtf8(allTitles[index]));
        EXPECT_GT(button->x(), previousX) << allTitles[index];
        previousX = button->x();
        EXPECT_EQ(button->size(), QSize(28, 26));
        // A button that took the focus on a click would draw it away from the text field that Cut
        // and Copy act on.
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
        // The title and the help are told by the bubble under the button, not drawn on it.
        const HoverTooltip* tip = HoverTooltip::of(button);
        ASSERT_NE(tip, nullptr) << allTitles[index];
        EXPECT_EQ(tip->title(), button->title());
        EXPECT_EQ(tip->description(), button->helpDescription());
        EXPECT_FALSE(tip->description().isEmpty());
        EXPECT_EQ(tip->placement(), HoverTooltipPlacement::below);
    }
    EXPECT_EQ(bar->button("Align Object")->systemImage(), "square.grid.3x3");
    EXPECT_EQ(bar->button("Resize")->helpDescription(), "Stretches the active image to a new pixel size.");
    EXPECT_EQ(bar->height(), 34);
    // A divider 11 points wide, with the bar's 5 points of spacing on each side, separates the groups.
    EXPECT_EQ(bar->button("Cut")->x() - bar->button("Settings")->x(), 28 + 5 + 11 + 5);
    EXPECT_EQ(bar->button("New Project")->x(), 10);
}

TEST_F(QuickToolbarViewTest, WithoutAnActiveProjectOnlyTheProjectFreeCommandsAreEnabled)
{
    makeBar();
    // One entry for each of the fifteen buttons. The first check runs with an empty store, so the
    // true entries are the buttons that need no project.
    const std::map<std::string, bool> expected = {
        {"New Project", true}, {"Open Project", true}, {"Save", false}, {"Settings", true}, {"Cut", true},
        {"Copy", true}, {"Paste", true}, {"Resize", false}, {"Align Object", false}, {"Color Removal", false},
        {"Generative Fill", false}, {"Trim Whitespace", false}, {"Undo", false}, {"Redo", false},
        {"Toggle Pixel Grid", false},
    };
    for (const auto& [title, isEnabled] : expected)
        EXPECT_EQ(enabled(title.c_str()), isEnabled) << title;

    // A project arriving enables the project commands at once; Generative Fill waits for a selection.
    openWithHistory(store, commandBarProject("A"), 1);
    for (const char* title : {"Save", "Resize", "Align Object", "Color Removal", "Trim Whitespace", "Toggle Pixel Grid"})
        EXPECT_TRUE(enabled(title)) << title;
    EXPECT_FALSE(enabled("Generative Fill"));
}

TEST_F(QuickToolbarViewTest, CommandsThatAreNotInstalledStayDisabled)
{
    makeBar(false);
    openWithHistory(store, commandBarProject("A"), 1);
    // The project is copied, changed and put back at index 0, so the bar learns of the selection
    // through the store.
    PaintProject selected = store.openProjects().front();
    // With the canvas selected, Generative Fill has what it needs from the project, and only the
    // missing command can keep it disabled.
    selected.isCanvasSelected = true;
    store.setOpenProject(0, selected);
    for (const char* title : {"New Project", "Open Project", "Settings", "Paste", "Resize", "Align Object",
                              "Color Removal", "Generative Fill"})
        EXPECT_FALSE(enabled(title)) << title;
    // The store's own commands need no installed command.
    for (const char* title : {"Save", "Cut", "Copy", "Trim Whitespace", "Toggle Pixel Grid"})
        EXPECT_TRUE(enabled(title)) << title;

    // Installing them later enables them.
    bar->setCommands(recorder.commands());
    for (const char* title : {"New Project", "Open Project", "Settings", "Paste", "Resize", "Align Object",
                              "Color Removal", "Generative Fill"})
        EXPECT_TRUE(enabled(title)) << title;
}

TEST_F(QuickToolbarViewTest, CoordinatorButtonsRunTheirOwnCommandOnce)
{
    makeBar();
    openWithHistory(store, commandBarProject("A"), 1);
    PaintProject selected = store.openProjects().front();
    // Without a selection Generative Fill would be disabled and its click would count nothing.
    selected.pixelSelection = PixelSelection{1, 1, 4, 4, std::nullopt};
    store.setOpenProject(0, selected);
    for (const char* title : {"New Project", "Open Project", "Settings", "Paste", "Resize", "Align Object",
                              "Color Removal", "Generative Fill"}) {
        // Clearing before each click lets the comparison demand exactly one entry with count 1, so
        // a button wired to a second command fails too.
        recorder.calls.clear();
        click(title);
        EXPECT_EQ(recorder.calls, (std::map<std::string, int>{{title, 1}})) << title;
    }
    EXPECT_EQ(recorder.resizeMode, ResizeDialogMode::image);
}

TEST_F(QuickToolbarViewTest, GenerativeFillFollowsTheActiveProjectsSelection)
{
    makeBar();
    openWithHistory(store, commandBarProject("A"), 1);
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*select)(PaintProject&);
        bool enabled;
    };
    const Case cases[] = {
        {"nothing selected", [](PaintProject&) {}, false},
        {"pixel selection", [](PaintProject& p) { p.pixelSelection = PixelSelection{0, 0, 3, 3, std::nullopt}; }, true},
        {"whole canvas", [](PaintProject& p) { p.isCanvasSelected = true; }, true},
    };
    // Each case starts from this unselected copy, so the whole-canvas case carries no pixel
    // selection over from the case before it.
    const PaintProject plain = store.openProjects().front();
    for (const Case& c : cases) {
        PaintProject project = plain;
        c.select(project);
        store.setOpenProject(0, project);
        EXPECT_EQ(enabled("Generative Fill"), c.enabled) << c.name;
        // Resize needs a project but no selection, so it stays enabled in all three cases.
        EXPECT_TRUE(enabled("Resize")) << c.name;
    }
}

TEST_F(QuickToolbarViewTest, UndoAndRedoFollowTheSelectedHistoryEntry)
{
    // Undo is possible when the selected index is above 0, redo when it is below the last index.
    // With three entries and one undo the index is 1, so both are possible.
    struct Case {
        const char* name;
        int entries;  // -1: no project at all
        int undoSteps;
        bool canUndo;
        bool canRedo;
    };
    const Case cases[] = {
        {"no active project", -1, 0, false, false},
        {"project without a history", 0, 0, false, false},
        {"a single entry", 1, 0, false, false},
        {"last of three selected", 3, 0, true, false},
        {"middle of three selected", 3, 1, true, true},
        {"first of three selected", 3, 2, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh store and bar for each case keep histories apart. The bar is declared second and
        // so is destroyed before its store.
        ProjectStore caseStore(false);
        QuickToolbarView caseBar(caseStore, {});
        if (c.entries >= 0) {
            const QUuid id = openWithHistory(caseStore, commandBarProject("A"), c.entries);
            for (int step = 0; step < c.undoSteps; ++step)
                caseStore.undo(id);
            // Confirms the starting point before the buttons are judged. Three entries and two
            // undos give 3 - 1 - 2 = 0, and a project without a history gives -1.
            ASSERT_EQ(caseStore.history(id).selectedIndex, c.entries - 1 - c.undoSteps);
        }
        EXPECT_EQ(caseBar.canUndo(), c.canUndo);
        EXPECT_EQ(caseBar.canRedo(), c.canRedo);
        EXPECT_EQ(caseBar.button("Undo")->isEnabled(), c.canUndo);
        EXPECT_EQ(caseBar.button("Redo")->isEnabled(), c.canRedo);
    }
}

TEST_F(QuickToolbarViewTest, UndoAndRedoStepThroughTheActiveProjectsHistory)
{
    makeBar();
    // Three entries leave index 2 selected, and the clicks below move it to 1, to 0 and back to 1.
    const QUuid id = openWithHistory(store, commandBarProject("A"), 3);
    click("Undo");
    EXPECT_EQ(store.history(id).selectedIndex, 1);
    // The open project must change along with the index, so its title is checked as well.
    EXPECT_EQ(store.openProjects().front().title, "Step 1");
    click("Undo");
    EXPECT_EQ(store.history(id).selectedIndex, 0);
    EXPECT_FALSE(enabled("Undo"));
    click("Redo");
    EXPECT_EQ(store.history(id).selectedIndex, 1);
    EXPECT_EQ(store.openProjects().front().title, "Step 1");
    EXPECT_TRUE(enabled("Undo"));
    EXPECT_TRUE(enabled("Redo"));
}

TEST_F(QuickToolbarViewTest, TheGridButtonShowsWhetherTheGridIsOn)
{
    makeBar();
    openWithHistory(store, commandBarProject("A"), 1);
    // The same pointer is read throughout, so the button has to change its symbol and active state
    // in place.
    ToolbarIconButton* grid = bar->button("Toggle Pixel Grid");
    ASSERT_FALSE(store.showsPixelGrid());
    EXPECT_EQ(grid->systemImage(), "grid");
    EXPECT_FALSE(grid->isActive());

    click("Toggle Pixel Grid");
    EXPECT_TRUE(store.showsPixelGrid());
    EXPECT_EQ(store.statusMessage(), "Pixel grid on");
    EXPECT_EQ(grid->systemImage(), "grid.circle.fill");
    EXPECT_TRUE(grid->isActive());

    // A change from elsewhere (the menu) shows as well.
    store.setShowsPixelGrid(false);
    EXPECT_EQ(grid->systemImage(), "grid");
    EXPECT_FALSE(grid->isActive());
}

// A window with the bar above a text field that has the keyboard focus and some selected text.
struct EditingWindow {
    QWidget window;
    QuickToolbarView* bar;
    QLineEdit* field;

    explicit EditingWindow(ProjectStore& store)
    {
        auto* column = new QVBoxLayout(&window);
        // No commands are installed, since Cut and Copy work without them.
        bar = new QuickToolbarView(store, {}, &window);
        column->addWidget(bar);
        field = new QLineEdit(QStringLiteral("hello world"), &window);
        column->addWidget(field);
        window.show();
        // The application reports a focus widget only for its active window, so the window is
        // shown and activated before the field asks for focus.
        QApplication::setActiveWindow(&window);
        field->setFocus();
        // Selects the first five characters, "hello", which the tests expect to find copied, cut
        // or left alone.
        field->setSelection(0, 5);
    }
};

TEST_F(QuickToolbarViewTest, CutAndCopyGoToTheFocusedTextFieldWhenNoCanvasPixelsAreSelected)
{
    openWithHistory(store, commandBarProject("A"), 1);
    EditingWindow editing(store);
    // Activation arrives from the window system later than the request, so the focus can be
    // checked only after this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editing.window));
    ASSERT_EQ(QApplication::focusWidget(), editing.field);

    // Emptied first, so that the "hello" found below must come from the click on Copy.
    QApplication::clipboard()->clear();
    QTest::mouseClick(editing.bar->button("Copy"), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), "hello");
    EXPECT_EQ(editing.field->text(), "hello world");
    // The click left the focus in the field.
    EXPECT_EQ(QApplication::focusWidget(), editing.field);

    QTest::mouseClick(editing.bar->button("Cut"), Qt::LeftButton);
    EXPECT_EQ(editing.field->text(), " world");
    EXPECT_EQ(QApplication::clipboard()->text(), "hello");
}

TEST_F(QuickToolbarViewTest, CutTakesSelectedCanvasPixelsAndLeavesTheTextFieldAlone)
{
    store.createUntitledProject(8, 8, 72);
    store.selectAllCanvas();
    // The case depends on canvas pixels being available to cut, since otherwise the click could go
    // to the focused field.
    ASSERT_TRUE(store.canDropSelection());
    EditingWindow editing(store);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editing.window));
    // The history is counted after the setup, so the one entry added later belongs to the cut
    // alone.
    const int entriesBefore = int(store.history(*store.activeProjectID()).entries.size());

    QTest::mouseClick(editing.bar->button("Cut"), Qt::LeftButton);
    EXPECT_EQ(editing.field->text(), "hello world");
    EXPECT_EQ(editing.field->selectedText(), "hello");
    EXPECT_EQ(store.statusMessage(), "Cut selected pixels");
    EXPECT_EQ(int(store.history(*store.activeProjectID()).entries.size()), entriesBefore + 1);
}

TEST_F(QuickToolbarViewTest, ALongRowIsCutAtTheRightEndInsteadOfWideningTheWindow)
{
    store.setSelectedTool(PaintTool::text);
    EditorContentView view(store, {});
    view.show();
    QuickToolbarView* commandBar = view.commandBar();
    // The text options make the row wider than many windows; the window may still be narrower.
    ASSERT_GT(commandBar->sizeHint().width(), 900);
    // The bar's preferred width must not become the view's minimum, or the resize to 500 below
    // would be held back.
    EXPECT_LT(view.minimumSizeHint().width(), 600);
    view.resize(500, 600);
    QApplication::processEvents();
    // Every control keeps its place and size; the ones past the edge are simply out of sight.
    EXPECT_EQ(commandBar->button("Save")->x() - commandBar->button("Open Project")->x(), 28 + 5);
    EXPECT_EQ(commandBar->button("Toggle Pixel Grid")->width(), 28);

    // Switching to a tool with a shorter group relays the row at once.
    store.setSelectedTool(PaintTool::magicWand);
    QApplication::processEvents();
    EXPECT_LT(commandBar->sizeHint().width(), 900);
    const QRect slider = commandBar->toolOptions()->magicWandSlider()->geometry();
    EXPECT_EQ(slider.width(), 130);
}

// A row wider than the bar (the text options on a scaled screen) shows two arrows at the bar's
// end: each step brings more of the row into view, up to its last control, and back to its
// start; so does the wheel over the bar. A bar with room for the row shows no arrows.
TEST_F(QuickToolbarViewTest, ARowWiderThanTheBarScrollsWithItsArrowsAndTheWheel)
{
    store.setSelectedTool(PaintTool::text);
    makeBar();
    QToolButton* back = bar->scrollBackButton();
    QToolButton* forward = bar->scrollForwardButton();
    // Forty more than the preferred width leaves room for the whole row, so the row area equals
    // the full bar.
    bar->resize(bar->sizeHint().width() + 40, QuickToolbarView::barHeight);
    QApplication::processEvents();
    EXPECT_FALSE(back->isVisible());
    EXPECT_FALSE(forward->isVisible());
    EXPECT_EQ(bar->rowArea(), bar->rect());

    bar->resize(600, QuickToolbarView::barHeight);
    QApplication::processEvents();
    ASSERT_TRUE(forward->isVisible());
    // The row begins at its start, so there is nothing to go back to.
    EXPECT_FALSE(back->isEnabled());
    // The arrow's geometry is relative to its parent, so the parent's position is added to get the
    // bar's coordinates.
    EXPECT_TRUE(bar->rect().contains(forward->geometry().translated(forward->parentWidget()->pos())));
    QWidget* last = bar->toolOptions()->alignmentButton(CanvasTextAlignment::right);
    // Maps the control's corner into the bar and requires its whole rectangle to lie in the row
    // area. A control that is partly cut off doesn't count as in view.
    const auto inView = [&](QWidget* control) {
        return bar->rowArea().contains(QRect(control->mapTo(bar.get(), QPoint(0, 0)), control->size()));
    };
    EXPECT_FALSE(inView(last));
    int steps = 0;
    // The arrow disables itself at the row's end, which stops the loop. The limit of 20 keeps a
    // test from hanging if that never happens.
    while (forward->isEnabled() && steps < 20) {
        QTest::mouseClick(forward, Qt::LeftButton);
        ++steps;
    }
    // More than one step is expected, so a single click must not jump straight to the end.
    EXPECT_GT(steps, 1);
    EXPECT_TRUE(inView(last)) << "the row's end is in view once the arrow can go no further";
    EXPECT_FALSE(inView(bar->button(QStringLiteral("New Project"))));
    // Clicking the control after scrolling shows that it also works at its shifted position.
    QTest::mouseClick(last, Qt::LeftButton);
    EXPECT_EQ(store.textAlignment(), CanvasTextAlignment::right);

    // The wheel, turned towards the user, goes back; away from the user, forward.
    QWheelEvent towards(QPointF(20, 10), bar->mapToGlobal(QPointF(20, 10)), QPoint(), QPoint(0, 120 * 20), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(bar.get(), &towards);
    EXPECT_EQ(bar->scrollOffset(), 0);
    EXPECT_TRUE(inView(bar->button(QStringLiteral("New Project"))));
    EXPECT_FALSE(back->isEnabled());
    // One notch with a negative delta is enough to move the row off its start.
    QWheelEvent away(QPointF(20, 10), bar->mapToGlobal(QPointF(20, 10)), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(bar.get(), &away);
    EXPECT_GT(bar->scrollOffset(), 0);
}

TEST_F(QuickToolbarViewTest, TheEditorShowsTheBarBetweenTheTabBarAndTheWorkspace)
{
    EditorContentCallbacks callbacks;
    callbacks.commandBar = recorder.commands();
    EditorContentView view(store, std::move(callbacks));
    view.resize(1100, 700);
    view.show();
    QuickToolbarView* commandBar = view.commandBar();
    ASSERT_TRUE(commandBar);
    EXPECT_EQ(commandBar->parentWidget(), view.commandBarPlace());
    EXPECT_EQ(commandBar->geometry(), view.commandBarPlace()->rect());
    // The bar sits inside its own place widget, so its top is mapped into the view before it is
    // compared with the view's other parts.
    const int barTop = commandBar->mapTo(&view, QPoint(0, 0)).y();
    // A rectangle's bottom is its last row of pixels, so the bar may start on the row directly
    // after the tab bar.
    EXPECT_GT(barTop, view.projectTabBarPlace()->geometry().bottom());
    // The sum is the first row under the bar, and the strict comparison requires at least one row
    // between the bar and the workspace.
    EXPECT_LT(barTop + commandBar->height(), view.workspace()->geometry().top());
    EXPECT_EQ(commandBar->width(), view.width());

    // Shows that commands given to the view in its callbacks reach the bar it builds.
    QTest::mouseClick(commandBar->button("New Project"), Qt::LeftButton);
    EXPECT_EQ(recorder.calls["New Project"], 1);
}

}
