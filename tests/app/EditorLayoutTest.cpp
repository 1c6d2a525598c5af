#include "AppShellTestSupport.h"
#include "HelperOnScreen.h"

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
#include <QBackingStore>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <map>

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
    ASSERT_FALSE(tab->showsBadge()) << "an opened file starts saved";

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

    // The press ends the selection the photo opened with, which its file does not keep; the dot
    // the click draws is the first edit.
    QTest::mousePress(viewport, Qt::LeftButton, {}, pointer);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, pointer);
    settle();
    ASSERT_TRUE(tab->showsBadge()) << "the click made the first edit";
    const QPoint nowOnScreen = viewport->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(std::pair(nowOnScreen.x(), nowOnScreen.y()), std::pair(onScreen.x(), onScreen.y()));
    const QPointF stillUnder = canvasPointUnderPointer();
    EXPECT_DOUBLE_EQ(stillUnder.x(), underPointer.x());
    EXPECT_DOUBLE_EQ(stillUnder.y(), underPointer.y());
}

// A repaint of the canvas (every step of a drag repaints what the canvas shows) draws the floating
// panels over it as they were painted last: none of their widgets paints again. A panel's widget
// that changes still shows its change.
TEST_F(EditorLayoutTest, RepaintsOfTheCanvasPaintNoneOfThePanelsWidgets)
{
    EditorContentView* content = showEditor({1100, 760}, true);
    ASSERT_NE(content, nullptr);
    const std::vector<QWidget*> panels = {content->toolsPalette(), content->colorPanel(), content->layersPanel(),
                                          content->historyPanel()};
    struct PaintCounter : QObject {
        std::vector<QWidget*> panels;
        std::map<QString, int> paints;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (event->type() == QEvent::Paint && widget)
                for (QWidget* panel : panels)
                    if (isSelfOrInside(widget, panel))
                        ++paints[QString::fromLatin1(widget->metaObject()->className())];
            return false;
        }
    } counter;
    counter.panels = panels;
    QWidget* viewport = content->canvas()->viewport();
    viewport->update();
    settle();
    qApp->installEventFilter(&counter);
    for (int i = 0; i < 3; ++i) {
        viewport->update();
        settle();
    }
    EXPECT_TRUE(counter.paints.empty()) << counter.paints.size() << " kinds of the panels' widgets painted, "
                                        << (counter.paints.empty() ? QString() : counter.paints.begin()->first).toStdString()
                                        << " among them";

    ToolPaletteButton* cell = content->toolsPalette()->button(PaintTool::pencil);
    ASSERT_NE(cell, nullptr);
    counter.paints.clear();
    cell->update();
    settle();
    EXPECT_GE(counter.paints["ToolPaletteButton"], 1) << "a widget on a panel that changes paints again";
    qApp->removeEventFilter(&counter);
}

// What the window shows of a panel is what a fresh drawing of the window shows, after a list on
// a panel scrolls and after the canvas under it repaints.
TEST_F(EditorLayoutTest, APanelsScrolledListShowsAsAFreshDrawingOfTheWindowShowsIt)
{
    EditorContentView* content = showEditor({1100, 760}, false);
    ASSERT_NE(content, nullptr);
    PaintHistoryState history;
    for (int i = 0; i < 40; ++i)
        history.entries.push_back(
            PaintHistoryEntry{QUuid::createUuid(), QStringLiteral("Step %1").arg(i + 1), QStringLiteral("paintbrush"), {}});
    history.selectedIndex = 39;
    content->historyPanel()->setHistory(history);
    settle();
    QWidget* window = content->window();
    QScrollBar* rows = content->historyPanel()->list()->verticalScrollBar();
    ASSERT_GT(rows->maximum(), 0) << "the history holds more rows than the panel shows";
    const auto shownMatchesFresh = [&] {
        const auto* shown = dynamic_cast<const QImage*>(window->backingStore()->paintDevice());
        if (!shown)
            return testing::AssertionFailure() << "no image behind the window";
        const QImage fresh = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect panel(content->historyPanel()->mapTo(window, QPoint(0, 0)), content->historyPanel()->size());
        int differing = 0;
        for (int y = panel.top(); y <= panel.bottom(); ++y)
            for (int x = panel.left(); x <= panel.right(); ++x)
                differing += (shown->pixel(x, y) & 0xffffff) != (fresh.pixel(x, y) & 0xffffff);
        if (differing > 0)
            return testing::AssertionFailure() << differing << " pixels of the panel differ";
        return testing::AssertionSuccess();
    };
    for (const int value : {rows->maximum(), 0, rows->maximum() / 2}) {
        rows->setValue(value);
        settle();
        EXPECT_TRUE(shownMatchesFresh()) << "scrolled to " << value;
        content->canvas()->viewport()->update();
        settle();
        EXPECT_TRUE(shownMatchesFresh()) << "the canvas repainted, scrolled to " << value;
    }
}

