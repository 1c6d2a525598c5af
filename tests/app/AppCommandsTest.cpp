/*
 * Checks the coordinator's shared QAction commands: when they are enabled, what they do, their
 * shortcuts and their place in the menus. The tests share a fixture that builds the model first;
 * they then change the store or the windows and read the same action objects again. No test asks
 * for a refresh, so the commands have to follow each change by themselves. Keyboard and clipboard
 * tests also need a real active window and focus, and set these up before they send anything.
 */
#include "AppShellTestSupport.h"

#include "app/StandardWindowContent.h"
#include "views/canvas/CanvasView.h"


#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <cstring>
#include <new>
#include <set>

namespace {

// A set makes the comparison independent of the order in which the commands are listed.
std::set<QAction*> enabledActions(AppCommands& commands)
{
    std::set<QAction*> enabled;
    for (QAction* action : commands.allActions())
        if (action->isEnabled())
            enabled.insert(action);
    return enabled;
}

}

class CommandsTest : public ShellTest {
protected:
    // GoogleTest runs this on a new fixture before each test, so commands() can be used from a
    // test's first line.
    void SetUp() override
    {
        ShellTest::SetUp();
        makeModel();
    }
    AppCommands& commands() { return windows().commands(); }
};

TEST_F(CommandsTest, WithNoProjectOnlyTheProjectlessCommandsAreEnabled)
{
    AppCommands& c = commands();
    // The whole set is compared, so a command enabled without a project fails the test until it is
    // listed here. Cut, copy and paste belong to it because they also serve a focused text field.
    const std::set<QAction*> expected = {c.zoomIn, c.zoomInEquals, c.zoomOut, c.cut,  c.copy,       c.paste,
                                         c.pluginLibrary, c.quickStart, c.quit, c.about, c.openProject};
    EXPECT_EQ(enabledActions(c), expected);

    // New Project needs its dialog.
    windows().setNewProjectRequester([](double, double, double, QWidget*) { return std::nullopt; });
    // Setting the requester is enough to enable the command; its answer plays no part, as nothing
    // triggers the command here.
    EXPECT_TRUE(c.newProject->isEnabled());
}

// The commands read the coordinator's other members while they are built; those must already
// exist. Building the coordinator over memory full of leftovers shows a read of one that does not.
TEST_F(CommandsTest, CommandsBuiltOverLeftoverMemoryStartFromTheCoordinatorsRealState)
{
    alignas(WindowCoordinator) unsigned char storage[sizeof(WindowCoordinator)];
    // Several fills are needed because a single one can hide a wrong read: over 0x00 an unset
    // pointer or flag looks properly empty, while the other values make it look set.
    for (unsigned char fill : {0x00, 0x55, 0xaa, 0xff}) {
        SCOPED_TRACE(int(fill));
        std::memset(storage, fill, sizeof storage);
        auto* coordinator = new (storage) WindowCoordinator(store(), model->plugins(), model->updates());
        EXPECT_FALSE(coordinator->commands().newProject->isEnabled()) << "no New Project dialog is set yet";
        // Placement new leaves no owner, so the destructor is called by hand, before the next
        // round's memset overwrites the object.
        coordinator->~WindowCoordinator();
    }
}

TEST_F(CommandsTest, LayerRulesFollowTheActiveProject)
{
    AppCommands& c = commands();

    open({shellProject("One layer", 1)});
    EXPECT_FALSE(c.deleteLayer->isEnabled());
    EXPECT_FALSE(c.mergeLayerDown->isEnabled()) << "the only layer is the bottom layer";
    EXPECT_TRUE(c.zoomToFit->isEnabled());

    PaintProject three = shellProject("Three layers", 3);
    open({three});
    EXPECT_TRUE(c.deleteLayer->isEnabled());
    EXPECT_TRUE(c.mergeLayerDown->isEnabled()) << "the top layer is selected";

    // Layers are stored bottom first, so front() has nothing below it to merge into. `three` is a
    // local copy: a change to it counts only once setOpenProject() has put it in the store.
    three.selectedLayerID = three.layers.front().id;
    store().setOpenProject(0, three);
    EXPECT_FALSE(c.mergeLayerDown->isEnabled()) << "the bottom layer is selected";
    three.selectedLayerID = QUuid::createUuid();
    store().setOpenProject(0, three);
    EXPECT_FALSE(c.mergeLayerDown->isEnabled()) << "the selected id matches no layer";

    // The project itself stays open, so the commands go off because the look-up of the active id
    // fails, not because the list is empty.
    store().setActiveProjectID(QUuid::createUuid());
    EXPECT_FALSE(c.deleteLayer->isEnabled()) << "the active id names no open project";
    EXPECT_FALSE(c.zoomToFit->isEnabled());
}

