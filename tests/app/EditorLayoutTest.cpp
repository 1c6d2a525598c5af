#include "AppShellTestSupport.h"

#include "app/StandardWindowContent.h"
#include "views/editor/EditorContentView.h"
#include "views/editor/EditorWorkspace.h"
#include "views/editor/ToolPaletteButton.h"
#include "views/editor/ToolsPalette.h"
#include "views/panels/ColorPaletteView.h"
#include "views/panels/HistoryPanelView.h"
#include "views/panels/LayersPanelView.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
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
