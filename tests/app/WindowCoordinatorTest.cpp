#include "AppShellTestSupport.h"

#include "app/EditorWindowTitle.h"
#include "app/StandardWindowContent.h"
#include "models/png/PngCodec.h"
#include "views/editor/EditorContentView.h"
#include "views/editor/ProjectTabBar.h"
#include "views/welcome/RecentProjectsList.h"
#include "views/welcome/RecentRow.h"
#include "views/welcome/WelcomePanelView.h"
#include "stores/RecoveryWriter.h"

#include <QDeadlineTimer>
#include <QEvent>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QThread>
#include <QWindow>

#include <atomic>

namespace {

const QString editorName = QStringLiteral("Sablecrest.Editor");
const QString guideName = QStringLiteral("Sablecrest.BrushdeskQuickStart");

QString base() { return QStringLiteral("Sablecrest v") + displayVersion(); }

}

TEST(EditorWindowTitle, AddsTheProjectTitleOnceWhenThereIsOne)
{
    EXPECT_EQ(editorWindowTitle(std::nullopt), base());
    EXPECT_EQ(editorWindowTitle(QString()), base());
    EXPECT_EQ(editorWindowTitle(QStringLiteral("Poster")), "Poster - " + base());
    EXPECT_EQ(editorWindowTitle(QStringLiteral("a - b")), "a - b - " + base());
    EXPECT_FALSE(displayVersion().isEmpty());
}

TEST_F(ShellTest, LaunchWithARestoredProjectShowsTheEditorTitledAfterIt)
{
    makeModel();
    open({shellProject("Poster")});
    EXPECT_FALSE(model->hasWindows()) << "creating the model shows no window";
    AppDelegate delegate(*model);
    delegate.didFinishLaunching();
    ASSERT_NE(windows().editorWindow(), nullptr);
    EXPECT_EQ(windows().editorWindow()->windowTitle(), "Poster - " + base());
    EXPECT_EQ(windows().welcomeWindow(), nullptr);
    EXPECT_TRUE(model->updates().hasStartedUpdater());
}

TEST_F(ShellTest, LaunchWithoutAProjectShowsTheWelcomeAndTheGuideOnlyTheFirstTime)
{
    makeModel();
    AppDelegate delegate(*model);
    delegate.didFinishLaunching();
    ASSERT_NE(windows().welcomeWindow(), nullptr);
    EXPECT_EQ(windows().editorWindow(), nullptr);
    EXPECT_EQ(windows().guideWindow(), nullptr) << "the guide opens after the current event";
    ASSERT_TRUE(waitUntil([&] { return windows().guideWindow() != nullptr; }));
    EXPECT_EQ(windows().visibleWindowCount(), 1) << "the frameless welcome window cannot become main";

    windows().closeGuideWindow();
    windows().closeWelcomeWindow();
    windows().showWelcome();
    settle();
    EXPECT_EQ(windows().guideWindow(), nullptr) << "the guide comes with the first welcome window ever only";
    EXPECT_EQ(topLevelCount(guideName), 0);
}

TEST_F(ShellTest, EachWindowExistsAtMostOnce)
{
    makeModel();
    open({shellProject("One")});
    windows().showEditorWindow();
    QMainWindow* first = windows().editorWindow();
    windows().showEditorWindow();
    EXPECT_EQ(windows().editorWindow(), first);
    EXPECT_EQ(topLevelCount(editorName), 1);

    windows().showPluginLibrary();
    QMainWindow* library = windows().pluginLibraryWindow();
    windows().showPluginLibrary();
    EXPECT_EQ(windows().pluginLibraryWindow(), library);
    library->close();
    EXPECT_EQ(windows().pluginLibraryWindow(), nullptr) << "a closed window is forgotten";
    windows().showPluginLibrary();
    EXPECT_NE(windows().pluginLibraryWindow(), nullptr);
}