TEST_F(CommandsTest, UndoAndRedoFollowTheHistory)
{
    AppCommands& c = commands();
    PaintProject project = shellProject("History", 1);
    open({project});
    EXPECT_FALSE(c.undo->isEnabled()) << "no history yet";
    EXPECT_FALSE(c.redo->isEnabled());

    // The first entry holds the starting state, so undo needs a second one to have somewhere to
    // go.
    store().recordHistory(project.id, "New Project", "doc");
    project.layers.front().name = "Renamed";
    // recordHistory() is given only the id and the labels, not the project, so the change has to
    // be in the store before the step is recorded.
    store().setOpenProject(0, project);
    store().recordHistory(project.id, "Rename", "pencil");
    project.layers.front().name = "Renamed again";
    store().setOpenProject(0, project);
    store().recordHistory(project.id, "Rename", "pencil");
    // Two steps of the same name stay separate entries. The indices below rest on this: the
    // history starts at 2, undo goes to 1 and then 0, and redo returns to 1.
    ASSERT_EQ(store().history(project.id).entries.size(), 3u);
    EXPECT_TRUE(c.undo->isEnabled());
    EXPECT_FALSE(c.redo->isEnabled()) << "at the last entry";

    c.undo->trigger();
    EXPECT_EQ(store().history(project.id).selectedIndex, 1);
    EXPECT_TRUE(c.undo->isEnabled());
    EXPECT_TRUE(c.redo->isEnabled());

    c.undo->trigger();
    EXPECT_EQ(store().history(project.id).selectedIndex, 0);
    EXPECT_FALSE(c.undo->isEnabled()) << "at the first entry";
    EXPECT_TRUE(c.redo->isEnabled()) << "later entries exist";

    c.redo->trigger();
    EXPECT_EQ(store().history(project.id).selectedIndex, 1);
}

TEST_F(CommandsTest, ZoomClampsAtItsLimits)
{
    struct Case {
        double start;
        bool zoomsIn;
        double expected;
    };
    // One step is a factor of 1.25, so 1 goes to 1.25 or 0.8. Zooming in from 64 would give 80 and
    // stops at 64; zooming out from 0.05 would give 0.04 and ends at 0.1. Zooming in from 0.05
    // gives 0.0625, still under 0.1: the lower limit does not apply on the way in.
    const Case cases[] = {{64, true, 64}, {0.1, false, 0.1}, {0.05, false, 0.1}, {0.05, true, 0.0625}, {1, true, 1.25}, {1, false, 0.8}};
    for (const Case& k : cases) {
        store().setZoomScale(k.start);
        (k.zoomsIn ? commands().zoomIn : commands().zoomOut)->trigger();
        EXPECT_DOUBLE_EQ(store().zoomScale(), k.expected) << k.start << (k.zoomsIn ? " in" : " out");
    }
    store().setZoomScale(1);
    commands().zoomInEquals->trigger();
    EXPECT_DOUBLE_EQ(store().zoomScale(), 1.25) << "Ctrl+= zooms in as Ctrl++ does";
}

