/*
 * Clicks buttons of the editor window's command bar and checks what reaches the store, the
 * settings opener and the dialog requesters. Each test builds the model, installs the standard
 * window content and sets its own callbacks, then shows the editor window and takes the bar from
 * it. The callbacks count or name the calls they get, so a test can tell which clicks arrived and
 * in what order.
 */
#include "app/AppShellTestSupport.h"
#include "app/StandardWindowContent.h"
#include "views/editor/QuickToolbarView.h"
#include "views/editor/ToolbarIconButton.h"

#include <QTest>

namespace {

class CommandBarWiringTest : public ShellTest {
protected:
    // Finds the bar by its type among the window's children. The result is null when there is no
    // editor window or no bar in it, so callers check it before they click.
    QuickToolbarView* showEditorBar()
    {
        windows().showEditorWindow();
        settle();
        QMainWindow* editor = windows().editorWindow();
        return editor ? editor->findChild<QuickToolbarView*>() : nullptr;
    }
};

TEST_F(CommandBarWiringTest, NewProjectFromTheBarAsksForTheSizeAndShowsTheProject)
{
    makeModel();
    installStandardWindowContent(windows());
    int asked = 0;
    windows().setNewProjectRequester([&asked](double, double, double, QWidget*) {
        ++asked;
        return std::optional<NewProjectDialogResult>(NewProjectDialogResult{40, 30, 72});
    });
    windows().setClipboardImageReader([] { return std::optional<PastedImage>(); });
    QuickToolbarView* bar = showEditorBar();
    ASSERT_NE(bar, nullptr);

    QTest::mouseClick(bar->button("New Project"), Qt::LeftButton);
    // The project need not be there yet when the click returns. Waiting for it also keeps front()
    // below from reading an empty list.
    ASSERT_TRUE(waitUntil([&] { return store().hasActiveProject(); }));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(store().openProjects().front().canvasWidth, 40);
    // The project's commands came alive with it.
    EXPECT_TRUE(bar->button("Save")->isEnabled());
    EXPECT_TRUE(bar->button("Toggle Pixel Grid")->isEnabled());
}

TEST_F(CommandBarWiringTest, SettingsOpensThroughTheMenusOpenerAndWaitsForOne)
{
    makeModel();
    installStandardWindowContent(windows());
    // Without an opener the button is not offered.
    windows().commands().setSettingsOpener(nullptr);
    {
        QuickToolbarView* bar = showEditorBar();
        ASSERT_NE(bar, nullptr);
        EXPECT_FALSE(bar->button("Settings")->isEnabled());
        // Closed here so that the second showEditorBar() shows the window anew; the bar is looked
        // up again, not kept.
        windows().editorWindow()->close();
        settle();
    }
    int opened = 0;
    windows().commands().setSettingsOpener([&opened] { ++opened; });
    QuickToolbarView* bar = showEditorBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->button("Settings")->isEnabled());
    QTest::mouseClick(bar->button("Settings"), Qt::LeftButton);
    EXPECT_EQ(opened, 1);
}

TEST_F(CommandBarWiringTest, DialogButtonsAskTheirDialogsForTheActiveProject)
{
    makeModel();
    installStandardWindowContent(windows());
    std::vector<std::string> asked;
    EditingDialogRequesters dialogs;
    dialogs.resize = [&](ResizeDialogMode mode, const PaintProject&, CanvasAnchor, QWidget*) {
        asked.push_back(mode == ResizeDialogMode::image ? "resize image" : "canvas size");
        return std::optional<ResizeDialogResponse>();
    };
    dialogs.alignObject = [&](QWidget*, std::function<void(AlignObjectAction)>) {
        asked.push_back("align");
        return std::optional<AlignObjectAction>();
    };
    dialogs.colorRemoval = [&](ColorValue, ColorValue, QWidget*, std::function<void(ColorRemovalSettings)>) {
        asked.push_back("color removal");
        return std::optional<ColorRemovalSettings>();
    };
    windows().setEditingDialogRequesters(dialogs);
    open({shellProject("Poster")});
    QuickToolbarView* bar = showEditorBar();
    ASSERT_NE(bar, nullptr);

    for (const char* title : {"Resize", "Align Object", "Color Removal"}) {
        ASSERT_TRUE(bar->button(title)->isEnabled()) << title;
        QTest::mouseClick(bar->button(title), Qt::LeftButton);
        // Lets the dialog's deferred work run before the next click, so the names are collected in
        // the order of the clicks.
        settle();
    }
    EXPECT_EQ(asked, (std::vector<std::string>{"resize image", "align", "color removal"}));
}

}