TEST_F(ShellTest, SelectingAProjectRetitlesTheEditor)
{
    makeModel();
    const PaintProject a = shellProject("Alpha");
    const PaintProject b = shellProject("Beta");
    open({a, b});
    windows().showEditorWindow();
    EXPECT_EQ(windows().editorWindow()->windowTitle(), "Beta - " + base());
    windows().selectProject(a.id);
    EXPECT_EQ(store().activeProjectID(), a.id);
    EXPECT_EQ(windows().editorWindow()->windowTitle(), "Alpha - " + base());
}

TEST_F(ShellTest, OnlyTheEditorBecomingKeyWritesTheRecoveryFile)
{
    makeModel(true);
    windows().showPluginLibrary();
    open({shellProject("Kept")});
    const QString recovery = AppPersistenceService::autosavePath();
    windows().showEditorWindow();
    store().waitForRecoveryWrites();
    QFile::remove(recovery);

    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(windows().pluginLibraryWindow(), &activate);
    store().waitForRecoveryWrites();
    EXPECT_FALSE(QFile::exists(recovery));
    QApplication::sendEvent(windows().editorWindow(), &activate);
    store().waitForRecoveryWrites();
    EXPECT_TRUE(QFile::exists(recovery));
}

TEST_F(ShellTest, ClosingTheLastTabClosesTheEditorWindowAndLeavesTheWelcome)
{
    makeModel();
    const PaintProject a = shellProject("Alpha");
    const PaintProject b = shellProject("Beta");
    open({a, b});
    windows().showEditorWindow();
    panels->alertAnswers = {1, 1}; // Don't Save, each time

    windows().closeProject(b.id);
    ASSERT_NE(windows().editorWindow(), nullptr);
    EXPECT_EQ(windows().editorWindow()->windowTitle(), "Alpha - " + base());
    bool ended = false;
    QObject::connect(&windows(), &WindowCoordinator::allWindowsClosed, [&] { ended = true; });
    windows().closeActiveProject();
    EXPECT_EQ(windows().editorWindow(), nullptr);
    EXPECT_TRUE(store().openProjects().empty());
    ASSERT_NE(windows().welcomeWindow(), nullptr) << "the program stays, on the welcome window";
    settle();
    EXPECT_FALSE(ended);
}

TEST_F(ShellTest, ClosingTheEditorWindowAsksForEachUnsavedProjectAndACancelKeepsIt)
{
    makeModel();
    const PaintProject a = shellProject("Alpha");
    const PaintProject b = shellProject("Beta");
    open({a, b});
    windows().showEditorWindow();
    QMainWindow* editor = windows().editorWindow();

    panels->alertAnswers = {1, 2}; // Don't Save for the first, Cancel for the second
    EXPECT_FALSE(editor->close());
    EXPECT_EQ(panels->alerts.size(), 2u);
    EXPECT_EQ(windows().editorWindow(), editor);
    ASSERT_EQ(store().openProjects().size(), 1u);
    EXPECT_EQ(store().openProjects()[0].id, b.id);

    panels->alertAnswers = {1};
    EXPECT_TRUE(editor->close());
    EXPECT_EQ(windows().editorWindow(), nullptr);
    EXPECT_TRUE(store().openProjects().empty());
}

TEST_F(ShellTest, QuitCancelledAtTheSecondQuestionKeepsTheProgramAndTheRecoveryFile)
{
    makeModel(true);
    open({shellProject("Alpha"), shellProject("Beta")});
    store().persistAutosavedSession();
    store().waitForRecoveryWrites();
    const QString recovery = AppPersistenceService::autosavePath();
    ASSERT_TRUE(QFile::exists(recovery));
    AppDelegate delegate(*model);
    delegate.didFinishLaunching();
    int exits = 0;
    delegate.setExitHandler([&] { ++exits; });
    int endings = 0;
    QObject::connect(&delegate, &AppDelegate::ending, [&] { ++endings; });

    panels->alertAnswers = {1, 2};
    delegate.requestQuit();
    EXPECT_EQ(exits, 0);
    EXPECT_EQ(endings, 0) << "a cancelled quit is no end: files handed over are still opened";
    EXPECT_EQ(panels->alerts.size(), 2u);
    EXPECT_TRUE(QFile::exists(recovery));
    EXPECT_NE(windows().editorWindow(), nullptr);
}

