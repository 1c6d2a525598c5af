/*
 * The tests here read the Plugins and Help menus, the plugin library window and the settings
 * window through the same command actions the menus use. SetUp gives each test a new model, and
 * helpers find menus by title and plugins by catalogue title. Installing or running a plugin is
 * then checked through its visible effects: menu items, enabled buttons, status messages, layer
 * data and history. Tests that need the library or settings views call
 * installStandardWindowContent first; the menu tests do without it.
 */
#include "AppShellTestSupport.h"

#include "app/StandardWindowContent.h"
#include "models/png/PngCodec.h"
#include "views/plugins/FeaturedPluginView.h"
#include "views/settings/PaintSettingsView.h"
#include "views/plugins/PluginCardView.h"
#include "views/plugins/PluginLibraryView.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

namespace {

class PluginsAndHelpMenuTest : public ShellTest {
protected:
    void SetUp() override
    {
        // The base fixture has to be set up before makeModel builds on it.
        ShellTest::SetUp();
        makeModel();
    }

    AppCommands& commands() { return windows().commands(); }

    // The title is compared with the raw action text, so it must include the mnemonic mark, as in
    // "&Plugins". Gives null when no menu matches, which callers assert before using it.
    QMenu* menuOf(QMainWindow* window, const QString& title)
    {
        for (QAction* action : window->menuBar()->actions())
            if (action->text() == title)
                return action->menu();
        return nullptr;
    }

    // Separators become "-", so a single list comparison covers the order, the grouping and the
    // names.
    QStringList itemTitles(QMenu* menu)
    {
        QStringList titles;
        for (QAction* action : menu->actions())
            titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return titles;
    }

    const SablecrestPlugin& plugin(const QString& title)
    {
        for (const SablecrestPlugin& p : model->plugins().catalog())
            if (p.title == title)
                return p;
        // A misspelt title ends the test with an exception, which GoogleTest reports as a failure,
        // rather than handing back some other plugin.
        throw std::runtime_error("no such plugin");
    }

