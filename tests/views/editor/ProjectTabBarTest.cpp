#include "views/panels/PanelTestSupport.h"

#include "common/EventLoopWait.h"

#include "models/pixels/PixelCache.h"
#include "services/platform/AppUpdateService.h"
#include "views/editor/ProjectTab.h"
#include "views/editor/ProjectTabBar.h"
#include "views/editor/ProjectThumbnail.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QToolButton>

#include <set>

namespace {

PaintProject namedProject(const QString& title)
{
    PaintProject project;
    project.id = QUuid::createUuid();
    project.title = title;
    project.canvasWidth = 40;
    project.canvasHeight = 30;
    return project;
}

std::vector<PaintProject> numberedProjects(int count)
{
    std::vector<PaintProject> projects;
    for (int i = 0; i < count; ++i)
        projects.push_back(namedProject(QStringLiteral("Project %1").arg(i)));
    return projects;
}

// Wholly inside the visible part of the bar's scrolled strip.
bool isInView(const ProjectTabBar& bar, const QWidget* widget)
{
    const QWidget* viewport = bar.tabArea()->viewport();
    return viewport->rect().contains(QRect(widget->mapTo(viewport, QPoint(0, 0)), widget->size()));
}

struct TabBarFixture {
    std::vector<QUuid> selected, closed;
    int created = 0;
    std::set<QUuid> unsaved;
    PixelCache pixels;
    std::unique_ptr<ProjectTabBar> bar;

    explicit TabBarFixture(AppUpdateService* updates = nullptr)
    {
        ProjectTabBarActions actions;
        actions.isUnsaved = [this](const QUuid& id) { return unsaved.count(id) > 0; };
        actions.selectProject = [this](const QUuid& id) { selected.push_back(id); };
        actions.closeProject = [this](const QUuid& id) { closed.push_back(id); };
        actions.createProject = [this] { ++created; };
        bar = std::make_unique<ProjectTabBar>(pixels, std::move(actions), updates);
        bar->resize(900, bar->height());
        bar->show();
    }