// The program says it is ending as soon as the quit is decided, before its last steps (the
// settings, the recovery file): what other launches hand over from then on would never be opened,
// and they open it themselves.
TEST_F(ShellTest, ANormalQuitDeletesTheRecoveryFile)
{
    makeModel(true);
    store().persistAutosavedSession();
    store().waitForRecoveryWrites();
    const QString recovery = AppPersistenceService::autosavePath();
    ASSERT_TRUE(QFile::exists(recovery));
    AppDelegate delegate(*model);
    delegate.didFinishLaunching();
    int exits = 0;
    delegate.setExitHandler([&] { ++exits; });
    std::vector<bool> recoveryFileAtTheEnd;
    QObject::connect(&delegate, &AppDelegate::ending, [&] { recoveryFileAtTheEnd.push_back(QFile::exists(recovery)); });
    delegate.requestQuit();
    EXPECT_EQ(exits, 1);
    EXPECT_FALSE(QFile::exists(recovery));
    EXPECT_EQ(recoveryFileAtTheEnd, std::vector<bool>{true}) << "said once, before the last steps";
}

// The recovery file is written on a thread of its own: a quit that comes while a rewrite
// is under way and another waits must still leave no file once the writer is done.
TEST_F(ShellTest, ANormalQuitLeavesNoRecoveryFileEvenWithAWritePending)
{
    makeModel(true);
    const PaintProject project = shellProject("Alpha");
    open({project});
    std::atomic<int> writes{0};
    RecoveryWriter& writer = store().recoveryWriter();
    // A slow disk: the write under way lasts until the quit has begun.
    writer.setBeforeWriteHook([&writes, &writer] {
        ++writes;
        const QDeadlineTimer deadline(generousWaitMilliseconds);
        while (!writer.isClosed() && !deadline.hasExpired())
            QThread::msleep(1);
    });
    store().persistAutosavedSession();
    ASSERT_TRUE(waitUntil([&] { return writes.load() == 1; }));
    PaintProject renamed = store().openProjects().front();
    renamed.title = QStringLiteral("Alpha 2");
    store().setOpenProject(0, renamed);
    store().persistAutosavedSession();

    AppDelegate delegate(*model);
    int exits = 0;
    delegate.setExitHandler([&] { ++exits; });
    panels->alertAnswers = {1}; // Don't Save
    delegate.requestQuit();
    ASSERT_EQ(exits, 1);
    const QString recovery = AppPersistenceService::autosavePath();
    EXPECT_FALSE(QFile::exists(recovery));
    store().waitForRecoveryWrites();
    settle();
    EXPECT_FALSE(QFile::exists(recovery)) << "no late write brings the file back";
    EXPECT_EQ(writes.load(), 1) << "the queued session was dropped";
    model.reset();
    EXPECT_FALSE(QFile::exists(recovery));
}

TEST_F(ShellTest, ClosingEveryWindowEndsTheProgram)
{
    makeModel();
    AppDelegate delegate(*model);
    int exits = 0;
    delegate.setExitHandler([&] { ++exits; });
    delegate.didFinishLaunching();
    ASSERT_TRUE(waitUntil([&] { return windows().guideWindow() != nullptr; }));
    windows().closeGuideWindow();
    settle();
    EXPECT_EQ(exits, 0);
    windows().closeWelcomeWindow();
    ASSERT_TRUE(waitUntil([&] { return exits == 1; }));
}

