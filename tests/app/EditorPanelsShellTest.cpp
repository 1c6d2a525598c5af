/*
 * Works the editor window with synthetic mouse events, through its tab bar and its layers panel,
 * and checks the result in the store as well as on the widgets. The tests first make the model,
 * then install the window content, open projects and show the editor, because the views can be
 * looked up only once that window exists. A settle follows the clicks before results are read.
 */
#include "AppShellTestSupport.h"

#include "app/StandardWindowContent.h"
#include "views/editor/EditorContentView.h"
#include "views/panels/LayerActionButton.h"
#include "views/panels/LayerRow.h"
#include "views/panels/LayersPanelView.h"
#include "views/editor/ProjectTab.h"
#include "views/editor/ProjectTabBar.h"

#include <QLabel>
#include <QTest>
#include <QToolButton>

namespace {

// Gives null when there is no editor window or it holds no such view, so call it after
// showEditorWindow.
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
    // "Alpha - " is exactly eight characters, so the rest of the title stays free to vary.
    EXPECT_EQ(windows().editorWindow()->windowTitle().left(8), "Alpha - ");

    // The close buttons ask about unsaved work; closing the last one leaves the welcome window.
    panels->alertAnswers = {1, 1}; // Don't Save, each time
    // Beta's tab goes first, so index 0 still means Alpha for the second click.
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

TEST_F(ShellTest, DoubleClickingALayerRowOpensItsPropertiesAfterSelectingIt)
{
    makeModel();
    installStandardWindowContent(windows());
    std::optional<PaintLayer> shownLayer;
    EditingDialogRequesters dialogs;
    // Takes the place of the dialog: notes the layer it was handed and answers at once with a new
    // name.
    dialogs.layerProperties = [&](const PaintLayer& layer, QWidget*) {
        shownLayer = layer;
        return std::optional<LayerPropertiesDialogResult>({QStringLiteral("Renamed"), 1, true, false});
    };
    windows().setEditingDialogRequesters(dialogs);
    const PaintProject project = shellProject("Alpha", 2);
    open({project});
    store().recordHistory(project.id, QStringLiteral("New Project"), QStringLiteral("doc.badge.plus"));
    windows().showEditorWindow();
    settle();
    LayersPanelView* panel = editorContent(windows())->layersPanel();
    ASSERT_TRUE(panel->button(LayersPanelView::Button::layerProperties)->isEnabled());

    // Row 1 is the bottom layer, which is not the selected one.
    QTest::mouseDClick(panel->row(1), Qt::LeftButton);
    // The requester may run after the double click has returned, hence the wait before shownLayer
    // is read.
    ASSERT_TRUE(waitUntil([&] { return shownLayer.has_value(); }));
    EXPECT_EQ(shownLayer->id, project.layers.front().id);
    settle();
    EXPECT_EQ(store().openProjects().front().selectedLayerID, project.layers.front().id);
    EXPECT_EQ(store().openProjects().front().layers.front().name, QStringLiteral("Renamed"));
    EXPECT_EQ(panel->row(1)->nameLabel()->text(), QStringLiteral("Renamed"));
}

}