    // A project whose one layer holds pixels, so an effect has something to change.
    PaintProject paintedProject()
    {
        PaintProject project = shellProject("Painted");
        QImage image(32, 24, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(200, 120, 40));
        project.layers.back().bitmapPNGData = *PngCodec::encode(image);
        return project;
    }
};

TEST_F(PluginsAndHelpMenuTest, PluginItemsFollowTheCatalogueOrderNotTheInstallOrder)
{
    windows().showPluginLibrary();
    QMenu* plugins = menuOf(windows().pluginLibraryWindow(), "&Plugins");
    ASSERT_NE(plugins, nullptr);
    EXPECT_EQ(itemTitles(plugins), QStringList({"Plugin Library...", "-", "No Plugins Installed"}));

    // Soft Light is installed first yet expected last below, so a menu that merely appended items
    // would fail. The call yields something false on success, hence ASSERT_FALSE.
    for (const char* title : {"Soft Light", "Ink Press", "Monoform"})
        ASSERT_FALSE(model->plugins().install(plugin(title)));
    EXPECT_EQ(itemTitles(plugins), QStringList({"Plugin Library...", "-", "Ink Press", "Monoform", "Soft Light"}));
    for (QAction* item : commands().pluginItems())
        EXPECT_FALSE(item->isEnabled()) << "no project is active";
    EXPECT_TRUE(commands().pluginLibrary->isEnabled());
    EXPECT_EQ(commands().pluginLibrary->shortcut(), QKeySequence("Ctrl+Shift+P"));

    // Taking out the middle item shows that the others keep their order and that the menu already
    // held by the test is updated.
    ASSERT_FALSE(model->plugins().uninstall(plugin("Monoform")));
    EXPECT_EQ(itemTitles(plugins), QStringList({"Plugin Library...", "-", "Ink Press", "Soft Light"}));
}

TEST_F(PluginsAndHelpMenuTest, APluginItemRunsThePluginOnTheActiveProject)
{
    ASSERT_FALSE(model->plugins().install(plugin("Monoform")));
    open({paintedProject()});
    const QUuid id = *store().activeProjectID();
    // A copy, because the effect replaces the layer's data in the store and a reference would
    // compare the new data with itself.
    const auto before = store().openProjects().front().layers.back().bitmapPNGData;
    ASSERT_EQ(commands().pluginItems().size(), 1);
    QAction* item = commands().pluginItems().front();
    EXPECT_TRUE(item->isEnabled());
    item->trigger();
    EXPECT_EQ(store().statusMessage(), "Applied Monoform");
    EXPECT_NE(store().openProjects().front().layers.back().bitmapPNGData, before);
    EXPECT_EQ(store().history(id).entries.back().title, "Monoform");
}

TEST_F(PluginsAndHelpMenuTest, HelpOffersTheGuideAlwaysAndFeedbackOnceItCanOpen)
{
    windows().showPluginLibrary();
    QMenu* help = menuOf(windows().pluginLibraryWindow(), "&Help");
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(itemTitles(help), QStringList({"Brushdesk Quick Start", "Give Feedback...", "-", "About Sablecrest"}));
    EXPECT_TRUE(commands().quickStart->isEnabled());
    EXPECT_FALSE(commands().giveFeedback->isEnabled());

    commands().quickStart->trigger();
    EXPECT_NE(windows().guideWindow(), nullptr);

    int feedbackOpened = 0;
    // The opener captures a local by reference, so it must not be called after this test's body
    // has ended. Setting it is also what enables the action.
    commands().setFeedbackOpener([&] { ++feedbackOpened; });
    EXPECT_TRUE(commands().giveFeedback->isEnabled());
    commands().giveFeedback->trigger();
    EXPECT_EQ(feedbackOpened, 1);
}

TEST_F(PluginsAndHelpMenuTest, TheLibraryWindowShowsTheLibraryAndRunsThroughTheCoordinator)
{
    installStandardWindowContent(windows());
    commands().pluginLibrary->trigger();
    ASSERT_NE(windows().pluginLibraryWindow(), nullptr);
    auto* view = qobject_cast<PluginLibraryView*>(windows().pluginLibraryWindow()->centralWidget());
    ASSERT_NE(view, nullptr);

    PluginCardView* monoform = nullptr;
    for (PluginCardView* card : view->cards())
        if (card->plugin().title == "Monoform")
            monoform = card;
    ASSERT_NE(monoform, nullptr);
    monoform->actionButton()->click();
    ASSERT_EQ(commands().pluginItems().size(), 1);
    EXPECT_EQ(commands().pluginItems().front()->text(), "Monoform") << "installing adds the menu item at once";

    // The card is looked up by title again instead of reusing the earlier pointer, so the test
    // does not depend on the same card objects surviving an installation.
    for (PluginCardView* card : view->cards())
        if (card->plugin().title == "Monoform")
            monoform = card;
    // Monoform is installed by now but no project is open, so its card cannot run it. Once a
    // project is opened below, the same button must be enabled.
    EXPECT_FALSE(monoform->actionButton()->isEnabled());
    // The featured panel runs even without a project; the store explains and changes nothing.
    ASSERT_FALSE(model->plugins().install(plugin("Ink Press")));
    ASSERT_NE(view->featuredPanel(), nullptr);
    view->featuredPanel()->actionButton()->click();
    EXPECT_EQ(store().statusMessage(), "Open a project to run Ink Press");
    // Running a plugin without a project must leave the library window in place.
    EXPECT_NE(windows().pluginLibraryWindow(), nullptr);

    open({paintedProject()});
    for (PluginCardView* card : view->cards())
        if (card->plugin().title == "Monoform")
            monoform = card;
    ASSERT_TRUE(monoform->actionButton()->isEnabled());
    monoform->actionButton()->click();
    EXPECT_EQ(store().statusMessage(), "Applied Monoform");
}

TEST_F(PluginsAndHelpMenuTest, SettingsOpensOneWindowThatTheSecondRequestFronts)
{
    // This has to be checked before installStandardWindowContent, which is what makes the action
    // available.
    EXPECT_FALSE(commands().settings->isEnabled()) << "no settings window until the views are wired";
    installStandardWindowContent(windows());
    ASSERT_TRUE(commands().settings->isEnabled());
    commands().settings->trigger();
    // The second trigger comes while the first window is open; the count of 1 below shows that it
    // made no second one.
    commands().settings->trigger();
    settle();
    EXPECT_EQ(topLevelCount("Sablecrest.Settings"), 1);
    PaintSettingsView* view = nullptr;
    // The view is itself a top-level widget, so it is found among the application's windows.
    // Hidden ones are passed over.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* settings = qobject_cast<PaintSettingsView*>(widget); settings && settings->isVisible())
            view = settings;
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->selection(), PaintSettingsSection::canvas);
    view->close();
}

}
