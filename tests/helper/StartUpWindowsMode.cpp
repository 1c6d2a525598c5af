#include "app/AppDelegate.h"
#include "app/AppModel.h"
#include "app/StandardWindowContent.h"
#include "app/WindowCoordinator.h"
#include "services/platform/AppUpdateService.h"
#include "services/plugins/PluginLibraryService.h"
#include "stores/ProjectStore.h"
#include "views/welcome/BrushdeskQuickStartView.h"
#include "views/welcome/RecentProjectsList.h"
#include "views/welcome/RecentRow.h"
#include "views/welcome/WelcomePanelView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QTextStream>
#include <QToolButton>

namespace {

void print(QTextStream& out, const QRect& rect)
{
    out << rect.x() << ' ' << rect.y() << ' ' << rect.width() << ' ' << rect.height();
}

}

// "start-up-windows": the first start without a project, as main makes it, on the screens the
// parent chose. Prints, in device-independent pixels, the screen's free area
// ("screen x y width height"), then for the welcome window and the guide the window with its
// frame and without ("window x y w h x y w h <title>"), its page's size ("page width height")
// and each button the user goes on with ("button x y w h <whole> <name>", on the screen, whole 1
// when no part of it is hidden behind its page's edge); last, with a full list of recent
// projects, each of them once scrolled into view ("recent x y w h <whole> <title>").
int runStartUpWindows(const QStringList& arguments)
{
    if (!arguments.isEmpty())
        return 2;
    AppModel model(std::make_unique<ProjectStore>(false), std::make_unique<PluginLibraryService>(),
                   std::make_unique<AppUpdateService>());
    installStandardWindowContent(model.windows());
    // A full list of recent projects, long titles among them.
    for (const char* name : {"Poster for the Summer Fair in the Old Town Square", "Holiday card", "Logo sketches",
                             "Storyboard frames 12 to 40", "Icon set", "Banner", "Comic page 7", "Wallpaper"})
        model.store().rememberRecent(QUrl::fromLocalFile(QDir::home().filePath(QStringLiteral("Pictures/%1.sablecrest").arg(QLatin1String(name)))));
    AppDelegate delegate(model);
    delegate.didFinishLaunching();
    const QDeadlineTimer deadline(30'000);
    while (!model.windows().guideWindow() && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    QMainWindow* welcome = model.windows().welcomeWindow();
    QMainWindow* guide = model.windows().guideWindow();
    auto* welcomePanel = welcome ? welcome->findChild<WelcomePanelView*>() : nullptr;
    auto* guidePage = guide ? guide->findChild<BrushdeskQuickStartView*>() : nullptr;
    if (!welcomePanel || !guidePage)
        return 3;

    QTextStream out(stdout);
    out << "screen ";
    print(out, welcome->screen()->availableGeometry());
    out << '\n';
    const std::tuple<QMainWindow*, QWidget*, std::vector<QAbstractButton*>> windows[] = {
        {welcome, welcomePanel, {welcomePanel->openButton(), welcomePanel->newProjectButton(),
                                 welcomePanel->quickStartCard(), welcomePanel->closeButton()}},
        {guide, guidePage, {guidePage->startEditingButton()}},
    };
    for (const auto& [window, page, buttons] : windows) {
        out << "window ";
        print(out, window->frameGeometry());
        out << ' ';
        print(out, window->geometry());
        out << ' ' << window->windowTitle() << '\n';
        out << "page " << page->width() << ' ' << page->height() << '\n';
        for (QAbstractButton* button : buttons) {
            out << "button ";
            print(out, QRect(button->mapToGlobal(QPoint(0, 0)), button->size()));
            out << ' ' << int(button->visibleRegion().boundingRect() == button->rect()) << ' '
                << (button->text().isEmpty() ? button->accessibleName() : button->text()) << '\n';
        }
    }
    // Each recent project, brought into view in its list as a user scrolls to it.
    RecentProjectsList* recents = welcomePanel->recentsList();
    for (RecentRow* row : recents->rows()) {
        recents->ensureWidgetVisible(row, 0, 0);
        QApplication::processEvents();
        out << "recent ";
        print(out, QRect(row->mapToGlobal(QPoint(0, 0)), row->size()));
        out << ' ' << int(row->visibleRegion().boundingRect() == row->rect()) << ' ' << row->recent().title << '\n';
    }
    out.flush();
    return 0;
}
