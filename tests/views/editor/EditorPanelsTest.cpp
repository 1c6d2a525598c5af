#include "views/panels/PanelTestSupport.h"

#include "common/EventLoopWait.h"

#include "models/pixels/PixelCache.h"

#include "views/canvas/CanvasView.h"
#include "views/editor/EditorContentView.h"
#include "views/editor/EditorWorkspace.h"
#include "views/panels/HistoryPanelView.h"
#include "views/panels/HistoryRow.h"
#include "views/panels/LayerActionButton.h"
#include "views/panels/LayerRow.h"
#include "views/panels/LayerThumbnail.h"
#include "views/panels/LayersPanelView.h"
#include "views/editor/ProjectTab.h"
#include "views/editor/ProjectTabBar.h"
#include "views/editor/ProjectThumbnail.h"
#include "views/editor/StatusBar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

struct EditorFixture : PanelStoreFixture {
    std::vector<QUuid> selected, closed;
    int created = 0;
    std::unique_ptr<EditorContentView> view;

    explicit EditorFixture(const std::vector<QString>& names = {"Background", "Ink"}, double width = 64,
                           double height = 48)
        : PanelStoreFixture(names, width, height)
    {
        EditorContentCallbacks callbacks;
        callbacks.selectProject = [this](const QUuid& id) { selected.push_back(id); };
        callbacks.closeProject = [this](const QUuid& id) { closed.push_back(id); };
        callbacks.createProject = [this] { ++created; };
        view = std::make_unique<EditorContentView>(*store, std::move(callbacks));
        view->resize(1100, 760);
        view->show();
        QApplication::processEvents();
    }
};

TEST(EditorPanelsTest, ThePanelsTakeTheirPlacesAndFollowTheActiveProject)
{
    EditorFixture f;
    EditorWorkspace* workspace = f.view->workspace();
    EXPECT_EQ(workspace->widget(EditorWorkspace::Place::layersPanel), f.view->layersPanel());
    EXPECT_EQ(workspace->widget(EditorWorkspace::Place::historyPanel), f.view->historyPanel());
    EXPECT_EQ(f.view->projectTabBar()->parentWidget(), f.view->projectTabBarPlace());
    EXPECT_TRUE(f.view->layersPanel()->isVisible());
    EXPECT_TRUE(f.view->historyPanel()->isVisible());
    EXPECT_EQ(f.view->historyPanel()->rowCount(), 1);
    EXPECT_EQ(f.view->projectTabBar()->tabCount(), 1);
    EXPECT_TRUE(f.view->projectTabBar()->tab(0)->isActive());
    // Layers bottom-right, history top-right of the workspace; the layers panel stands above
    // the canvas's horizontal scroll bar, which ends above the status bar.
    const QRect layers = f.view->layersPanel()->geometry();
    EXPECT_EQ(layers.right() + 1, workspace->width() - EditorWorkspace::panelEdgeMargin);
    const QScrollBar* scrollBar = f.view->canvas()->horizontalScrollBar();
    ASSERT_TRUE(scrollBar->isVisible());
    const QRect barFrame(scrollBar->mapTo(workspace, QPoint(0, 0)), scrollBar->size());
    EXPECT_EQ(barFrame.bottom() + 1, f.view->statusBar()->geometry().top());
    // The panels make room once the canvas has shown its scroll bars.
    EXPECT_TRUE(waitUntil([&] {
        return f.view->layersPanel()->geometry().bottom() + 1 == barFrame.top() - EditorWorkspace::panelGap;
    })) << "the layers panel ends at " << f.view->layersPanel()->geometry().bottom() + 1 << ", the scroll bar begins at "
        << barFrame.top();
    EXPECT_EQ(f.view->historyPanel()->geometry().top(), EditorWorkspace::panelEdgeMargin);

    // An active id that no open project has: no layers panel, an empty history panel.
    f.store->setActiveProjectID(QUuid::createUuid());
    EXPECT_FALSE(f.view->layersPanel()->isVisible());
    EXPECT_TRUE(f.view->historyPanel()->isVisible());
    EXPECT_EQ(f.view->historyPanel()->rowCount(), 0);
    EXPECT_FALSE(f.view->projectTabBar()->tab(0)->isActive());

    f.store->setActiveProjectID(std::nullopt);
    EXPECT_FALSE(f.view->historyPanel()->isVisible());
    f.store->setOpenProjects({});
    EXPECT_EQ(f.view->projectTabBar()->tabCount(), 0);
}

