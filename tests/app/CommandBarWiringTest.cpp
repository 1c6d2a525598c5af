#include "app/AppShellTestSupport.h"
#include "app/StandardWindowContent.h"
#include "views/QuickToolbarView.h"
#include "views/ToolbarIconButton.h"

#include <QTest>

namespace {

class CommandBarWiringTest : public ShellTest {
protected:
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
    {
        QuickToolbarView* bar = showEditorBar();
        ASSERT_NE(bar, nullptr);
        EXPECT_FALSE(bar->button("Settings")->isEnabled());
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

}