namespace {

// The editor window as the "editor-layout" helper reports it, in device-independent pixels on
// the screen.
struct EditorWindowLayout {
    struct Cell {
        QRect frame;
        bool whole = false;
        QString tool;
    };
    struct Control {
        bool hit = false;
        QString panel;
        QString name;
    };
    QRect screen;
    QRect window;
    QRect workspace;
    QRect picture;
    QRect status;
    std::map<QString, QRect> panels;
    std::vector<Cell> cells;
    std::vector<Control> controls;
    // The command bar's controls with each tool's options; `panel` names the tool.
    std::vector<Control> barControls;
    // Points along the canvas's scroll bars (`panel` the bar, `name` the eighths of its length),
    // and its arrows (`hit`: a click moved the canvas).
    std::vector<Control> scrollPoints;
    std::vector<Control> scrollArrows;
};

std::optional<EditorWindowLayout> editorWindowLayout(const QSize& screenPixels, const QString& scale, const QSize& canvas,
                                                     bool smallest, bool coloursExpanded)
{
    const std::optional<QString> output = runHelperOnScreen(
        screenPixels, scale,
        {QStringLiteral("editor-layout"), QString::number(canvas.width()), QString::number(canvas.height()),
         QLatin1String(smallest ? "smallest" : "opened"), QLatin1String(coloursExpanded ? "expanded" : "collapsed")});
    if (!output)
        return std::nullopt;
    EditorWindowLayout shown;
    const std::map<QString, QRect EditorWindowLayout::*> places = {
        {QStringLiteral("screen"), &EditorWindowLayout::screen},   {QStringLiteral("window"), &EditorWindowLayout::window},
        {QStringLiteral("workspace"), &EditorWindowLayout::workspace}, {QStringLiteral("picture"), &EditorWindowLayout::picture},
        {QStringLiteral("status"), &EditorWindowLayout::status},
    };
    for (const QString& line : output->split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList words = line.split(QLatin1Char(' '));
        if (places.count(words[0]) && words.size() == 5) {
            shown.*places.at(words[0]) = rectFromWords(words, 1);
        } else if (words[0] == QLatin1String("panel") && words.size() == 6) {
            shown.panels[words[5]] = rectFromWords(words, 1);
        } else if (words[0] == QLatin1String("cell") && words.size() > 6) {
            shown.cells.push_back({rectFromWords(words, 1), words[5] == QLatin1String("1"), words.mid(6).join(QLatin1Char(' '))});
        } else if (words[0] == QLatin1String("control") && words.size() > 4) {
            shown.controls.push_back({words[1] == QLatin1String("1"), words[2], words.mid(3).join(QLatin1Char(' '))});
        } else if (words[0] == QLatin1String("bar") && words.size() > 4) {
            shown.barControls.push_back({words[1] == QLatin1String("1"), words[2], words.mid(3).join(QLatin1Char(' '))});
        } else if ((words[0] == QLatin1String("scroll") || words[0] == QLatin1String("arrow")) && words.size() == 4) {
            (words[0] == QLatin1String("scroll") ? shown.scrollPoints : shown.scrollArrows)
                .push_back({words[1] == QLatin1String("1"), words[2], words[3]});
        } else {
            ADD_FAILURE() << "unexpected line: " << line.toStdString();
        }
    }
    return shown;
}

}

