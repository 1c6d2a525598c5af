#include "AppShellTestSupport.h"

#include "app/StandardWindowContent.h"
#include "services/io/ProjectFileService.h"
#include "views/canvas/CanvasView.h"
#include "views/editor/EditorContentView.h"
#include "views/editor/EditorWorkspace.h"
#include "views/editor/ProjectTab.h"
#include "views/editor/ProjectTabBar.h"
#include "views/editor/ToolPaletteButton.h"
#include "views/editor/ToolsPalette.h"
#include "views/panels/ColorPaletteView.h"
#include "views/panels/HistoryPanelView.h"
#include "views/panels/LayersPanelView.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {

bool isSelfOrInside(const QWidget* hit, const QWidget* target)
{
    for (const QWidget* w = hit; w; w = w->parentWidget())
        if (w == target)
            return true;
    return false;
}

// The centre of `control` in window coordinates, when no ancestor clips it away (a row
// scrolled out of its list), else nothing.
std::optional<QPoint> reachableCentre(const QWidget* control, const QWidget* window)
{
    const QPoint centre = control->rect().center();
    for (const QWidget* w = control; w && w != window; w = w->parentWidget()) {
        if (!w->rect().contains(control->mapTo(w, centre)))
            return std::nullopt;
    }
    return control->mapTo(window, centre);
}

// Every control of a panel a user can click: buttons, sliders, fields and menus.
std::vector<QWidget*> controlsOf(QWidget* panel, QWidget* window)
{
    std::vector<QWidget*> controls;
    for (QWidget* child : panel->findChildren<QWidget*>()) {
        const bool control = qobject_cast<QAbstractButton*>(child) || qobject_cast<QAbstractSlider*>(child)
            || qobject_cast<QLineEdit*>(child) || qobject_cast<QComboBox*>(child);
        if (control && child->isVisibleTo(window))
            controls.push_back(child);
    }
    return controls;
}

}

class EditorLayoutTest : public ShellTest {
protected:
    EditorContentView* showEditor(QSize size, bool coloursExpanded)
    {
        makeModel();
        installStandardWindowContent(windows());
        PaintProject project = shellProject("Layout", 3);
        project.canvasWidth = 640;
        project.canvasHeight = 480;
        open({project});
        for (int i = 0; i < 12; ++i)
            store().recordHistory(project.id, QStringLiteral("Step %1").arg(i), QStringLiteral("paintbrush"));
        windows().showEditorWindow();
        QMainWindow* window = windows().editorWindow();
        window->resize(size);
        auto* content = window->findChild<EditorContentView*>();
        content->colorPanel()->setExpanded(coloursExpanded);
        EXPECT_TRUE(waitUntil([&] { return !content->colorPanel()->isAnimating(); }));
        settle();
        return content;
    }
};

TEST_F(EditorLayoutTest, EveryToolCellAndPanelControlIsReachableAtTheSmallestAndTheDefaultSize)
{
    const struct {
        QSize size;
        bool coloursExpanded;
    } cases[] = {
        {{1100, 760}, false},
        {{1100, 760}, true},
        {{1180, 820}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << " x " << c.size.height()
                                        << (c.coloursExpanded ? ", colours expanded" : ""));
        EditorContentView* content = showEditor(c.size, c.coloursExpanded);
        ASSERT_NE(content, nullptr);
        QWidget* window = content->window();
        ASSERT_EQ(window->size(), c.size);

        for (PaintTool tool : ToolsPalette::toolOrder()) {
            ToolPaletteButton* cell = content->toolsPalette()->button(tool);
            ASSERT_NE(cell, nullptr);
            const QPoint centre = cell->mapTo(window, cell->rect().center());
            EXPECT_TRUE(isSelfOrInside(window->childAt(centre), cell)) << "tool cell " << int(tool);
        }
        for (QWidget* panel : std::initializer_list<QWidget*>{content->colorPanel(), content->historyPanel(),
                                                              content->layersPanel()}) {
            ASSERT_TRUE(panel->isVisible());
            const QRect frame(panel->mapTo(window, QPoint(0, 0)), panel->size());
            EXPECT_TRUE(window->rect().contains(frame)) << panel->metaObject()->className();
            for (QWidget* control : controlsOf(panel, window)) {
                const std::optional<QPoint> centre = reachableCentre(control, window);
                if (!centre)
                    continue;
                EXPECT_TRUE(isSelfOrInside(window->childAt(*centre), control))
                    << panel->metaObject()->className() << " " << control->metaObject()->className() << " "
                    << control->objectName().toStdString() << " " << control->accessibleName().toStdString()
                    << " at " << centre->x() << "," << centre->y();
            }
        }
        model.reset();
    }
}

// A photo opened as an image comes in as floating pixels: the first stroke's press merges them,
// and that first edit gives the tab its "Unsaved" line while the button is still down. Nothing
// under the pointer may move for it: not the canvas on the screen, and not the canvas point
// under the pointer, or the rest of the stroke lands away from its start.
TEST_F(EditorLayoutTest, TheFirstEditOfAnOpenedPhotoMovesNothingUnderThePointer)
{
    makeModel();
    installStandardWindowContent(windows());
    QTemporaryDir folder;
    QImage pixels(3000, 2000, QImage::Format_ARGB32);
    pixels.fill(Qt::darkCyan);
    const QString path = folder.filePath("Photo.png");
    ASSERT_TRUE(pixels.save(path));
    const std::optional<PaintProject> opened = store().createProject(QUrl::fromLocalFile(path));
    ASSERT_TRUE(opened);
    store().setSelectedTool(PaintTool::pencil);
    windows().showEditorWindow(opened->id);
    QMainWindow* window = windows().editorWindow();
    window->resize(1100, 760);
    auto* content = window->findChild<EditorContentView*>();
    ASSERT_NE(content, nullptr);
    settle();
    ProjectTab* tab = content->projectTabBar()->tab(0);
    ASSERT_TRUE(tab->badgeLabel()->isHidden()) << "an opened file starts saved";

    CanvasView* canvas = content->canvas();
    QWidget* viewport = canvas->viewport();
    const QPoint pointer = viewport->rect().center();
    const QPoint pointerOnScreen = viewport->mapToGlobal(pointer);
    const QPoint onScreen = viewport->mapToGlobal(QPoint(0, 0));
    auto canvasPointUnderPointer = [&] {
        const QPointF inViewport = viewport->mapFromGlobal(pointerOnScreen);
        return (inViewport - canvas->canvasOriginInViewport()) / canvas->effectiveZoom();
    };
    const QPointF underPointer = canvasPointUnderPointer();

    QTest::mousePress(viewport, Qt::LeftButton, {}, pointer);
    settle();
    ASSERT_FALSE(tab->badgeLabel()->isHidden()) << "the press made the first edit";
    const QPoint nowOnScreen = viewport->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(std::pair(nowOnScreen.x(), nowOnScreen.y()), std::pair(onScreen.x(), onScreen.y()));
    const QPointF stillUnder = canvasPointUnderPointer();
    EXPECT_DOUBLE_EQ(stillUnder.x(), underPointer.x());
    EXPECT_DOUBLE_EQ(stillUnder.y(), underPointer.y());
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, pointer);
}
