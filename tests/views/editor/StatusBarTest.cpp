/*
 * Drives the status bar and the editor view through a ProjectStore and reads the result off the
 * widgets. The tests write a cursor position, a status message, or open projects with an active id
 * to the store, and the labels, window title and canvas have to follow. The store is declared
 * before the widgets that take a reference to it, so it is destroyed after them.
 */
#include "stores/ProjectStore.h"
#include "views/canvas/CanvasView.h"
#include "views/editor/EditorContentView.h"
#include "views/editor/EditorWorkspace.h"
#include "views/editor/StatusBar.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>

#include <cmath>
#include <limits>

namespace {

TEST(StatusBarTest, ShowsReadyAtStartWithoutAPosition)
{
    ProjectStore store(false);
    StatusBar bar(store);
    bar.resize(400, StatusBar::barHeight);
    bar.show();
    EXPECT_EQ(bar.messageLabel()->text(), QStringLiteral("Ready"));
    EXPECT_FALSE(bar.positionLabel()->isVisible());
    EXPECT_EQ(bar.height(), 24);
}

TEST(StatusBarTest, ShowsTheCursorPositionInWholePixelsAndTheStatusLine)
{
    ProjectStore store(false);
    StatusBar bar(store);
    bar.resize(400, StatusBar::barHeight);
    bar.show();

    store.setCanvasCursorPosition(QPointF(12.7, 40.2));
    QCoreApplication::processEvents();
    EXPECT_TRUE(bar.positionLabel()->isVisible());
    // Fractions are dropped downwards: 12.7 gives 12, where rounding to the nearest pixel would
    // give 13.
    EXPECT_EQ(bar.positionLabel()->text(), QStringLiteral("12 x 40"));
    // The message starts after the position, which takes at least 74 pixels.
    EXPECT_GE(bar.positionLabel()->width(), 74);
    EXPECT_GE(bar.messageLabel()->x(), bar.positionLabel()->x() + 74 + 18);

    store.setCanvasCursorPosition(QPointF(-3.5, 0.0));
    // -3.5 goes down to -4; cutting off the fraction would give -3.
    EXPECT_EQ(bar.positionLabel()->text(), QStringLiteral("-4 x 0"));

    // The tags must appear as typed. A QLabel left on its automatic format would take this for
    // rich text and show a bold word instead.
    store.setStatusMessage(QStringLiteral("<b>Saved</b> x.sablecrest"));
    EXPECT_EQ(bar.messageLabel()->text(), QStringLiteral("<b>Saved</b> x.sablecrest"));
    EXPECT_EQ(bar.messageLabel()->textFormat(), Qt::PlainText);

    // Without a cursor position the label goes away and gives up its space. The events are
    // processed so that the layout can move the message back to x 10 before it is read.
    store.setCanvasCursorPosition(std::nullopt);
    QCoreApplication::processEvents();
    EXPECT_FALSE(bar.positionLabel()->isVisible());
    EXPECT_EQ(bar.messageLabel()->x(), 10);
}

TEST(StatusBarTest, CoordinatesOutsideTheIntegerRangeShowAsUnknown)
{
    const double huge = 1e300;
    EXPECT_EQ(StatusBar::positionText({std::numeric_limits<double>::quiet_NaN(), 5}), QStringLiteral("? x 5"));
    EXPECT_EQ(StatusBar::positionText({huge, -huge}), QStringLiteral("? x ?"));
    // This is 2 to the 63rd, one more than the largest signed 64-bit integer, and a double holds
    // it exactly. Its negative is the smallest such integer, so it still shows as a number.
    EXPECT_EQ(StatusBar::positionText({9223372036854775808.0, 0}), QStringLiteral("? x 0"));
    EXPECT_EQ(StatusBar::positionText({-9223372036854775808.0, 0}), QStringLiteral("-9223372036854775808 x 0"));
}

TEST(EditorContentViewTest, TheStatusBarInTheEditorShowsReadyAndThePosition)
{
    ProjectStore store(false);
    EditorContentView view(store, {});
    view.resize(1000, 700);
    view.show();
    ASSERT_TRUE(view.statusBar());
    EXPECT_EQ(view.statusBar()->messageLabel()->text(), QStringLiteral("Ready"));
    // Along the bottom of the workspace, across its whole width.
    EXPECT_EQ(view.statusBar()->width(), view.width());
    // A y equal to the bar's height is the first row below it, so mapping that point onto the
    // view's height proves that no gap is left at the bottom.
    EXPECT_EQ(view.statusBar()->mapTo(&view, QPoint(0, view.statusBar()->height())).y(), view.height());
    store.setCanvasCursorPosition(QPointF(0.2, 0.9));
    EXPECT_EQ(view.statusBar()->positionLabel()->text(), QStringLiteral("0 x 0"));
}

TEST(EditorContentViewTest, WindowTitleFollowsTheActiveProject)
{
    ProjectStore store(false);
    // An empty project title gives the product part alone. It is kept for the comparisons below,
    // so that they don't depend on the version in it.
    const QString product = EditorContentView::editorWindowTitle(QString());
    EXPECT_TRUE(product.startsWith(QStringLiteral("Sablecrest v")));
    EXPECT_EQ(EditorContentView::editorWindowTitle(QStringLiteral("Poster")), QStringLiteral("Poster - ") + product);

    QWidget window;
    auto* view = new EditorContentView(store, {}, &window);
    window.show();
    EXPECT_EQ(window.windowTitle(), product);
    EXPECT_EQ(view->editorWindowTitle(), product);

    PaintProject project;
    project.id = QUuid::createUuid();
    project.title = QStringLiteral("Poster");
    store.setOpenProjects({project});
    store.setActiveProjectID(project.id);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Poster - ") + product);

    // An active id that no open project has: the title falls back to the product's.
    store.setActiveProjectID(QUuid::createUuid());
    // This differs from having no active id at all, which leaves the bare product title without a
    // prefix.
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Sablecrest - ") + product);
}

TEST(EditorContentViewTest, RecordHistoryGoesToTheActiveProjectOnly)
{
    ProjectStore store(false);
    EditorContentView view(store, {});
    view.recordHistoryForActiveProject(QStringLiteral("Paintbrush"), QStringLiteral("paintbrush"));
    EXPECT_TRUE(store.histories().empty());

    PaintProject project;
    project.id = QUuid::createUuid();
    store.setOpenProjects({project});
    store.setActiveProjectID(project.id);
    view.recordHistoryForActiveProject(QStringLiteral("Paintbrush"), QStringLiteral("paintbrush"));
    const PaintHistoryState history = store.history(project.id);
    ASSERT_FALSE(history.entries.empty());
    EXPECT_EQ(history.entries.back().title, QStringLiteral("Paintbrush"));
    EXPECT_EQ(history.entries.back().symbolName, QStringLiteral("paintbrush"));
}

}

namespace {

TEST(EditorContentViewTest, TheCanvasIsShownOnlyForAnActiveOpenProject)
{
    ProjectStore store(false);
    EditorContentView view(store, {});
    view.resize(1000, 700);
    view.show();
    ASSERT_TRUE(view.canvas());
    EXPECT_FALSE(view.canvas()->isVisible());

    PaintProject project;
    project.id = QUuid::createUuid();
    project.canvasWidth = 64;
    project.canvasHeight = 48;
    store.setOpenProjects({project});
    store.setActiveProjectID(project.id);
    EXPECT_TRUE(view.canvas()->isVisible());
    // Under the panels, 28 pixels below the workspace's top edge.
    EXPECT_EQ(view.canvas()->mapTo(view.workspace(), QPoint(0, 0)), QPoint(0, 28));

    store.setActiveProjectID(QUuid::createUuid());
    // The project is still open; only the active id stopped matching it, and that alone hides the
    // canvas.
    EXPECT_FALSE(view.canvas()->isVisible());
}

}
