/*
 * Drives the welcome panel with simulated clicks against a ProjectStore and a set of callbacks.
 * Paths go into the store, the panel shows them as rows, and a click on a row or button comes back
 * through a callback that the fixture counts, records or passes on to the store. Where the store
 * changes under a shown panel, events are processed before the rows are read. Other checks cover
 * shortening the home folder to a tilde, plain-text labels, dragging the window, and the close
 * button's drawing and click area.
 */
#include "stores/ProjectStore.h"
#include "views/welcome/RecentProjectsList.h"
#include "views/welcome/RecentRow.h"
#include "views/widgets/ViewText.h"
#include "views/welcome/WelcomePanelView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

namespace {

TEST(WelcomeHomePathTest, HomeBecomesTildeOnlyAsTheWholeLeadingPart)
{
    struct Case {
        const char* path;
        const char* home;
        const char* shown;
    };
    // Home counts only when the path ends there or goes on with a slash, so "/home/ann2" and
    // "/home/annex" stay whole although they begin with "/home/ann". Only the leading match is
    // replaced, never a later one. A slash at the end of the home folder makes no difference, and
    // a home of "/" or an empty one shortens nothing, as otherwise "/etc/a.sablecrest" would gain
    // a tilde.
    const Case cases[] = {
        {"/home/ann/Art/a.sablecrest", "/home/ann", "~/Art/a.sablecrest"},
        {"/home/ann", "/home/ann", "~"},
        {"/home/ann/", "/home/ann", "~/"},
        {"/home/ann2/a.sablecrest", "/home/ann", "/home/ann2/a.sablecrest"},
        {"/home/annex", "/home/ann", "/home/annex"},
        {"/srv/home/ann/a.sablecrest", "/home/ann", "/srv/home/ann/a.sablecrest"},
        {"/home/ann/backup/home/ann/a.sablecrest", "/home/ann", "~/backup/home/ann/a.sablecrest"},
        {"/home/ann/a.sablecrest", "/home/ann/", "~/a.sablecrest"},
        {"/etc/a.sablecrest", "/", "/etc/a.sablecrest"},
        {"/tmp/a.sablecrest", "", "/tmp/a.sablecrest"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ViewText::abbreviatingHome(QString::fromUtf8(c.path), QString::fromUtf8(c.home)),
                  QString::fromUtf8(c.shown))
            << c.path << " with home " << c.home;
}

// Joins a store to callbacks that note what the panel asked for. A new fixture is built for each
// test, so the counters and the opened list start empty. The callbacks hold a pointer to the
// fixture, which is valid because the panels are locals of the test bodies and are destroyed
// before it.
class WelcomePanelViewTest : public ::testing::Test {
protected:
    WelcomePanelViewTest()
    {
        actions.openRecent = [this](const RecentProject& recent) { opened.push_back(recent); };
        // Unlike the other callbacks, this one changes the store, so a click on a row's remove
        // button really takes the entry out of the list the panel shows.
        actions.removeRecent = [this](const RecentProject& recent) { store.removeRecent(recent); };
        actions.newProject = [this] { ++newProjects; };
        actions.openProject = [this] { ++openPanels; };
        actions.close = [this] { ++closes; };
        actions.showBrushdeskQuickStart = [this] { ++guides; };
    }

    void remember(const QString& path) { store.rememberRecent(QUrl::fromLocalFile(path)); }

    ProjectStore store{false};
    WelcomeActions actions;
    std::vector<RecentProject> opened;
    int newProjects = 0, openPanels = 0, closes = 0, guides = 0;
};

TEST_F(WelcomePanelViewTest, ShowsThePlaceholderWithoutRecentsAndRowsWithThem)
{
    WelcomePanelView panel(store, actions);
    // Its window gives it the size it asks for where the screen has room.
    panel.resize(panel.sizeHint());
    panel.show();
    EXPECT_EQ(panel.size(), QSize(480, 632));
    EXPECT_TRUE(panel.recentsList()->showsPlaceholder());
    EXPECT_EQ(panel.recentsList()->size(), QSize(360, 242));

    remember(QDir::homePath() + QStringLiteral("/Art/Poster.sablecrest"));
    // The panel was already shown when the entry was added, so queued work such as layout gets its
    // turn before the rows are read.
    QCoreApplication::processEvents();
    ASSERT_EQ(panel.recentsList()->rows().size(), 1);
    RecentRow* row = panel.recentsList()->rows().front();
    EXPECT_EQ(row->titleLabel()->text(), QStringLiteral("Poster"));
    EXPECT_EQ(row->displayedPath(), QStringLiteral("~/Art/Poster.sablecrest"));
    EXPECT_EQ(row->removeButton()->toolTip(), QStringLiteral("Remove from recents"));
    EXPECT_EQ(row->removeButton()->accessibleName(), QStringLiteral("Remove Poster from recents"));

    QTest::mouseClick(row->openButton(), Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.front().title, QStringLiteral("Poster"));

    // Removing the last entry from its own row brings the placeholder back.
    QTest::mouseClick(row->removeButton(), Qt::LeftButton);
    // The row pointer must not be used from here on, since its entry has left the store.
    QCoreApplication::processEvents();
    EXPECT_TRUE(store.recents().empty());
    EXPECT_TRUE(panel.recentsList()->showsPlaceholder());
}

TEST_F(WelcomePanelViewTest, TheRecentsBoxScrollsToRowsThatDoNotFit)
{
    // Entries are remembered in the order 0 to 7 and listed newest first, so Project 0 ends up in
    // the last row.
    for (int index = 0; index < 8; ++index)
        remember(QStringLiteral("/tmp/projects/Project %1.sablecrest").arg(index));
    WelcomePanelView panel(store, actions);
    // At its designed size, which the small headless screen would not give a new window.
    panel.resize(panel.sizeHint());
    panel.show();
    QCoreApplication::processEvents();
    RecentProjectsList* list = panel.recentsList();
    ASSERT_EQ(list->rows().size(), 8);
    EXPECT_EQ(list->size(), QSize(360, 242));
    QScrollBar* bar = list->verticalScrollBar();
    // A maximum above zero means that the rows are taller than the box. Without that the scrolling
    // below would prove nothing.
    ASSERT_GT(bar->maximum(), 0);

    // The oldest entry lies below the box until the box is scrolled.
    RecentRow* oldest = list->rows().back();
    // Maps the row into the viewport's coordinates each time it is called, so the answer follows
    // the scroll position. The whole row has to be inside: a row cut off at the edge counts as not
    // visible.
    const auto visibleInBox = [&] {
        const QRect inViewport(oldest->mapTo(list->viewport(), QPoint(0, 0)), oldest->size());
        return list->viewport()->rect().contains(inViewport);
    };
    EXPECT_FALSE(visibleInBox());
    bar->setValue(bar->maximum());
    EXPECT_TRUE(visibleInBox());
    QTest::mouseClick(oldest->openButton(), Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.front().title, QStringLiteral("Project 0"));
}

TEST_F(WelcomePanelViewTest, FileNamesShowAsPlainText)
{
    // A file name cannot hold "/", so the closing tag comes from a stored title.
    RecentRow stored(RecentProject{QStringLiteral("<b>x</b>"), QUrl::fromLocalFile(QStringLiteral("/tmp/<b>x<i>.sablecrest")), {}},
                     {}, {});
    EXPECT_EQ(stored.titleLabel()->text(), QStringLiteral("<b>x</b>"));
    // The text reads back unchanged in either format, so only the format tells whether the tags
    // are drawn as typed. QLabel's default, Qt::AutoText, could take such a title for rich text
    // and show a bold x.
    EXPECT_EQ(stored.titleLabel()->textFormat(), Qt::PlainText);

    remember(QStringLiteral("/tmp/<b>x<i>.sablecrest"));
    WelcomePanelView panel(store, actions);
    panel.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(panel.recentsList()->rows().size(), 1);
    RecentRow* row = panel.recentsList()->rows().front();
    EXPECT_EQ(row->titleLabel()->text(), QStringLiteral("<b>x<i>"));
    EXPECT_EQ(row->displayedPath(), QStringLiteral("/tmp/<b>x<i>.sablecrest"));
    EXPECT_EQ(row->pathLabel()->textFormat(), Qt::PlainText);
    for (QLabel* label : panel.findChildren<QLabel*>()) {
        // A label without text, such as one that only shows a picture, has no markup to misread,
        // so its format does not matter.
        if (!label->text().isEmpty()) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        }
    }
}

TEST_F(WelcomePanelViewTest, ButtonsAndShortcutsCallTheCoordinator)
{
    WelcomePanelView panel(store, actions);
    panel.show();
    EXPECT_EQ(panel.openButton()->text(), QStringLiteral("Open..."));
    EXPECT_EQ(panel.newProjectButton()->text(), QStringLiteral("New Project"));
    QTest::mouseClick(panel.openButton(), Qt::LeftButton);
    QTest::mouseClick(panel.newProjectButton(), Qt::LeftButton);
    QTest::mouseClick(panel.quickStartCard(), Qt::LeftButton);
    QTest::mouseClick(panel.closeButton(), Qt::LeftButton);
    EXPECT_EQ(openPanels, 1);
    EXPECT_EQ(newProjects, 1);
    EXPECT_EQ(guides, 1);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(panel.quickStartCard()->toolTip(), QStringLiteral("Open the Brushdesk quick-start guide"));
    EXPECT_EQ(panel.closeButton()->pos(), QPoint(18, 18));
    // The window's shared actions own Ctrl+O and Ctrl+N; a second binding would silence both.
    EXPECT_TRUE(panel.openButton()->shortcut().isEmpty());
    EXPECT_TRUE(panel.newProjectButton()->shortcut().isEmpty());
}

TEST_F(WelcomePanelViewTest, EveryRowButTheLastHasADivider)
{
    // Counts the horizontal lines anywhere inside the list's content. QLabel is a QFrame too, so
    // the search also finds labels, and the shape check leaves them out.
    const auto dividers = [](WelcomePanelView& panel) {
        int count = 0;
        for (QFrame* frame : panel.recentsList()->widget()->findChildren<QFrame*>())
            if (frame->frameShape() == QFrame::HLine)
                ++count;
        return count;
    };
    remember(QStringLiteral("/tmp/a.sablecrest"));
    WelcomePanelView one(store, actions);
    EXPECT_EQ(dividers(one), 0);
    remember(QStringLiteral("/tmp/b.sablecrest"));
    remember(QStringLiteral("/tmp/c.sablecrest"));
    // A second panel is built from the store as it now stands. Three rows give two dividers, one
    // fewer than the rows, just as one row gave none.
    WelcomePanelView three(store, actions);
    EXPECT_EQ(dividers(three), 2);
}

}