// Ctrl+Q typed while the program is busy replacing one window by another (the editor by the
// welcome window once its last tab is closed, the welcome window by the editor as an image
// opens) is handed over by the window system once the program is back in its event loop:
// after what the program queued meanwhile, and to the window that had the keyboard, closed by
// then. The quit still comes, asking about unsaved work as any quit does.
TEST_F(ShellTest, AQuitTypedWhileAWindowIsReplacedEndsTheProgram)
{
    struct Case {
        const char* name;
        bool editorFirst;
        // Replaces the window that has the keyboard by the other one.
        std::function<void(QMainWindow* typedInto)> replace;
        // The projects asked about, on closing and on quitting.
        std::vector<QString> askedAbout;
    };
    const Case cases[] = {
        {"the editor, after Don't Save on its last tab", true,
         [this](QMainWindow* editor) {
             QTest::keyClick(editor, Qt::Key_W, Qt::ControlModifier);
             EXPECT_TRUE(store().openProjects().empty());
         },
         {"Alpha"}},
        {"the welcome window, as a pasted image opens", false,
         [this](QMainWindow*) {
             QImage pixels(3, 2, QImage::Format_ARGB32_Premultiplied);
             pixels.fill(Qt::red);
             const std::optional<PngData> png = PngCodec::encode(pixels);
             ASSERT_TRUE(png.has_value());
             windows().openImageAsNewProject(PastedImage{*png, 3, 2, std::nullopt, std::nullopt});
             // The opening's turn of the event loop only: what the window system reports
             // meanwhile (the editor getting the keyboard) comes after the key typed before.
             QCoreApplication::sendPostedEvents();
             ASSERT_NE(windows().editorWindow(), nullptr);
         },
         {"Pasted Image"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeModel();
        UserDefaults::setValue(WindowCoordinator::brushdeskQuickStartSeenKey, true);
        if (c.editorFirst)
            open({shellProject("Alpha")});
        panels->alerts.clear();
        panels->alertAnswers = {1, 1}; // Don't Save, each time
        AppDelegate delegate(*model);
        int exits = 0;
        delegate.setExitHandler([&] { ++exits; });
        delegate.didFinishLaunching();
        QMainWindow* typedInto = c.editorFirst ? windows().editorWindow() : windows().welcomeWindow();
        ASSERT_NE(typedInto, nullptr);
        ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == typedInto; }));

        // Typed as the window that has the keyboard closes, before the other one shows, and
        // handed over after whatever the program queues meanwhile.
        const QPointer<QMainWindow> closed = typedInto;
        const QPointer<QWindow> keyboardWindow = typedInto->windowHandle();
        bool typed = false;
        const QMetaObject::Connection typing = QObject::connect(&windows(), &WindowCoordinator::windowsChanged, [&] {
            if (typed || windows().editorWindow() == typedInto || windows().welcomeWindow() == typedInto)
                return;
            typed = true;
            for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
                QCoreApplication::postEvent(keyboardWindow, new QKeyEvent(type, Qt::Key_Q, Qt::ControlModifier),
                                            Qt::LowEventPriority);
        });
        c.replace(typedInto);
        QObject::disconnect(typing);
        ASSERT_TRUE(typed);
        ASSERT_EQ(windows().welcomeWindow() != nullptr, c.editorFirst) << "the other window replaced it";

        EXPECT_TRUE(waitUntil([&] { return exits == 1; }));
        // Deleted later, as the program's running event loop does.
        EXPECT_TRUE(waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return closed.isNull();
        })) << "gone once the other window has the keyboard";
        std::vector<AlertRequest> questions;
        for (const QString& title : c.askedAbout)
            questions.push_back(ProjectPanelService::saveBeforeClosingAlert(title));
        EXPECT_EQ(panels->alerts, questions);
        model.reset();
    }
}