    std::vector<QString> names() const
    {
        std::vector<QString> result;
        for (int i = 0; i < bar->tabCount(); ++i)
            result.push_back(bar->tab(i)->nameLabel()->text());
        return result;
    }
};

TEST(ProjectTabBarTest, TabsFollowTheProjectsInOrderAndMarkOnlyTheActiveOne)
{
    TabBarFixture f;
    EXPECT_EQ(f.bar->tabCount(), 0);
    EXPECT_TRUE(f.bar->plusButton()->isVisible());

    std::vector<PaintProject> projects = {namedProject("One"), namedProject("Two"), namedProject("Three")};
    f.bar->setProjects(projects, projects[1].id);
    EXPECT_EQ(f.names(), (std::vector<QString>{"One", "Two", "Three"}));
    EXPECT_FALSE(f.bar->tab(0)->isActive());
    EXPECT_TRUE(f.bar->tab(1)->isActive());

    // An active id of no open project, or none at all, marks no tab.
    for (const std::optional<QUuid>& active : {std::optional<QUuid>(QUuid::createUuid()), std::optional<QUuid>()}) {
        f.bar->setProjects(projects, active);
        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE(f.bar->tab(i)->isActive());
    }

    projects.erase(projects.begin());
    f.bar->setProjects(projects, projects[0].id);
    EXPECT_EQ(f.names(), (std::vector<QString>{"Two", "Three"}));
    EXPECT_TRUE(f.bar->tab(0)->isActive());
    EXPECT_EQ(f.bar->tab(2), nullptr);
}

TEST(ProjectTabBarTest, TabsThatDoNotFitScrollSidewaysUnderTheWheel)
{
    TabBarFixture f;
    f.bar->setProjects(numberedProjects(12), std::nullopt);
    QApplication::processEvents();
    QScrollBar* bar = f.bar->tabArea()->horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // The trailing buttons stay inside the bar, outside the scrolled strip.
    EXPECT_LE(f.bar->feedbackButton()->geometry().right(), f.bar->width());
    QWheelEvent wheel(QPointF(20, 20), QPointF(20, 20), QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(f.bar->tabArea()->viewport(), &wheel);
    EXPECT_GT(bar->value(), 0);
}

// Without a wheel, the arrows after the strip reach every tab: at any width of the bar either
// every tab and the plus button are in view and no arrow shows, or the arrows show and move
// the strip from its first tab to its last, which then takes a click. (At widths where the
// tabs only just overflow, the strip narrowed by the arrows must keep them.)
TEST(ProjectTabBarTest, TabsThatDoNotFitAreReachedWithTheArrowsAtEveryWidth)
{
    TabBarFixture f;
    const std::vector<PaintProject> projects = numberedProjects(6);
    f.bar->setProjects(projects, projects[0].id);
    QToolButton* back = f.bar->scrollBackButton();
    QToolButton* forward = f.bar->scrollForwardButton();
    int overflowing = 0;
    for (int width = 600; width <= 1800; width += 23) {
        SCOPED_TRACE(width);
        f.bar->resize(width, f.bar->height());
        const auto allInView = [&] {
            return isInView(*f.bar, f.bar->tab(0)) && isInView(*f.bar, f.bar->tab(5))
                && isInView(*f.bar, f.bar->plusButton());
        };
        // Settled: the arrows show exactly while some tab is out of view.
        QApplication::processEvents();
        EXPECT_TRUE(waitUntil([&] { return allInView() != back->isVisible(); }));
        if (allInView()) {
            EXPECT_FALSE(back->isVisible());
            EXPECT_FALSE(forward->isVisible());
            continue;
        }
        ++overflowing;
        ASSERT_TRUE(back->isVisible() && forward->isVisible()) << "tabs out of view and no arrows";
        EXPECT_TRUE(f.bar->rect().contains(QRect(forward->mapTo(f.bar.get(), QPoint(0, 0)), forward->size())));
        for (int i = 0; i < 50 && back->isEnabled(); ++i)
            QTest::mouseClick(back, Qt::LeftButton);
        EXPECT_TRUE(isInView(*f.bar, f.bar->tab(0)));
        EXPECT_FALSE(back->isEnabled());
        for (int i = 0; i < 50 && forward->isEnabled() && !isInView(*f.bar, f.bar->tab(5)); ++i)
            QTest::mouseClick(forward, Qt::LeftButton);
        ASSERT_TRUE(isInView(*f.bar, f.bar->tab(5)));
        f.selected.clear();
        QTest::mouseClick(f.bar->tab(5), Qt::LeftButton, {}, QPoint(4, 4));
        EXPECT_EQ(f.selected, std::vector<QUuid>{projects[5].id});
    }
    // The sweep crossed the width where the tabs stop fitting.
    EXPECT_GT(overflowing, 0);
    EXPECT_LT(overflowing, (1800 - 600) / 23 + 1);
}

TEST(ProjectTabBarTest, TheActiveTabIsScrolledIntoView)
{
    TabBarFixture f;
    const std::vector<PaintProject> projects = numberedProjects(12);
    auto inView = [&](int index) { return isInView(*f.bar, f.bar->tab(index)); };
    // A new project opens at the end, then the first one and one in the middle are chosen.
    for (int active : {11, 0, 6, 11}) {
        SCOPED_TRACE(active);
        f.bar->setProjects(projects, projects[size_t(active)].id);
        QApplication::processEvents();
        EXPECT_TRUE(waitUntil([&] { return inView(active); }));
    }
    ASSERT_GT(f.bar->tabArea()->horizontalScrollBar()->maximum(), 0);
    EXPECT_FALSE(inView(0));
}

// With the last of many tabs active (a project just made or opened), the plus button after it
// is in view and takes a click.
TEST(ProjectTabBarTest, ThePlusButtonStaysInViewWhenTheLastTabIsActive)
{
    TabBarFixture f;
    const std::vector<PaintProject> projects = numberedProjects(12);
    QToolButton* plus = f.bar->plusButton();
    // Opened last, then another tab chosen and the last one chosen again.
    for (int active : {11, 3, 11}) {
        SCOPED_TRACE(active);
        f.bar->setProjects(projects, projects[size_t(active)].id);
        QApplication::processEvents();
        if (active != 11)
            continue;
        EXPECT_TRUE(waitUntil([&] { return isInView(*f.bar, plus); }));
        ASSERT_GT(f.bar->tabArea()->horizontalScrollBar()->maximum(), 0) << "the tabs do not fit";
        EXPECT_EQ(f.bar->childAt(plus->mapTo(f.bar.get(), plus->rect().center())), plus);
        const int created = f.created;
        QTest::mouseClick(plus, Qt::LeftButton);
        EXPECT_EQ(f.created, created + 1);
    }
}

// A tab gains and loses lines (the "Unsaved" badge, the path of its file) as its project is
// edited and saved; the bar keeps one height through all of it, with or without tabs, so the
// workspace below never moves. A tab with every line shows each of them whole.
TEST(ProjectTabBarTest, TheBarKeepsOneHeightWhateverItsTabsShow)
{
    TabBarFixture f;
    const int height = f.bar->height();
    PaintProject untitled = namedProject("Untitled");
    PaintProject photo = namedProject("Photo");
    photo.fileURL = QUrl::fromLocalFile(QDir::homePath() + "/Pictures/Photo.png");
    const struct {
        std::vector<PaintProject> projects;
        std::set<QUuid> unsaved;
    } cases[] = {
        {{untitled}, {}},
        {{untitled}, {untitled.id}},
        {{photo}, {}},
        {{photo}, {photo.id}},
        {{untitled, photo}, {untitled.id, photo.id}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.projects.size() << " tabs, " << c.unsaved.size() << " unsaved");
        f.unsaved = c.unsaved;
        f.bar->setProjects(c.projects, std::nullopt);
        QApplication::processEvents();
        EXPECT_EQ(f.bar->height(), height);
        for (int i = 0; i < f.bar->tabCount(); ++i) {
            ProjectTab* tab = f.bar->tab(i);
            EXPECT_EQ(tab->height(), f.bar->tab(0)->height()) << "tab " << i;
            for (QLabel* line : {tab->badgeLabel(), tab->nameLabel(), tab->pathLabel()}) {
                if (line->isHidden() || line->text().isEmpty())
                    continue;
                EXPECT_GE(line->height(), line->sizeHint().height()) << line->text().toStdString();
                EXPECT_TRUE(tab->rect().contains(QRect(line->mapTo(tab, QPoint(0, 0)), line->size())));
            }
        }
    }
}

// The "Unsaved" badge comes and goes without a widget shown or hidden: showing one makes Qt ask
// the window system where the pointer is, a round trip on the first edit after every save. While
// it is gone its line takes no height, and the name stands where it stood.
TEST(ProjectTabBarTest, TheUnsavedBadgeComesAndGoesWithoutAWidgetShownOrHidden)
{
    struct ShowsAndHides : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
                ++count;
            return false;
        }
    };
    TabBarFixture f;
    PaintProject photo = namedProject("Photo");
    photo.fileURL = QUrl::fromLocalFile(QDir::homePath() + "/Pictures/Photo.png");
    f.bar->setProjects({photo}, photo.id);
    QApplication::processEvents();
    ProjectTab* tab = f.bar->tab(0);
    ASSERT_FALSE(tab->showsBadge());
    const QRect savedName = tab->nameLabel()->geometry();
    ShowsAndHides watcher;
    for (QWidget* child : tab->findChildren<QWidget*>())
        child->installEventFilter(&watcher);
    for (const bool unsaved : {true, false, true, false}) {
        SCOPED_TRACE(unsaved ? "unsaved" : "saved");
        f.unsaved = unsaved ? std::set<QUuid>{photo.id} : std::set<QUuid>{};
        f.bar->setProjects({photo}, photo.id);
        QApplication::processEvents();
        ASSERT_EQ(f.bar->tab(0), tab);
        EXPECT_EQ(tab->showsBadge(), unsaved);
        const QRect badge = tab->badgeLabel()->geometry();
        const QRect name = tab->nameLabel()->geometry();
        if (unsaved) {
            EXPECT_GE(badge.height(), tab->badgeLabel()->fontMetrics().height());
            EXPECT_LT(badge.bottom(), name.top());
            EXPECT_LT(name.bottom(), tab->pathLabel()->geometry().top());
        } else {
            EXPECT_EQ(badge.height(), 0);
            EXPECT_EQ(name, savedName);
        }
    }
    EXPECT_EQ(watcher.count, 0);
}

