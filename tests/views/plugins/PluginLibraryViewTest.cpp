/*
 * Drives the plugin library's widgets as a user would, by clicking buttons, choosing sidebar rows,
 * triggering menu actions and typing searches, and checks what they then show. Most tests build a
 * view on a real service that writes to a temporary folder, so an install is checked in the view,
 * in the service's set of ids and on disk. The card and the featured panel are also tested alone,
 * with callbacks that do nothing or count.
 */
#include "views/plugins/FeaturedPluginView.h"
#include "views/plugins/PluginCardView.h"
#include "views/plugins/PluginLibraryView.h"
#include "views/plugins/PluginSymbolTile.h"

#include "services/plugins/PluginLibraryService.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

// Gives each test its own plugins folder, a service on it and the two things the view asks of its
// surroundings: whether a project is active, and where a run goes. The view's callbacks hold a
// pointer to the fixture, so a view must not outlive its test.
class PluginLibraryViewTest : public ::testing::Test {
protected:
    // The first callback reads projectActive when it is called, not when the view is made, so a
    // test can change the flag later and rebuild.
    std::unique_ptr<PluginLibraryView> makeView()
    {
        return std::make_unique<PluginLibraryView>(
            service, [this] { return projectActive; }, [this](const QString& id) { runs << id; });
    }

    // Throws for an unknown title because it returns a reference and has nothing to refer to; the
    // test framework reports that as a failure.
    const SablecrestPlugin& plugin(const QString& title) const
    {
        for (const SablecrestPlugin& p : service.catalog())
            if (p.title == title)
                return p;
        throw std::runtime_error("no such plugin");
    }

    static QStringList cardTitles(const PluginLibraryView& view)
    {
        QStringList titles;
        for (PluginCardView* card : view.cards())
            titles << card->plugin().title;
        return titles;
    }

    // Gives null when the title has no card on view. Tests look a card up again after an install
    // or uninstall, to read the cards now shown and not a pointer from before.
    static PluginCardView* card(const PluginLibraryView& view, const QString& title)
    {
        for (PluginCardView* c : view.cards())
            if (c->plugin().title == title)
                return c;
        return nullptr;
    }

    // Declared before the service, which takes its path: members are built in this order and
    // destroyed in reverse, so the folder is there for the service's whole life.
    QTemporaryDir folder;
    PluginLibraryService service{folder.path()};
    bool projectActive = false;
    QStringList runs;
};

TEST_F(PluginLibraryViewTest, DiscoverShowsTheFeaturedPanelAndEveryCard)
{
    const auto view = makeView();
    EXPECT_EQ(view->sectionTitleLabel()->text(), "Made for Sablecrest");
    EXPECT_EQ(view->countLabel()->text(), "6 plugins") << "the featured plugin is counted once";
    ASSERT_NE(view->featuredPanel(), nullptr);
    EXPECT_EQ(view->featuredPanel()->plugin().title, "Ink Press");
    EXPECT_EQ(cardTitles(*view),
              QStringList({"Ink Press", "Color Lift", "Monoform", "Pixel Poster", "Crisp Edge", "Soft Light"}));
    EXPECT_EQ(view->installedBadge()->text(), "0");
    EXPECT_EQ(view->emptyStateView(), nullptr);

    // A single blank hides the featured panel, yet it does not count as a search: the title and
    // all six cards stay.
    view->setSearchText(" ");
    EXPECT_EQ(view->featuredPanel(), nullptr);
    EXPECT_EQ(view->sectionTitleLabel()->text(), "Made for Sablecrest");
    EXPECT_EQ(view->cards().size(), 6u);
}