// The window system gives the keyboard to a new window once its window manager has mapped it,
// a while after the program asked on a busy machine; a key typed meanwhile goes to the window
// manager, and the program never sees it. So the editor window that the welcome window replaces
// once "Don't Save" has closed its last project stays on screen, closed for the program and
// holding the keyboard, until the welcome window has the keyboard: a Ctrl+Q typed the moment
// the editor has gone goes to the welcome window and ends the program.
TEST_F(ShellTest, AnEditorReplacedByTheWelcomeWindowLeavesOnceTheWelcomeWindowHasTheKeyboard)
{
    makeModel();
    UserDefaults::setValue(WindowCoordinator::brushdeskQuickStartSeenKey, true);
    open({shellProject("Alpha")});
    panels->alertAnswers = {1, 1}; // Don't Save, each time
    AppDelegate delegate(*model);
    int exits = 0;
    delegate.setExitHandler([&] { ++exits; });
    delegate.didFinishLaunching();
    const QPointer<QMainWindow> editor = windows().editorWindow();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == editor; }));

    QTest::keyClick(editor, Qt::Key_W, Qt::ControlModifier);
    ASSERT_TRUE(store().openProjects().empty());
    ASSERT_NE(windows().welcomeWindow(), nullptr);
    EXPECT_EQ(windows().editorWindow(), nullptr) << "closed for the program at once";
    EXPECT_EQ(windows().visibleWindowCount(), 0) << "the welcome window is the only one the program shows";

    // The moment the editor leaves the screen, when a quick hand types Ctrl+Q.
    ASSERT_TRUE(waitUntil([&] { return editor.isNull() || !editor->isVisible(); }));
    QWindow* keyboard = QGuiApplication::focusWindow();
    ASSERT_NE(keyboard, nullptr);
    EXPECT_EQ(keyboard, windows().welcomeWindow()->windowHandle()) << "no window of the program has the keyboard";
    QTest::keyClick(keyboard, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([&] { return exits == 1; }));
    EXPECT_EQ(panels->alerts, std::vector<AlertRequest>{ProjectPanelService::saveBeforeClosingAlert("Alpha")});
}

// While the replaced editor still has the keyboard, a window shown meanwhile (an alert, the
// feedback form) takes the editor as its parent: the editor leaves the screen but stays until
// that window has closed, which going would take with it.
TEST_F(ShellTest, AWindowShownOverAClosedEditorOutlivesIt)
{
    makeModel();
    UserDefaults::setValue(WindowCoordinator::brushdeskQuickStartSeenKey, true);
    open({shellProject("Alpha")});
    panels->alertAnswers = {1}; // Don't Save
    windows().showEditorWindow();
    const QPointer<QMainWindow> editor = windows().editorWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == editor; }));

    QTest::keyClick(editor, Qt::Key_W, Qt::ControlModifier);
    ASSERT_EQ(windows().editorWindow(), nullptr);
    ASSERT_TRUE(editor);
    const QPointer<QWidget> alert = new QWidget(editor, Qt::Dialog);
    alert->show();
    ASSERT_TRUE(waitUntil([&] { return QGuiApplication::focusWindow() == alert->windowHandle(); }));
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(alert) << "taken with the editor";
    EXPECT_TRUE(alert->isVisible());
    ASSERT_TRUE(editor);
    EXPECT_FALSE(editor->isVisible());

    alert->close();
    windows().welcomeWindow()->activateWindow();
    EXPECT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return editor.isNull();
    })) << "kept once the window it held has closed";
    delete alert.data();
}

TEST_F(ShellTest, ReopenWithoutVisibleWindowsBringsTheWelcomeBack)
{
    makeModel();
    AppDelegate delegate(*model);
    delegate.handleReopen();
    ASSERT_NE(windows().welcomeWindow(), nullptr);
    QMainWindow* welcome = windows().welcomeWindow();
    delegate.handleReopen();
    EXPECT_EQ(windows().welcomeWindow(), welcome) << "the welcome window is fronted, not built again";
}