TEST_F(CommandsTest, ShortcutsFollowTheLinuxKeys)
{
    AppCommands& c = commands();
    const std::vector<std::pair<QAction*, QString>> table = {
        {c.newProject, "Ctrl+N"}, {c.saveAs, "Ctrl+Shift+S"}, {c.closeProject, "Ctrl+W"},
        {c.quit, "Ctrl+Q"}, {c.settings, "Ctrl+,"}, {c.redo, "Ctrl+Shift+Z"},
        {c.zoomIn, "Ctrl++"}, {c.zoomInEquals, "Ctrl+="}, {c.zoomToFit, "Ctrl+B"},
        {c.addLayer, "Ctrl+Alt+Shift+N"}, {c.mergeLayerDown, "Ctrl+Alt+M"},
        {c.rotateZoom, "Ctrl+Alt+Shift+Z"}, {c.repeatLastAction, "Ctrl+F"},
        {c.pluginLibrary, "Ctrl+Shift+P"}, {c.dropSelection, "Esc"},
    };
    // The portable form does not depend on the language the tests run in.
    for (const auto& [action, keys] : table)
        EXPECT_EQ(action->shortcut().toString(QKeySequence::PortableText), keys) << action->text().toStdString();
    // No two commands share a shortcut.
    std::set<QString> seen;
    for (QAction* action : c.allActions()) {
        // Commands without a shortcut are skipped, as their empty strings would count as
        // duplicates of each other.
        if (!action->shortcut().isEmpty()) {
            EXPECT_TRUE(seen.insert(action->shortcut().toString()).second) << action->shortcut().toString().toStdString();
        }
    }
}

// The delete key of a laptop keyboard is Backspace; the forward Delete key is often missing.
// Both remove the selected layer.
TEST_F(CommandsTest, DeleteLayerAnswersBackspaceAndForwardDelete)
{
    AppCommands& c = commands();
    // The order is compared too: the first sequence is the one that shortcut() returns.
    EXPECT_EQ(c.deleteLayer->shortcuts(),
              QList<QKeySequence>({QKeySequence("Ctrl+Alt+Shift+Backspace"), QKeySequence("Ctrl+Alt+Shift+Del")}));

    for (Qt::Key key : {Qt::Key_Backspace, Qt::Key_Delete}) {
        SCOPED_TRACE(int(key));
        // Each key starts from three layers again, so one press has to leave exactly two.
        open({shellProject("Delete keys", 3)});
        windows().showEditorWindow();
        QMainWindow* editor = windows().editorWindow();
        ASSERT_TRUE(editor);
        QApplication::setActiveWindow(editor);
        // A window's shortcuts answer only while it is active, so the key press has to wait for
        // that.
        ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == editor; }));
        QTest::keyClick(editor, key, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
        EXPECT_EQ(store().openProjects().front().layers.size(), 2u);
    }
}

TEST_F(CommandsTest, EveryTitledWindowCarriesTheSameActionsAndThePluginsMenu)
{
    open({shellProject("Menus")});
    windows().showEditorWindow();
    windows().showPluginLibrary();
    QMenuBar* editorBar = windows().editorWindow()->menuBar();
    QMenuBar* libraryBar = windows().pluginLibraryWindow()->menuBar();
    QStringList titles;
    for (QAction* menu : editorBar->actions())
        titles << menu->text();
    // The order matters below, where File is reached by index 0 and Plugins by index 6.
    EXPECT_EQ(titles, QStringList({"&File", "&Edit", "&Zoom", "&Image", "&Layers", "&Object", "&Plugins", "&Help"}));
    EXPECT_EQ(editorBar->actions().size(), libraryBar->actions().size());
    EXPECT_EQ(editorBar->actions()[0]->menu()->actions()[0], commands().newProject) << "one shared action";
    EXPECT_EQ(libraryBar->actions()[0]->menu()->actions()[0], commands().newProject);

    QMenu* plugins = editorBar->actions()[6]->menu();
    // Plugins are listed from index 2, where a disabled placeholder stands while none is
    // installed.
    ASSERT_EQ(plugins->actions().size(), 3);
    EXPECT_EQ(plugins->actions()[0], commands().pluginLibrary);
    EXPECT_EQ(plugins->actions()[2]->text(), "No Plugins Installed");
    EXPECT_FALSE(plugins->actions()[2]->isEnabled());

    const SablecrestPlugin plugin = model->plugins().catalog().front();
    // An empty result means success; a value would be the failure.
    ASSERT_FALSE(model->plugins().install(plugin).has_value());
    // Still three: the plugin took the placeholder's place. The menu pointer fetched before the
    // install is used again, so the menu has to be updated in place.
    ASSERT_EQ(plugins->actions().size(), 3);
    EXPECT_EQ(plugins->actions()[2]->text(), plugin.title);
    EXPECT_TRUE(plugins->actions()[2]->isEnabled());
}