TEST(ProjectTabBarTest, TabKeysChooseTheNextAndPreviousProjectWrappingRound)
{
    TabBarFixture f;
    std::vector<PaintProject> projects = {namedProject("One"), namedProject("Two"), namedProject("Three")};
    f.bar->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.bar.get()));
    const struct {
        int active;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int chosen;
    } cases[] = {
        {0, Qt::Key_Tab, Qt::ControlModifier, 1},
        {2, Qt::Key_Tab, Qt::ControlModifier, 0},
        {1, Qt::Key_PageDown, Qt::ControlModifier, 2},
        {1, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 0},
        {0, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 2},
        {2, Qt::Key_PageUp, Qt::ControlModifier, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        f.bar->setProjects(projects, projects[size_t(c.active)].id);
        f.selected.clear();
        QTest::keyClick(f.bar.get(), c.key, c.modifiers);
        EXPECT_EQ(f.selected, std::vector<QUuid>{projects[size_t(c.chosen)].id});
    }
    // With one project there is nowhere to go.
    f.bar->setProjects({projects[0]}, projects[0].id);
    f.selected.clear();
    QTest::keyClick(f.bar.get(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_TRUE(f.selected.empty());
}

TEST(ProjectTabBarTest, ClicksSelectCloseAndCreate)
{
    TabBarFixture f;
    const std::vector<PaintProject> projects = {namedProject("One"), namedProject("Two")};
    f.bar->setProjects(projects, projects[0].id);
    QTest::mouseClick(f.bar->tab(1), Qt::LeftButton, {}, QPoint(4, 4));
    QTest::mouseClick(f.bar->tab(0)->closeButton(), Qt::LeftButton);
    QTest::mouseClick(f.bar->plusButton(), Qt::LeftButton);
    EXPECT_EQ(f.selected, std::vector<QUuid>{projects[1].id});
    // The close button closes and does not select.
    EXPECT_EQ(f.closed, std::vector<QUuid>{projects[0].id});
    EXPECT_EQ(f.created, 1);
}

TEST(ProjectTabBarTest, NamesAndPathsAreShownAsPlainTextWithTheHomeFolderAbbreviated)
{
    TabBarFixture f;
    PaintProject untitled = namedProject("<i>Sketch</i> & more");
    PaintProject saved = namedProject("Ignored title");
    const QString file = QDir::homePath() + "/Art/<b>Poster</b>.sablecrest";
    saved.fileURL = QUrl::fromLocalFile(file);
    f.unsaved = {saved.id};
    f.bar->setProjects({untitled, saved}, untitled.id);

    ProjectTab* first = f.bar->tab(0);
    EXPECT_EQ(first->nameLabel()->text(), "<i>Sketch</i> & more");
    EXPECT_EQ(first->nameLabel()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(first->pathLabel()->isHidden());
    EXPECT_FALSE(first->showsBadge());
    EXPECT_TRUE(first->toolTip().contains("&lt;i&gt;Sketch&lt;/i&gt; &amp; more"));

    ProjectTab* second = f.bar->tab(1);
    // "</b>" holds a slash: the file is "b>.sablecrest" in a folder "<b>Poster<".
    EXPECT_EQ(second->nameLabel()->text(), "b>");
    EXPECT_EQ(second->pathLabel()->text(), "~/Art/<b>Poster</b>.sablecrest");
    EXPECT_EQ(second->pathLabel()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(second->showsBadge());
    EXPECT_EQ(second->badgeLabel()->text(), "UNSAVED");
    EXPECT_TRUE(second->toolTip().contains(file.toHtmlEscaped()));

    // A long name is cut with an ellipsis so the text column stays within its width.
    PaintProject longName = namedProject(QString(200, QChar('W')));
    f.bar->setProjects({longName}, std::nullopt);
    EXPECT_TRUE(f.bar->tab(0)->nameLabel()->text().endsWith(QChar(0x2026)));
    EXPECT_LE(f.bar->tab(0)->nameLabel()->sizeHint().width(), ProjectTab::textColumnWidth);
    // A long path keeps its beginning and its end.
    PaintProject deep = namedProject("Deep");
    deep.fileURL = QUrl::fromLocalFile("/srv/" + QString(60, QChar('x')) + "/end.sablecrest");
    f.bar->setProjects({deep}, std::nullopt);
    const QString path = f.bar->tab(0)->pathLabel()->text();
    EXPECT_TRUE(path.startsWith("/srv/"));
    EXPECT_TRUE(path.endsWith("end.sablecrest"));
    EXPECT_TRUE(path.contains(QChar(0x2026)));
}

TEST(ProjectTabBarTest, TheUpdateButtonFollowsTheUpdateState)
{
    AppUpdateService updates;
    TabBarFixture f(&updates);
    QToolButton* button = f.bar->updateButton();
    ASSERT_NE(button, nullptr);
    struct Case {
        AppUpdateState state;
        const char* title;
        bool enabled;
    };
    const Case cases[] = {
        {AppUpdateState::idle(), "Check for Updates", true},
        {AppUpdateState::available("2.1"), "Update Now", true},
        {AppUpdateState::failed("offline"), "Check for Updates", true},
        {AppUpdateState::checking(), "Checking\u2026", false},
        {AppUpdateState::installing(), "Installing\u2026", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        if (c.state.kind == AppUpdateState::Kind::available)
            updates.didFindValidUpdate(c.state.text);
        else if (c.state.kind == AppUpdateState::Kind::failed)
            updates.didAbort("elsewhere", 7, c.state.text);
        else if (c.state.kind == AppUpdateState::Kind::installing)
            updates.willInstallUpdate();
        else if (c.state.kind == AppUpdateState::Kind::checking)
            updates.requestUpdateCheck();
        else
            updates.didNotFindUpdate();
        ASSERT_EQ(updates.state().kind, c.state.kind);
        EXPECT_EQ(button->text(), QString::fromUtf8(c.title));
        EXPECT_EQ(button->isEnabled(), c.enabled);
        EXPECT_FALSE(button->text().contains("offline"));
    }
    updates.didNotFindUpdate();
    // Pressing it shows "Checking…" at once and disables it.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(button->text(), QString::fromUtf8("Checking\u2026"));
    EXPECT_FALSE(button->isEnabled());
}

TEST(ProjectTabBarTest, FeedbackStaysDisabledUntilTheFormHookIsSet)
{
    TabBarFixture f;
    EXPECT_FALSE(f.bar->feedbackButton()->isEnabled());
    EXPECT_EQ(f.bar->updateButton(), nullptr);
    int opened = 0;
    f.bar->setGiveFeedback([&opened] { ++opened; });
    QTest::mouseClick(f.bar->feedbackButton(), Qt::LeftButton);
    EXPECT_EQ(opened, 1);
}

TEST(ProjectThumbnailTest, TheCanvasIsFittedAndFloatingPixelsSnapToWholePixels)
{
    struct Case {
        double width, height;
        QRectF fitted;
    };
    const Case cases[] = {
        {1000, 100, QRectF(0, 12.8, 44, 4.4)},
        {100, 1000, QRectF(20.5, 0, 3, 30)},
        {0, 0, QRectF(7, 0, 30, 30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        const QRectF fitted = ProjectThumbnail::fittedRect(QSizeF(44, 30), c.width, c.height);
        EXPECT_NEAR(fitted.x(), c.fitted.x(), 1e-9);
        EXPECT_NEAR(fitted.y(), c.fitted.y(), 1e-9);
        EXPECT_NEAR(fitted.width(), c.fitted.width(), 1e-9);
        EXPECT_NEAR(fitted.height(), c.fitted.height(), 1e-9);
    }
    EXPECT_EQ(ProjectThumbnail::floatingRect(PixelSelection{10.5, 2.4, 3.5, 0.2, std::nullopt}), QRect(11, 2, 4, 1));
    // A selection dragged up and to the left is normalised first.
    EXPECT_EQ(ProjectThumbnail::floatingRect(PixelSelection{10, 10, -4, -2, std::nullopt}), QRect(6, 8, 4, 2));
}

QImage renderThumbnail(const PaintProject& project)
{
    QImage image(40, 30, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    PixelCache pixels;
    ProjectThumbnail::draw(pixels, painter, QSizeF(40, 30), project);
    return image;
}

TEST(ProjectThumbnailTest, VisibleLayersAtTheirOwnOpacityWithFloatingPixelsAboveTheirLayer)
{
    PaintProject project = namedProject("Layers");
    PaintLayer bottom{QUuid::createUuid(), "Bottom", true, false, 0.5, solidPng(40, 30, Qt::blue)};
    PaintLayer top{QUuid::createUuid(), "Top", true, false, 0.5, std::nullopt};
    project.layers = {bottom, top};
    // Half blue over white.
    QColor shown = renderThumbnail(project).pixelColor(20, 15);
    EXPECT_NEAR(shown.red(), 128, 2);
    EXPECT_NEAR(shown.blue(), 255, 1);

    // Floating red pixels of the empty top layer, at that layer's half opacity, over the corner.
    project.pixelSelection = PixelSelection{0, 0, 10, 10, std::nullopt};
    project.floatingSelection = FloatingPixelSelection{solidPng(10, 10, Qt::red), 10, 10, top.id};
    QImage image = renderThumbnail(project);
    shown = image.pixelColor(5, 5);
    EXPECT_NEAR(shown.red(), 191, 3); // red at 0.5 over (128, 128, 255)
    EXPECT_NEAR(shown.blue(), 128, 3);
    EXPECT_NEAR(image.pixelColor(20, 15).red(), 128, 2);

    // Hidden layers, and their floating pixels, are left out: white remains.
    project.layers[0].isVisible = false;
    project.layers[1].isVisible = false;
    image = renderThumbnail(project);
    EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(20, 15), QColor(Qt::white));

    // Without a pixel selection floating pixels are not drawn.
    project.layers[1].isVisible = true;
    project.pixelSelection.reset();
    EXPECT_EQ(renderThumbnail(project).pixelColor(5, 5), QColor(Qt::white));
}

}