TEST_F(ShellTest, FilesHandedOverOpenInTurnAndTheLastOneStaysActive)
{
    makeModel();
    QTemporaryDir dir;
    // A project package written by the store's own save, renamed to an upper-case extension.
    const PaintProject saved = shellProject("a");
    open({saved});
    panels->saveAnswers = {SavePanelAnswer{QUrl::fromLocalFile(dir.filePath("a.sablecrest")), SaveFormat::project}};
    store().saveActiveProjectAs();
    ASSERT_TRUE(QFileInfo::exists(dir.filePath("a.sablecrest"))) << store().statusMessage().toStdString();
    store().setOpenProjects({});
    store().setActiveProjectID(std::nullopt);
    const QString package = dir.filePath("a.SABLECREST");
    ASSERT_TRUE(QDir().rename(dir.filePath("a.sablecrest"), package));
    QImage image(3, 2, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(dir.filePath("b.png")));

    AppDelegate delegate(*model);
    delegate.openFiles({package, dir.filePath("b.png")});
    ASSERT_EQ(store().openProjects().size(), 2u) << store().statusMessage().toStdString();
    EXPECT_EQ(store().openProjects()[0].layers.size(), saved.layers.size()) << "opened as a project, not as an image";
    ASSERT_TRUE(store().hasActiveProject());
    EXPECT_EQ(store().projectTitle(*store().activeProjectID()), "b");
    EXPECT_NE(windows().editorWindow(), nullptr);
}