TEST_F(CommandsTest, RunningAPluginThatIsNotInstalledOpensTheLibrary)
{
    open({shellProject("Plugins")});
    windows().runPlugin(model->plugins().catalog().front().id);
    EXPECT_NE(windows().pluginLibraryWindow(), nullptr);
    // Closed so that the second run, with an id of no plugin, starts without the library on
    // screen.
    windows().pluginLibraryWindow()->close();
    windows().runPlugin("no.such.plugin");
    EXPECT_NE(windows().pluginLibraryWindow(), nullptr);
}

// Cut, Copy and Paste that the canvas does not take act on the text field that has focus; with
// focus on a widget that has no such command (a list, the canvas) they do nothing, without Qt's
// "no such method" warning. Paste runs once the event that asked for it has been handled, so each
// command is given inside a running event loop, as in the program.
TEST_F(CommandsTest, EditCommandsTheCanvasDoesNotTakeGoToAFocusedTextFieldOnly)
{
    open({shellProject("Fields")});
    QWidget window;
    auto* field = new QLineEdit(&window);
    auto* list = new QListWidget(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(&window);

    // A message handler is a plain function pointer, so the lambda can capture nothing and reaches
    // the local count through this static pointer.
    static int* counter = nullptr;
    int warnings = 0;
    counter = &warnings;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtWarningMsg && text.contains(QStringLiteral("No such method")))
            ++*counter;
    });
    // For a paste, the first timer triggers the command, which posts the paste itself. The second
    // timer then only queues a third, and that one quits the loop, after the posted paste has run.
    const auto give = [](QAction* command) {
        QEventLoop loop;
        QTimer::singleShot(0, command, &QAction::trigger);
        // Behind the command and what it posted for after its own event.
        QTimer::singleShot(0, &loop, [&loop] { QTimer::singleShot(0, &loop, &QEventLoop::quit); });
        loop.exec();
    };

    field->setText(QStringLiteral("brush"));
    field->setFocus();
    // Copy and cut act on the selection. With all of it selected, cut empties the field, so the
    // paste gives "brush" and not "brushbrush".
    field->selectAll();
    give(commands().copy);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("brush"));
    give(commands().cut);
    EXPECT_TRUE(field->text().isEmpty());
    give(commands().paste);
    EXPECT_EQ(field->text(), QStringLiteral("brush"));

    // Installed here because the editor window needs its standard content for the canvas to be
    // found in it.
    installStandardWindowContent(windows());
    windows().showEditorWindow();
    QMainWindow* editor = windows().editorWindow();
    ASSERT_NE(editor, nullptr);
    auto* canvas = editor->findChild<CanvasView*>();
    ASSERT_NE(canvas, nullptr);
    // Leaves the canvas nothing to paste.
    QApplication::clipboard()->clear();
    for (QWidget* other : {static_cast<QWidget*>(list), static_cast<QWidget*>(canvas)}) {
        QApplication::setActiveWindow(other->window());
        other->setFocus();
        // The list shares its window with the text field, so the focus has to be on the widget
        // under test before a command is given.
        ASSERT_EQ(QApplication::focusWidget(), other);
        for (QAction* command : {commands().copy, commands().cut, commands().paste}) {
            SCOPED_TRACE(command->text().toStdString() + " on " + other->metaObject()->className());
            give(command);
            EXPECT_EQ(warnings, 0);
        }
    }
    // Put back while `warnings` still exists, since the handler writes to it through `counter`.
    qInstallMessageHandler(previous);
    EXPECT_EQ(field->text(), QStringLiteral("brush"));
}
