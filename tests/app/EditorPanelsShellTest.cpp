#include "AppShellTestSupport.h"

#include "app/StandardWindowContent.h"
#include "views/EditorContentView.h"
#include "views/ProjectTab.h"
#include "views/ProjectTabBar.h"

#include <QTest>
#include <QToolButton>

namespace {

EditorContentView* editorContent(WindowCoordinator& windows)
{
    QMainWindow* window = windows.editorWindow();
    return window ? window->findChild<EditorContentView*>() : nullptr;
}

TEST_F(ShellTest, TheEditorsTabBarSelectsAndClosesProjectsThroughTheCoordinator)
{
    makeModel();
    installStandardWindowContent(windows());
    const PaintProject a = shellProject("Alpha");
    const PaintProject b = shellProject("Beta");
    open({a, b});
    windows().showEditorWindow();
    settle();
    EditorContentView* content = editorContent(windows());
    ASSERT_NE(content, nullptr);
    ProjectTabBar* bar = content->projectTabBar();
    ASSERT_EQ(bar->tabCount(), 2);
    ASSERT_NE(bar->updateButton(), nullptr);

    QTest::mouseClick(bar->tab(0), Qt::LeftButton, {}, QPoint(4, 4));
    settle();
    EXPECT_EQ(store().activeProjectID(), a.id);
    EXPECT_EQ(windows().editorWindow()->windowTitle().left(8), "Alpha - ");

    // The close buttons ask about unsaved work; closing the last one leaves the welcome window.
    panels->alertAnswers = {1, 1}; // Don't Save, each time
    QTest::mouseClick(bar->tab(1)->closeButton(), Qt::LeftButton);
    settle();
    ASSERT_EQ(store().openProjects().size(), 1u);
    ASSERT_EQ(bar->tabCount(), 1);
    QTest::mouseClick(bar->tab(0)->closeButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(store().openProjects().empty());
    EXPECT_EQ(windows().editorWindow(), nullptr);
    EXPECT_NE(windows().welcomeWindow(), nullptr);
}

}