TEST_F(PluginLibraryViewTest, InstallingFromACardUpdatesCardsBadgeAndDisk)
{
    const auto view = makeView();
    // No events are processed between the click and the checks, so the install and the update of
    // the view have to be finished when click() returns.
    card(*view, "Crisp Edge")->actionButton()->click();
    EXPECT_TRUE(service.installedPluginIDs().contains(plugin("Crisp Edge").id));
    EXPECT_TRUE(QFile::exists(folder.filePath(plugin("Crisp Edge").id + "/manifest.json")));
    EXPECT_EQ(view->installedBadge()->text(), "1");

    PluginCardView* installed = card(*view, "Crisp Edge");
    ASSERT_NE(installed, nullptr);
    EXPECT_TRUE(installed->isInstalled());
    EXPECT_EQ(installed->actionButton()->text(), "Run");
    EXPECT_FALSE(installed->actionButton()->isEnabled()) << "no project is active";
    EXPECT_TRUE(installed->actionButton()->toolTip().contains("Open a project to run this plugin"));
    ASSERT_NE(installed->installedMark(), nullptr);
    EXPECT_EQ(installed->installedMark()->text(), "INSTALLED");
    ASSERT_NE(installed->menuButton(), nullptr);

    PluginCardView* other = card(*view, "Monoform");
    EXPECT_EQ(other->actionButton()->text(), "Install");
    EXPECT_TRUE(other->actionButton()->isEnabled());
    EXPECT_EQ(other->menuButton(), nullptr);
    EXPECT_EQ(other->installedMark(), nullptr);

    // The Uninstall menu still works without a project.
    QMenu* menu = installed->menuButton()->menu();
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), "Uninstall");
    // trigger() runs the action without opening the menu, which would need a user to close it. The
    // card is fetched afresh below, since the uninstall changes what the grid shows.
    menu->actions()[0]->trigger();
    EXPECT_FALSE(service.installedPluginIDs().contains(plugin("Crisp Edge").id));
    EXPECT_FALSE(QDir(folder.filePath(plugin("Crisp Edge").id)).exists());
    EXPECT_EQ(view->installedBadge()->text(), "0");
    EXPECT_EQ(card(*view, "Crisp Edge")->actionButton()->text(), "Install");
}

TEST_F(PluginLibraryViewTest, RunGoesToTheHandlerWithThePluginsID)
{
    projectActive = true;
    // An empty result means success, hence ASSERT_FALSE. Installing before the view exists also
    // shows that a new view picks up what the service already has.
    ASSERT_FALSE(service.install(plugin("Ink Press")));
    const auto view = makeView();
    PluginCardView* ink = card(*view, "Ink Press");
    ASSERT_TRUE(ink->actionButton()->isEnabled());
    EXPECT_TRUE(ink->actionButton()->toolTip().isEmpty());
    ink->actionButton()->click();
    EXPECT_EQ(runs, QStringList({plugin("Ink Press").id}));

    // The featured panel's Run Plugin is enabled even without a project.
    projectActive = false;
    // The flag is a plain bool that tells nobody when it changes, so the view has to be rebuilt to
    // ask again.
    view->rebuild();
    ASSERT_NE(view->featuredPanel(), nullptr);
    EXPECT_EQ(view->featuredPanel()->actionButton()->text(), "Run Plugin");
    EXPECT_TRUE(view->featuredPanel()->actionButton()->isEnabled());
    view->featuredPanel()->actionButton()->click();
    EXPECT_EQ(runs.size(), 2);
}