TEST(EditorPanelsTest, TheTabBarsActionsReachTheEditorsCallbacks)
{
    EditorFixture f;
    PaintProject second = f.project();
    second.id = QUuid::createUuid();
    second.title = "Second";
    std::vector<PaintProject> projects = f.store->openProjects();
    projects.push_back(second);
    f.store->setOpenProjects(projects);
    ProjectTabBar* bar = f.view->projectTabBar();
    ASSERT_EQ(bar->tabCount(), 2);
    EXPECT_EQ(bar->tab(1)->nameLabel()->text(), "Second");
    QTest::mouseClick(bar->tab(1), Qt::LeftButton, {}, QPoint(4, 4));
    QTest::mouseClick(bar->tab(0)->closeButton(), Qt::LeftButton);
    QTest::mouseClick(bar->plusButton(), Qt::LeftButton);
    EXPECT_EQ(f.selected, std::vector<QUuid>{second.id});
    EXPECT_EQ(f.closed, std::vector<QUuid>{f.projectID});
    EXPECT_EQ(f.created, 1);
}

TEST(EditorPanelsTest, LayerButtonsRunTheStoresCommandsAndRowsRecordOnTheActiveProject)
{
    EditorFixture f;
    LayersPanelView* panel = f.view->layersPanel();
    EXPECT_FALSE(panel->button(LayersPanelView::Button::layerProperties)->isEnabled());
    QTest::mouseClick(panel->button(LayersPanelView::Button::newLayer), Qt::LeftButton);
    ASSERT_EQ(f.project().layers.size(), 3u);
    EXPECT_EQ(panel->rowCount(), 3);
    // The new layer is selected, on top: move it down below "Ink".
    const QUuid added = f.project().selectedLayerID;
    EXPECT_EQ(f.project().layers.back().id, added);
    QTest::mouseClick(panel->button(LayersPanelView::Button::moveDown), Qt::LeftButton);
    EXPECT_EQ(f.project().layers[1].id, added);
    EXPECT_EQ(panel->row(0)->nameLabel()->text(), "Ink");

    const int steps = f.view->historyPanel()->rowCount();
    QTest::mouseClick(panel->row(0)->visibilityBox(), Qt::LeftButton);
    EXPECT_EQ(f.view->historyPanel()->rowCount(), steps + 1);
    EXPECT_EQ(f.view->historyPanel()->row(steps)->title(), "Layer Visibility");
    EXPECT_TRUE(f.view->historyPanel()->row(steps)->isSelectedEntry());

    // Clicking an earlier step in the history panel restores it, and the rows follow.
    QTest::mouseClick(f.view->historyPanel()->row(0), Qt::LeftButton);
    EXPECT_EQ(f.history().selectedIndex, 0);
    EXPECT_EQ(panel->rowCount(), 2);
    EXPECT_TRUE(f.view->historyPanel()->row(steps)->isFuture());
}

TEST(EditorPanelsTest, ThumbnailsRedrawWhenTheLayerPixelsChange)
{
    EditorFixture f({"Background"});
    ProjectThumbnail* tabThumbnail = f.view->projectTabBar()->tab(0)->thumbnail();
    LayerThumbnail* layerThumbnail = f.view->layersPanel()->row(0)->thumbnail();
    const QPoint tabMiddle(ProjectThumbnail::frameWidth / 2, ProjectThumbnail::frameHeight / 2);
    const QPoint layerMiddle(LayerThumbnail::frameWidth / 2, LayerThumbnail::frameHeight / 2);
    EXPECT_EQ(tabThumbnail->grab().toImage().pixelColor(tabMiddle), QColor(Qt::white));

    f.change([](PaintProject& p) { p.layers.front().bitmapPNGData = solidPng(64, 48, QColor(0, 160, 0)); });
    EXPECT_EQ(tabThumbnail->grab().toImage().pixelColor(tabMiddle), QColor(0, 160, 0));
    EXPECT_EQ(layerThumbnail->grab().toImage().pixelColor(layerMiddle), QColor(0, 160, 0));

    // Hiding the layer clears the tab's picture; the layer's own thumbnail keeps its pixels.
    f.change([](PaintProject& p) { p.layers.front().isVisible = false; });
    EXPECT_EQ(tabThumbnail->grab().toImage().pixelColor(tabMiddle), QColor(Qt::white));
    EXPECT_EQ(layerThumbnail->grab().toImage().pixelColor(layerMiddle), QColor(0, 160, 0));
}