// On a laptop screen at 1× and on full-HD and QHD screens at 2×, at the size the editor window
// opens with and at the smallest it allows: the window lies on the screen; every tool cell is
// whole inside the palette; no two panels meet; every panel control takes a click where it
// stands, and every control of the command bar once its arrows bring it into view; and a
// fitted picture, whatever its shape, lies whole in the workspace with no panel
// and not the status bar over it. (The colour panel's numeric column opens over the canvas
// while the user works with it, so with it open only the panels are checked.) Zoomed in, the
// canvas's two scroll bars take a click anywhere along them, and their arrows move the canvas:
// neither the status bar nor a panel lies over them.
TEST(EditorWindowLayoutTest, PanelsLeaveTheFittedPictureAndEachOtherClearOnSmallAndScaledScreens)
{
    struct Screen {
        QSize pixels;
        const char* scale;
    };
    const Screen screens[] = {{{1366, 768}, "1"}, {{1920, 1080}, "1"}, {{1920, 1080}, "2"}, {{2560, 1440}, "2"}};
    struct Case {
        QSize canvas;
        bool smallest;
        bool coloursExpanded;
    };
    const Case cases[] = {
        {{800, 600}, false, false},
        {{3000, 1000}, false, false},
        {{600, 900}, true, false},
        {{800, 600}, true, true},
    };
    for (const Screen& screen : screens) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << screen.pixels.width() << " x " << screen.pixels.height() << " at "
                                            << screen.scale << ", canvas " << c.canvas.width() << " x "
                                            << c.canvas.height() << (c.smallest ? ", smallest window" : "")
                                            << (c.coloursExpanded ? ", colours expanded" : ""));
            const std::optional<EditorWindowLayout> shown =
                editorWindowLayout(screen.pixels, QString::fromLatin1(screen.scale), c.canvas, c.smallest, c.coloursExpanded);
            ASSERT_TRUE(shown) << "the helper did not report";
            EXPECT_TRUE(shown->screen.contains(shown->window));

            const QRect palette = shown->panels.at(QStringLiteral("tools"));
            ASSERT_EQ(shown->cells.size(), 19u);
            for (const EditorWindowLayout::Cell& cell : shown->cells) {
                EXPECT_TRUE(cell.whole && palette.contains(cell.frame) && shown->workspace.contains(cell.frame))
                    << cell.tool.toStdString() << " at y " << cell.frame.y() << ", palette to y "
                    << palette.bottom() << ", workspace to y " << shown->workspace.bottom();
            }
            ASSERT_EQ(shown->panels.size(), 4u);
            for (auto a = shown->panels.begin(); a != shown->panels.end(); ++a) {
                EXPECT_TRUE(shown->workspace.contains(a->second)) << a->first.toStdString() << " outside the workspace";
                for (auto b = std::next(a); b != shown->panels.end(); ++b)
                    EXPECT_FALSE(a->second.intersects(b->second)) << a->first.toStdString() << " meets " << b->first.toStdString();
                if (!c.coloursExpanded) {
                    EXPECT_FALSE(a->second.intersects(shown->picture)) << a->first.toStdString() << " over the picture";
                }
            }
            if (!c.coloursExpanded) {
                EXPECT_TRUE(shown->workspace.contains(shown->picture)) << "part of the fitted picture out of view";
                EXPECT_FALSE(shown->status.intersects(shown->picture)) << "the status bar over the picture";
            }
            EXPECT_GT(shown->controls.size(), 19u);
            for (const EditorWindowLayout::Control& control : shown->controls)
                EXPECT_TRUE(control.hit) << control.panel.toStdString() << ": " << control.name.toStdString();
            EXPECT_GT(shown->barControls.size(), 4u * 15u);
            for (const EditorWindowLayout::Control& control : shown->barControls)
                EXPECT_TRUE(control.hit) << "command bar with " << control.panel.toStdString() << ": "
                                         << control.name.toStdString();
            EXPECT_EQ(shown->scrollPoints.size(), 2u * 9u);
            for (const EditorWindowLayout::Control& point : shown->scrollPoints)
                EXPECT_TRUE(point.hit) << point.panel.toStdString() << " scroll bar covered at "
                                       << point.name.toStdString() << " eighths";
            EXPECT_EQ(shown->scrollArrows.size(), 4u);
            for (const EditorWindowLayout::Control& arrow : shown->scrollArrows)
                EXPECT_TRUE(arrow.hit) << "a click on the " << arrow.panel.toStdString() << " scroll bar's "
                                       << arrow.name.toStdString() << " arrow did not scroll";
        }
    }
}