TEST_F(PluginLibraryViewTest, InstalledSectionEmptiesWhenTheLastPluginGoes)
{
    ASSERT_FALSE(service.install(plugin("Soft Light")));
    const auto view = makeView();
    // Row 1 is Installed. Row 2 is the Categories heading, so the categories start at row 3.
    view->sidebar()->setCurrentRow(1);
    EXPECT_EQ(view->selection(), PluginLibraryFilter::installed());
    EXPECT_EQ(view->sectionTitleLabel()->text(), "Your plugins");
    EXPECT_EQ(view->subtitleLabel()->text(), "Run or remove plugins installed on this computer.");
    EXPECT_EQ(view->countLabel()->text(), "1 plugin");
    EXPECT_EQ(view->featuredPanel(), nullptr);
    EXPECT_EQ(cardTitles(*view), QStringList({"Soft Light"}));

    // Goes through the view and not straight to the service, as the view then has to refresh its
    // cards, count and badge.
    view->uninstall(plugin("Soft Light"));
    EXPECT_TRUE(view->cards().empty());
    ASSERT_NE(view->emptyStateTitle(), nullptr);
    EXPECT_EQ(view->emptyStateTitle()->text(), "No plugins installed");
    EXPECT_EQ(view->countLabel()->text(), "0 plugins");
    EXPECT_EQ(view->installedBadge()->text(), "0");

    // The search changes the section title, but the empty text still follows the selection. With
    // "zzz" left in place, moving to a category brings the general text instead.
    view->setSearchText("zzz");
    EXPECT_EQ(view->sectionTitleLabel()->text(), "Search results");
    EXPECT_EQ(view->emptyStateTitle()->text(), "No plugins installed");
    view->setSelection(PluginLibraryFilter::of(SablecrestPluginCategory::color));
    EXPECT_EQ(view->emptyStateTitle()->text(), "No matching plugins");
    EXPECT_EQ(view->sidebar()->currentRow(), 3) << "Discover, Installed, the Categories heading, Color";
}

TEST_F(PluginLibraryViewTest, CategoryRowsFilterTheGrid)
{
    const auto view = makeView();
    QStringList rows;
    for (int i = 0; i < view->sidebar()->count(); ++i)
        rows << view->sidebar()->item(i)->text();
    EXPECT_EQ(rows, QStringList({"Discover", "Installed", "Categories", "Color", "Stylize", "Detail"}));
    // The heading stands for no filter, so it must not be selectable.
    EXPECT_FALSE(view->sidebar()->item(2)->flags() & Qt::ItemIsSelectable);
    view->sidebar()->setCurrentRow(4);
    EXPECT_EQ(view->sectionTitleLabel()->text(), "Stylize");
    EXPECT_EQ(cardTitles(*view), QStringList({"Ink Press", "Pixel Poster"}));
}

TEST_F(PluginLibraryViewTest, EachFailureShowsTheAlertAndDismissingClearsIt)
{
    // A plain file where the plugins folder should be: nothing can be installed.
    QTemporaryDir other;
    const QString blocked = other.filePath("Plugins");
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    PluginLibraryService broken(blocked);
    PluginLibraryView view(broken, [] { return false; }, [](const QString&) {});
    view.setSelection(PluginLibraryFilter::of(SablecrestPluginCategory::detail));
    view.setSearchText("edge");

    // The second round shows that dismissing the alert leaves the view able to raise it again for
    // the same failure.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Detail and "edge" together still match Crisp Edge, so there is a front card to click.
        view.cards().front()->actionButton()->click();
        ASSERT_TRUE(view.errorMessage()) << attempt;
        ASSERT_NE(view.errorAlert(), nullptr);
        EXPECT_EQ(view.errorAlert()->windowTitle(), "Plugin Library");
        EXPECT_EQ(view.errorAlert()->text(), *view.errorMessage());
        EXPECT_TRUE(view.errorMessage()->startsWith("The plugin could not be installed"));
        // reject() closes the dialog as the Escape key does, and the stored message has to go with
        // it.
        view.errorAlert()->reject();
        EXPECT_FALSE(view.errorMessage()) << attempt;
    }
    EXPECT_EQ(view.searchText(), "edge") << "selection and search stay";
    EXPECT_EQ(view.selection(), PluginLibraryFilter::of(SablecrestPluginCategory::detail));
    EXPECT_TRUE(broken.installedPluginIDs().isEmpty());
}

TEST_F(PluginLibraryViewTest, InstallingFarDownKeepsTheCardInView)
{
    const auto view = makeView();
    // Small enough that the content overflows, since without a scroll range the test would prove
    // nothing.
    view->resize(820, 560);
    view->show();
    QCoreApplication::processEvents();
    QScrollBar* bar = view->findChild<QScrollArea*>()->verticalScrollBar();
    // Layouts settle through posted events, and the bar's maximum is right only after that, so a
    // few more rounds run before it is read.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    ASSERT_GT(bar->maximum(), 0) << "six cards and the panel do not fit";
    bar->setValue(bar->maximum());
    const int scrolled = bar->value();
    ASSERT_GT(scrolled, 0);
    card(*view, "Soft Light")->actionButton()->click();
    QCoreApplication::processEvents();
    // The scroll area is looked up again rather than read through bar, so the check does not rely
    // on the install keeping the same widget.
    EXPECT_EQ(view->findChild<QScrollArea*>()->verticalScrollBar()->value(), scrolled);
    EXPECT_TRUE(card(*view, "Soft Light")->isInstalled());
}