TEST(EditorPanelsTest, TheUnsavedBadgeFollowsTheStore)
{
    EditorFixture f;
    // A blank project without a file and without steps beyond its creation counts as saved.
    ASSERT_FALSE(f.store->hasUnsavedChanges(f.projectID));
    EXPECT_FALSE(f.view->projectTabBar()->tab(0)->showsBadge());
    f.store->addLayer();
    ASSERT_TRUE(f.store->hasUnsavedChanges(f.projectID));
    EXPECT_TRUE(f.view->projectTabBar()->tab(0)->showsBadge());
}

// A drag on the canvas from one canvas point to another.
void dragOnCanvas(CanvasView& canvas, QPointF from, QPointF to)
{
    const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        const QPointF pos = canvas.canvasOriginInViewport() + at * canvas.effectiveZoom();
        QMouseEvent event(type, pos, canvas.viewport()->mapToGlobal(pos), button, buttons, {});
        QApplication::sendEvent(canvas.viewport(), &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

// A saved layer, the whole canvas selected, moved right 10 pixels at a time and back at once: large
// enough that each drop stores a PNG whose bytes are made later, in the background, and which until
// then equals only its own copies (in steps enough that the saved value is no longer among the few
// recent ones the last drop could be found to be). The tab is marked at the drop, before they are
// made; once they are, equal to the file's, the mark goes by itself, and closing asks nothing.
TEST(EditorPanelsTest, TheUnsavedBadgeGoesOnceALayerMovedBackHasItsBytesMade)
{
    constexpr int width = 1100, height = 1000, margin = 60, step = 10;
    constexpr int steps = int(PixelCache::recentValues);
    static_assert(steps * step < margin, "nothing moves off the canvas");
    EditorFixture f({"Background"}, width, height);
    QImage layer(width, height, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter painter(&layer);
        painter.fillRect(margin, 0, width - 2 * margin, height, QColor(30, 120, 200));
        for (int y = 0; y < height; y += 7)
            painter.fillRect(margin, y, width - 2 * margin, 3, QColor(220, 90, 20));
    }
    ASSERT_GE(layer.sizeInBytes(), PixelCache::compressedLaterFrom);
    QTemporaryDir folder;
    f.change([&](PaintProject& p) {
        p.layers.front().bitmapPNGData = f.store->pixels().encode(layer);
        p.fileURL = QUrl::fromLocalFile(folder.filePath(QStringLiteral("Moved.sablecrest")));
    });
    f.store->selectAllCanvas();
    f.store->saveActiveProject();
    ProjectTab* tab = f.view->projectTabBar()->tab(0);
    ASSERT_FALSE(tab->showsBadge()) << f.store->statusMessage().toStdString();

    f.store->setSelectedTool(PaintTool::moveSelectedPixels);
    f.store->pixels().holdBackground(true);
    const QPointF middle(width / 2.0, height / 2.0);
    for (int i = 0; i < steps; ++i)
        dragOnCanvas(*f.view->canvas(), middle + QPointF(i * step, 0), middle + QPointF((i + 1) * step, 0));
    dragOnCanvas(*f.view->canvas(), middle + QPointF(steps * step, 0), middle);
    ASSERT_EQ(f.history().entries.size(), size_t(steps) + 3);
    const PngData movedBack = *f.project().layers.front().bitmapPNGData;
    ASSERT_FALSE(movedBack.isMade());
    EXPECT_TRUE(tab->showsBadge()) << "marked before the bytes are made";

    f.store->pixels().waitForBackground();
    ASSERT_TRUE(movedBack.isMade());
    QApplication::processEvents();
    EXPECT_FALSE(tab->showsBadge());
    EXPECT_TRUE(f.store->closeProjectRequestingSave(f.projectID)) << "no question: one would be cancelled";
}

}

// Where the workspace is short the history and layers panels give up rows of their lists, down
// to two rows, and keep their buttons whole below the list.
TEST(EditorPanelsTest, TheHistoryAndLayersListsGiveUpRowsDownToTwo)
{
    EditorFixture f;
    struct Case {
        QWidget* panel;
        QScrollArea* list;
        int designedHeight;
        int rowHeight;
        std::vector<QWidget*> buttons;
    };
    const Case cases[] = {
        {f.view->historyPanel(), f.view->historyPanel()->list(), HistoryPanelView::panelHeight, HistoryRow::rowHeight,
         {f.view->historyPanel()->undoButton(), f.view->historyPanel()->redoButton()}},
        {f.view->layersPanel(), f.view->layersPanel()->list(), f.view->layersPanel()->sizeHint().height(),
         LayerRow::rowHeight,
         {f.view->layersPanel()->button(LayersPanelView::Button::newLayer),
          f.view->layersPanel()->button(LayersPanelView::Button::layerProperties)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.panel->metaObject()->className());
        EXPECT_EQ(c.panel->sizeHint().height(), c.designedHeight);
        const int smallest = c.panel->minimumSizeHint().height();
        EXPECT_LT(smallest, c.designedHeight - c.rowHeight);
        c.panel->resize(c.panel->width(), smallest);
        QApplication::processEvents();
        EXPECT_GE(c.list->viewport()->height(), 2 * c.rowHeight);
        for (QWidget* button : c.buttons) {
            const QRect inPanel(button->mapTo(c.panel, QPoint(0, 0)), button->size());
            EXPECT_TRUE(c.panel->rect().contains(inPanel)) << button->accessibleName().toStdString();
            EXPECT_GE(inPanel.top(), c.list->geometry().bottom());
        }
    }
}

// Fitted into the window, and into the part of it the panels leave clear, centred there.
TEST(EditorPanelsTest, EveryNewlyActiveProjectIsFittedIntoTheWindow)
{
    EditorFixture f; // a 64 × 48 project, shown at 1100 × 760
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.store->canvasViewportSize().width() > 0; }));
    QApplication::processEvents();
    const QSizeF viewport = f.store->canvasViewportSize();
    const QRectF clear = f.store->canvasClearArea().intersected(QRectF(QPointF(0, 0), viewport));
    ASSERT_FALSE(clear.isEmpty());
    EXPECT_LT(clear.width(), viewport.width() - 400) << "the panels of both sides take their share";
    auto fitted = [&](double width, double height) {
        const double across = std::min(viewport.width() - 180, clear.width() - 36);
        const double down = std::min(viewport.height() - 180, clear.height() - 36);
        return std::clamp(std::min(across / width, down / height), 0.1, 64.0);
    };
    auto expectCentredInTheClearArea = [&](double width, double height) {
        QApplication::processEvents();
        const CanvasView* canvas = f.view->canvas();
        const QPointF centre = canvas->canvasOriginInViewport() + QPointF(width, height) * canvas->effectiveZoom() / 2;
        EXPECT_NEAR(centre.x(), clear.center().x(), 1);
        EXPECT_NEAR(centre.y(), clear.center().y(), 1);
    };
    EXPECT_DOUBLE_EQ(f.store->zoomScale(), fitted(64, 48));
    expectCentredInTheClearArea(64, 48);

    // A large image pasted as a new project, then a switch back to the small one.
    QImage large(4000, 3000, QImage::Format_ARGB32_Premultiplied);
    large.fill(Qt::white);
    PastedImage image;
    image.pngData = *PngCodec::encode(large);
    image.width = 4000;
    image.height = 3000;
    const std::optional<PaintProject> pasted = f.store->createProject(image, std::nullopt);
    ASSERT_TRUE(pasted);
    EXPECT_DOUBLE_EQ(f.store->zoomScale(), fitted(4000, 3000));
    expectCentredInTheClearArea(4000, 3000);
    f.store->setActiveProjectID(f.projectID);
    EXPECT_DOUBLE_EQ(f.store->zoomScale(), fitted(64, 48));

    // The same project announced again (as an undo does) keeps the zoom the user chose.
    f.store->setZoomScale(3);
    f.store->setActiveProjectID(f.projectID);
    EXPECT_DOUBLE_EQ(f.store->zoomScale(), 3);
}