TEST_F(WelcomePanelViewTest, DraggingThePanelsBackgroundMovesTheFramelessWindow)
{
    WelcomePanelView panel(store, actions);
    // Set before the window is first shown, because changing window flags on a visible widget
    // hides it.
    panel.setWindowFlag(Qt::FramelessWindowHint);
    panel.resize(WelcomePanelView::panelWidth, WelcomePanelView::panelHeight);
    panel.move(100, 80);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    // Read back once the window is exposed instead of assuming (100, 80), so the check holds even
    // if the window system placed the panel elsewhere.
    const QPoint start = panel.pos();
    // Near the left edge, beside the header: background only.
    const QPoint grip(8, 300);
    // The events below are sent straight to the panel without looking for a child under the
    // pointer. This check is what shows that a press at this point would really reach the panel
    // and not a child.
    ASSERT_EQ(panel.childAt(grip), nullptr);
    auto send = [&](QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(local), QPointF(panel.mapToGlobal(local)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&panel, &event);
    };
    send(QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
    // The pointer moves 30 right and 20 down, relative to where it pressed.
    QMouseEvent move(QEvent::MouseMove, QPointF(grip + QPoint(30, 20)), QPointF(panel.mapToGlobal(grip) + QPoint(30, 20)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    // A move names no button of its own but lists the left one as held, which is how Qt reports a
    // drag. The press names the left button and holds it, and the release names it with none held
    // any more.
    QApplication::sendEvent(&panel, &move);
    send(QEvent::MouseButtonRelease, grip + QPoint(30, 20), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(panel.pos(), start + QPoint(30, 20));
}

TEST_F(WelcomePanelViewTest, TheCloseButtonIsACrossInARing)
{
    WelcomePanelView panel(store, actions);
    panel.show();
    QToolButton* close = panel.closeButton();
    EXPECT_EQ(close->size(), QSize(24, 24));
    const QImage image = close->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // The grabbed picture has device pixels while the test points are on the 24-point button. At a
    // ratio of 2 the picture is 48 wide, the scale is 2, and the point (12, 7) reads the pixel
    // (24, 14).
    const double scale = image.width() / 24.0;
    auto at = [&](double x, double y) { return image.pixelColor(int(x * scale), int(y * scale)); };
    const QColor fill = at(12, 7); // inside the ring, off the cross
    // Both strokes of the cross reach well out from the centre, not a dot in the middle.
    for (const QPointF& p : {QPointF(9.5, 9.5), QPointF(14.5, 14.5), QPointF(9.5, 14.5), QPointF(14.5, 9.5)})
        EXPECT_GT(std::abs(at(p.x(), p.y()).lightness() - fill.lightness()), 40) << p.x() << "," << p.y();
    // Outside the circle nothing takes the click.
    int before = closes;
    // The point (1, 1) lies inside the 24 by 24 widget but 11 left of and 11 above its centre,
    // about 15.6 away, while a circle that fits the button has a radius of 12 at most. A plain
    // rectangular click area would fail here.
    QTest::mouseClick(close, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(closes, before);
    // Without a position the click lands in the middle of the button, so this shows that the
    // circle itself still works.
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_EQ(closes, before + 1);
}