// A file named on the command line or handed over by a second launch that cannot be opened is
// told of in the words the Open command leaves in the status line, and by its path. With only the
// welcome window up, or when a later file's "Opened" has replaced those words, that is an alert.
TEST_F(ShellTest, FilesHandedOverThatCannotBeOpenedAreToldOfWithTheReasonAndThePath)
{
    QTemporaryDir dir;
    const QString missingProject = dir.filePath(QStringLiteral("missing.sablecrest"));
    const QString missingImage = dir.filePath(QStringLiteral("missing.png"));
    const QString image = dir.filePath(QStringLiteral("b.png"));
    QImage pixels(3, 2, QImage::Format_ARGB32_Premultiplied);
    pixels.fill(Qt::red);
    ASSERT_TRUE(pixels.save(image));
    const QString projectWords = QStringLiteral("Open failed: The file \u201Cmissing.sablecrest\u201D doesn't exist.");
    const QString imageWords = QStringLiteral("Open failed: image could not be read");

    struct Case {
        const char* name;
        bool editorOpen;  // a restored project is shown when the files come
        bool atStart;     // on the command line, else handed over by a second launch
        QStringList paths;
        std::vector<std::pair<QString, QString>> alerts; // words and path
        QString statusLine;
    };
    const Case cases[] = {
        {"welcome only, at start", false, true, {missingProject, missingImage},
         {{projectWords, missingProject}, {imageWords, missingImage}}, imageWords},
        {"welcome only, handed over", false, false, {missingImage}, {{imageWords, missingImage}}, imageWords},
        {"in the editor, at start", true, true, {missingProject}, {}, projectWords},
        {"in the editor, handed over", true, false, {missingProject}, {}, projectWords},
        {"a later file opens", true, true, {missingProject, image}, {{projectWords, missingProject}},
         QStringLiteral("Opened b.png")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeModel();
        panels->alerts.clear();
        if (c.editorOpen)
            open({shellProject(QStringLiteral("Restored"))});
        AppDelegate delegate(*model);
        delegate.didFinishLaunching();
        if (c.atStart)
            delegate.openFilesAtStart(c.paths);
        else
            delegate.openFiles(c.paths);
        ASSERT_EQ(windows().editorWindow() != nullptr, c.editorOpen || c.paths.contains(image));
        EXPECT_EQ(windows().welcomeWindow() != nullptr, !c.editorOpen);
        // Told after the current event, over the window that is up.
        EXPECT_TRUE(panels->alerts.empty());
        settle();
        ASSERT_EQ(panels->alerts.size(), c.alerts.size()) << store().statusMessage().toStdString();
        for (size_t i = 0; i < c.alerts.size(); ++i) {
            EXPECT_EQ(panels->alerts[i].style, AlertStyle::warning);
            EXPECT_EQ(panels->alerts[i].messageText, c.alerts[i].first);
            EXPECT_EQ(panels->alerts[i].informativeText, QDir::toNativeSeparators(c.alerts[i].second));
            ASSERT_EQ(panels->alerts[i].buttons.size(), 1u);
        }
        EXPECT_EQ(store().statusMessage(), c.statusLine);
        windows().closeGuideWindow();
    }
}

// A file chosen with the welcome window's Open... or through one of its recent rows that cannot
// be opened is told of as a file handed over is: the status line shows nothing while only the
// welcome window is up, so it is an alert with the same words and the file's path. From the
// editor the status line tells of it, and nothing more; a file that opens brings no alert.
TEST_F(ShellTest, FilesChosenInTheWelcomeWindowThatCannotBeOpenedAreToldOfWithTheReasonAndThePath)
{
    QTemporaryDir dir;
    const QString missingProject = dir.filePath(QStringLiteral("missing.sablecrest"));
    const QString goneProject = dir.filePath(QStringLiteral("gone.sablecrest"));
    const QString damagedImage = dir.filePath(QStringLiteral("damaged.png"));
    QFile damaged(damagedImage);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("not a picture");
    damaged.close();
    const auto missingWords = [](const char* name) {
        return QStringLiteral("Open failed: The file \u201C") + QLatin1String(name) + QStringLiteral("\u201D doesn't exist.");
    };
    const QString imageWords = QStringLiteral("Open failed: image could not be read");
    const QString image = dir.filePath(QStringLiteral("b.png"));
    QImage pixels(3, 2, QImage::Format_ARGB32_Premultiplied);
    pixels.fill(Qt::red);
    ASSERT_TRUE(pixels.save(image));

    enum class Way { welcomeOpen, recentRow, editorOpen };
    struct Case {
        const char* name;
        Way way;
        QString path;
        QString words;
        bool alert;
    };
    const Case cases[] = {
        {"Open... in the welcome window, a missing package", Way::welcomeOpen, missingProject,
         missingWords("missing.sablecrest"), true},
        {"Open... in the welcome window, a damaged image", Way::welcomeOpen, damagedImage, imageWords, true},
        {"a recent row whose file is gone", Way::recentRow, goneProject, missingWords("gone.sablecrest"), true},
        {"Open... in the welcome window, an image that opens", Way::welcomeOpen, image,
         QStringLiteral("Opened b.png"), false},
        {"Open in the editor, a missing package", Way::editorOpen, missingProject,
         missingWords("missing.sablecrest"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeModel();
        installStandardWindowContent(windows());
        panels->alerts.clear();
        panels->openAnswers = {QUrl::fromLocalFile(c.path)};
        if (c.way == Way::recentRow)
            store().rememberRecent(QUrl::fromLocalFile(c.path));
        if (c.way == Way::editorOpen) {
            open({shellProject(QStringLiteral("Kept"))});
            windows().showEditorWindow();
            windows().openProjectFromPanel();
        } else {
            windows().showWelcome();
            auto* panel = windows().welcomeWindow()->findChild<WelcomePanelView*>();
            ASSERT_NE(panel, nullptr);
            if (c.way == Way::welcomeOpen) {
                panel->openButton()->click();
            } else {
                ASSERT_EQ(panel->recentsList()->rows().size(), 1);
                panel->recentsList()->rows().front()->openButton()->click();
            }
        }
        settle();
        EXPECT_EQ(store().statusMessage(), c.words);
        const bool opened = c.path == image;
        EXPECT_EQ(windows().welcomeWindow() != nullptr, c.way != Way::editorOpen && !opened)
            << "the welcome window stays after a failure";
        EXPECT_EQ(store().openProjects().size(), c.way == Way::editorOpen || opened ? 1u : 0u);
        if (c.alert) {
            ASSERT_EQ(panels->alerts.size(), 1u);
            EXPECT_EQ(panels->alerts[0].style, AlertStyle::warning);
            EXPECT_EQ(panels->alerts[0].messageText, c.words);
            EXPECT_EQ(panels->alerts[0].informativeText, QDir::toNativeSeparators(c.path));
            ASSERT_EQ(panels->alerts[0].buttons.size(), 1u);
        } else {
            EXPECT_TRUE(panels->alerts.empty());
        }
        windows().closeGuideWindow();
        windows().closeWelcomeWindow();
    }
}

TEST_F(ShellTest, CheckingForUpdatesFromTheTabBarTellsTheUserWhereUpdatesComeFrom)
{
    makeModel();
    installStandardWindowContent(windows());
    open({shellProject("One")});
    windows().showEditorWindow();
    auto* content = windows().editorWindow()->findChild<EditorContentView*>();
    ASSERT_NE(content, nullptr);
    QToolButton* button = content->projectTabBar()->updateButton();
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !panels->alerts.empty(); }));
    ASSERT_EQ(panels->alerts.size(), 1u);
    EXPECT_EQ(panels->alerts[0].style, AlertStyle::informational);
    EXPECT_EQ(panels->alerts[0].messageText, "Updates for Sablecrest come from your package manager.");
    ASSERT_EQ(panels->alerts[0].buttons.size(), 1u);
    // The button keeps showing the state, ready for the next check.
    EXPECT_EQ(model->updates().state().kind, AppUpdateState::Kind::failed);
    EXPECT_TRUE(button->isEnabled());
}