TEST(PluginCardViewTest, ALongTaglineIsCutAtTwoLinesWhileTheFeaturedPanelShowsAllDetails)
{
    SablecrestPlugin plugin = PluginLibraryService::defaultCatalog().front();
    // Eight times 30 characters, less the trailing blank, makes 239, far more than two lines hold
    // at a card width of 280.
    plugin.tagline = QString("A tagline that goes on and on ").repeated(8).trimmed();
    plugin.details = plugin.tagline;
    PluginCardView card(plugin, false, true, [] {}, [] {}, [] {});
    // Where the text is cut depends on the label's width, which the layout sets, so the card is
    // sized, shown and given its events before the text is read.
    card.resize(280, 220);
    card.show();
    QCoreApplication::processEvents();
    const QString shown = card.taglineLabel()->text();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_LT(shown.size(), plugin.tagline.size());
    const QFontMetrics metrics(card.taglineLabel()->font());
    // Measures the cut text wrapped at the label's real width; the height of 10000 only gives it
    // room, so the result is the height the lines need.
    const QRect needed = metrics.boundingRect(QRect(0, 0, card.taglineLabel()->width(), 10000), Qt::TextWordWrap, shown);
    EXPECT_LE(needed.height(), 2 * metrics.lineSpacing());

    FeaturedPluginView panel(plugin, true, [] {}, [] {});
    EXPECT_EQ(panel.detailsLabel()->text(), plugin.details);
    EXPECT_TRUE(panel.detailsLabel()->wordWrap());

    // A tagline that fits must come through unchanged, with no ellipsis added.
    SablecrestPlugin brief = plugin;
    brief.tagline = "Short.";
    PluginCardView shortCard(brief, false, true, [] {}, [] {}, [] {});
    shortCard.resize(280, 220);
    shortCard.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(shortCard.taglineLabel()->text(), "Short.");
}

TEST(PluginCardViewTest, TileAndFeaturedPanelUseTheAccent)
{
    const SablecrestPlugin plugin = PluginLibraryService::defaultCatalog().front();
    PluginCardView card(plugin, false, true, [] {}, [] {}, [] {});
    const QColor tile = card.tile()->backgroundColour();
    // The tile is the accent made translucent. Alpha is kept apart from the channels, so red still
    // reads as coral's full 0.91. The featured panel's tile below is a little stronger, at 0.18.
    EXPECT_NEAR(tile.alphaF(), 0.13, 1e-3);
    EXPECT_NEAR(tile.redF(), 0.91, 1e-3) << "Ink Press is coral";
    EXPECT_GE(card.minimumHeight(), 206);
    // The height limit follows the font: with a line spacing of 17 it would be 34.
    EXPECT_EQ(card.taglineLabel()->maximumHeight(), 2 * card.taglineLabel()->fontMetrics().lineSpacing());

    // Declared before the panel because the callback holds a reference to it.
    int installs = 0;
    FeaturedPluginView panel(plugin, false, [&] { ++installs; }, [] {});
    EXPECT_NEAR(panel.tile()->backgroundColour().alphaF(), 0.18, 1e-3);
    EXPECT_EQ(panel.tile()->size(), QSize(132, 132));
    EXPECT_EQ(panel.actionButton()->text(), "Install");
    EXPECT_EQ(panel.detailsLabel()->text(), plugin.details);
    EXPECT_EQ(panel.versionLine()->text(), "v1.0.0 · Sablecrest Studio");
    panel.actionButton()->click();
    EXPECT_EQ(installs, 1);
}

}