TEST(UpdateCheckOutcomeAlert, SaysWhatTheCheckFound)
{
    EXPECT_EQ(ProjectPanelService::updateCheckOutcomeAlert(AppUpdateState::available("2.0")).messageText,
              "Sablecrest 2.0 is available.");
    EXPECT_EQ(ProjectPanelService::updateCheckOutcomeAlert(AppUpdateState::idle()).messageText,
              "Sablecrest is up to date.");
    EXPECT_EQ(ProjectPanelService::updateCheckOutcomeAlert(AppUpdateState::failed("No network")).messageText,
              "No network");
}

// A screen smaller than a window's designed size (a small laptop, a display scale of 2) gets a
// window whose frame, the window manager's title bar and borders included, lies on the screen's
// free area, at its first size and at its smallest. The test screen has no room for the editor
// or the plugin library and adds a frame to every window; the editor is made before any window
// shows how large the frame is, the library after.
TEST_F(ShellTest, AWindowLargerThanTheScreenComesUpWithItsFrameOnTheScreen)
{
    makeModel();
    open({shellProject("One")});
    windows().showEditorWindow();
    windows().showPluginLibrary();
    settle();
    for (QMainWindow* window : {windows().editorWindow(), windows().pluginLibraryWindow()}) {
        ASSERT_NE(window, nullptr);
        SCOPED_TRACE(window->objectName().toStdString());
        const QRect available = window->screen()->availableGeometry();
        ASSERT_LT(available.width(), 820) << "the screen has room: the test proves nothing";
        ASSERT_NE(window->frameGeometry(), window->geometry()) << "the window has no frame: the test proves nothing";
        EXPECT_TRUE(available.contains(window->frameGeometry()));
        window->resize(window->minimumSize());
        settle();
        EXPECT_TRUE(available.contains(window->frameGeometry())) << "at its smallest";
    }
}

TEST_F(ShellTest, TheGuideWindowIsAFixedPageThatCanBeMinimisedButNotMaximised)
{
    makeModel();
    windows().showBrushdeskQuickStart();
    QMainWindow* guide = windows().guideWindow();
    ASSERT_NE(guide, nullptr);
    const Qt::WindowFlags flags = guide->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(guide->minimumSize(), guide->maximumSize());
    EXPECT_GE(guide->centralWidget()->height(), 610);
}
