#include "AppShellTestSupport.h"
#include "HelperOnScreen.h"
#include "app/WindowFrameRecord.h"
#include "common/TemporaryHome.h"
#include "helper/RecoveryEdits.h"
#include "services/io/ProjectFileService.h"
#include "support/LeakCheck.h"
#include "views/welcome/BrushdeskQuickStartView.h"
#include "views/welcome/WelcomePanelView.h"

#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>

#include <algorithm>
#include <map>
#include <csignal>
#include <utility>

namespace {

// A previous run that had a package and an image file open, each edited since, and ended without
// quitting: its recovery file is on disk when the next run starts.
class StartWithRestoredSessionTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        package = dir.filePath(QStringLiteral("Poster.sablecrest"));
        image = dir.filePath(QStringLiteral("photo.png"));
        QImage pixels(4, 3, QImage::Format_ARGB32_Premultiplied);
        pixels.fill(Qt::red);
        ASSERT_TRUE(pixels.save(image));

        makeModel(true);
        open({shellProject(QStringLiteral("Poster"))});
        panels->saveAnswers = {SavePanelAnswer{QUrl::fromLocalFile(package), SaveFormat::project}};
        store().saveActiveProjectAs();
        ASSERT_TRUE(QFileInfo::exists(package)) << store().statusMessage().toStdString();
        ASSERT_TRUE(store().createProject(QUrl::fromLocalFile(image)));
        savedSession = recoveryFile();
        for (const PaintProject& project : store().openProjects())
            editTitle(project.id);
        session = recoveryFile();
        restoredIDs.clear();
        for (const PaintProject& project : store().openProjects())
            restoredIDs.push_back(project.id);
        model.reset(); // the run ends without a quit: the recovery file stays
    }

    QByteArray recoveryFile()
    {
        store().waitForRecoveryWrites();
        QFile file(AppPersistenceService::autosavePath());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    // An unsaved edit recorded as a step.
    void editTitle(const QUuid& id)
    {
        const auto& projects = store().openProjects();
        const int index = int(std::find_if(projects.begin(), projects.end(), [&](const PaintProject& p) { return p.id == id; })
                              - projects.begin());
        PaintProject project = projects[size_t(index)];
        project.title += QStringLiteral(" (edited)");
        store().setOpenProject(index, project);
        store().recordHistory(id, QStringLiteral("Rename"), QStringLiteral("pencil"));
    }

    std::vector<QUuid> openIDs()
    {
        std::vector<QUuid> ids;
        for (const PaintProject& project : store().openProjects())
            ids.push_back(project.id);
        return ids;
    }

    // Each start begins from the session the previous run left: by default the one with both
    // projects edited since they were saved or opened.
    void startFromTheLeftSession(const QByteArray& left = {})
    {
        QFile file(AppPersistenceService::autosavePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(left.isEmpty() ? session : left);
        file.close();
        makeModel(true);
        ASSERT_EQ(openIDs(), restoredIDs) << "the session is restored";
    }

    QTemporaryDir dir;
    QByteArray session;
    QByteArray savedSession; // before the edits: both projects as their files were
    QString package;
    QString image;
    std::vector<QUuid> restoredIDs;
};

}

// Starting with a file the restored session already has goes to that file's tab, with the
// restored work in it: neither a second tab of the file nor its older content read over the work.
TEST_F(StartWithRestoredSessionTest, AFileHandedOverAtStartGoesToItsRestoredTab)
{
    QImage other(2, 2, QImage::Format_ARGB32_Premultiplied);
    other.fill(Qt::blue);
    ASSERT_TRUE(other.save(dir.filePath(QStringLiteral("other.png"))));
    struct Case {
        const char* name;
        QStringList paths;
        std::optional<size_t> tab; // the restored tab that ends active; none: a new tab
    };
    const Case cases[] = {
        {"package", {package}, 0},
        {"image", {image}, 1},
        {"image by another path", {dir.path() + QStringLiteral("/./photo.png")}, 1},
        {"both, the package last", {image, package}, 0},
        {"a file the session does not have", {dir.filePath(QStringLiteral("other.png"))}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startFromTheLeftSession();
        AppDelegate delegate(*model);
        delegate.didFinishLaunching();
        delegate.openFilesAtStart(c.paths);
        const std::vector<QUuid> ids = openIDs();
        ASSERT_TRUE(store().hasActiveProject());
        if (c.tab) {
            EXPECT_EQ(ids, restoredIDs) << store().statusMessage().toStdString();
            EXPECT_EQ(store().activeProjectID(), restoredIDs[*c.tab]);
        } else {
            ASSERT_EQ(ids.size(), restoredIDs.size() + 1);
            EXPECT_EQ(store().activeProjectID(), ids.back());
        }
        for (const PaintProject& project : store().openProjects()) {
            if (std::find(restoredIDs.begin(), restoredIDs.end(), project.id) == restoredIDs.end())
                continue;
            EXPECT_TRUE(project.title.endsWith(QStringLiteral("(edited)"))) << project.title.toStdString();
            EXPECT_TRUE(store().hasUnsavedChanges(project.id));
        }
        EXPECT_NE(windows().editorWindow(), nullptr);
        model.reset();
    }
}

// A file changed on disk since the last run (by a sync client, another program) and handed over
// at start is read again into its restored tab when that tab has no unsaved changes, so the tab
// shows the file and the next Save cannot write the older copy over it; what the tab held stays
// one undo away. A tab with unsaved changes keeps them.
TEST_F(StartWithRestoredSessionTest, AFileHandedOverAtStartIsReadAgainUnlessItsTabHasUnsavedChanges)
{
    const auto changeTheFilesOnDisk = [this] {
        PaintProject synced = store().openProjects()[0];
        synced.layers[0].name = QStringLiteral("Synced");
        synced.title = QStringLiteral("Poster");
        EXPECT_TRUE(ProjectFileService::save(synced, QUrl::fromLocalFile(package)).ok());
        QImage pixels(5, 2, QImage::Format_ARGB32_Premultiplied);
        pixels.fill(Qt::blue);
        EXPECT_TRUE(pixels.save(image));
    };
    struct Case {
        const char* name;
        bool unsaved;
        size_t tab;
    };
    const Case cases[] = {
        {"the package, saved", false, 0},
        {"the image, saved", false, 1},
        {"the package, with unsaved changes", true, 0},
        {"the image, with unsaved changes", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startFromTheLeftSession(c.unsaved ? session : savedSession);
        const PaintProject restored = store().openProjects()[c.tab];
        ASSERT_EQ(store().hasUnsavedChanges(restored.id), c.unsaved);
        const size_t restoredSteps = store().history(restored.id).entries.size();
        changeTheFilesOnDisk();

        AppDelegate delegate(*model);
        delegate.didFinishLaunching();
        delegate.openFilesAtStart({c.tab == 0 ? package : image});
        ASSERT_EQ(openIDs(), restoredIDs) << "no second tab of the file";
        EXPECT_EQ(store().activeProjectID(), restored.id);
        const PaintProject& shown = store().openProjects()[c.tab];
        EXPECT_EQ(store().hasUnsavedChanges(restored.id), c.unsaved);
        if (c.unsaved) {
            EXPECT_TRUE(shown == restored) << "the unsaved work is kept";
        } else {
            if (c.tab == 0) {
                EXPECT_EQ(shown.layers[0].name, QStringLiteral("Synced"));
            } else {
                EXPECT_EQ(shown.canvasWidth, 5);
                EXPECT_EQ(shown.canvasHeight, 2);
                EXPECT_EQ(shown.title, QStringLiteral("photo"));
            }
            EXPECT_EQ(shown.fileURL, restored.fileURL);
            EXPECT_EQ(store().history(restored.id).entries.size(), restoredSteps + 1);
            store().undo(restored.id);
            EXPECT_TRUE(store().openProjects()[c.tab].layers == restored.layers) << "the restored copy is one undo away";
        }
        EXPECT_NE(windows().editorWindow(), nullptr);
        model.reset();
        ASSERT_TRUE(QFile::remove(image) && QDir(package).removeRecursively());
        QImage pixels(4, 3, QImage::Format_ARGB32_Premultiplied);
        pixels.fill(Qt::red);
        ASSERT_TRUE(pixels.save(image));
    }
}

namespace {

// What the first start shows on a screen of the given size in pixels at a display scale, as the
// "start-up-windows" helper reports it: every size in device-independent pixels.
struct StartUpWindows {
    struct Button {
        QRect onScreen;
        bool whole = false; // no part hidden behind its page's edge
        QString name;
    };
    struct Window {
        QRect frame;
        QRect inside;
        QString title;
        QSize page;
        std::vector<Button> buttons;
    };
    QRect screen;
    std::vector<Window> windows;
    // The welcome window's recent projects, each once scrolled into view.
    std::vector<Button> recents;
};

std::optional<StartUpWindows> startUpWindows(const QSize& screenPixels, const QString& scale)
{
    const std::optional<QString> output = runHelperOnScreen(screenPixels, scale, {QStringLiteral("start-up-windows")});
    if (!output)
        return std::nullopt;
    StartUpWindows shown;
    const auto rect = rectFromWords;
    for (const QString& line : output->split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList words = line.split(QLatin1Char(' '));
        if (words[0] == QLatin1String("screen") && words.size() == 5) {
            shown.screen = rect(words, 1);
        } else if (words[0] == QLatin1String("window") && words.size() > 9) {
            shown.windows.push_back({rect(words, 1), rect(words, 5), words.mid(9).join(QLatin1Char(' ')), {}, {}});
        } else if (words[0] == QLatin1String("page") && words.size() == 3 && !shown.windows.empty()) {
            shown.windows.back().page = QSize(words[1].toInt(), words[2].toInt());
        } else if (words[0] == QLatin1String("button") && words.size() > 6 && !shown.windows.empty()) {
            shown.windows.back().buttons.push_back({rect(words, 1), words[5] == QLatin1String("1"), words.mid(6).join(QLatin1Char(' '))});
        } else if (words[0] == QLatin1String("recent") && words.size() > 6) {
            shown.recents.push_back({rect(words, 1), words[5] == QLatin1String("1"), words.mid(6).join(QLatin1Char(' '))});
        } else {
            ADD_FAILURE() << "unexpected line: " << line.toStdString();
        }
    }
    return shown;
}

}

// The first start's windows (the welcome window and the guide that comes with it) keep their
// designed size where the screen has room for it; on a smaller screen, a display scale of 2 on a
// 1920 × 1080 or a 1366 × 768 screen among them, they lie on the screen's free area, the guide's
// title bar included, and every button the user goes on with is there whole: the welcome's own
// and the guide's "Start editing" below its page. Each of a full list of recent projects can be
// scrolled into view whole, on the screen.
TEST(StartUpWindows, LieOnTheScreenWithEveryButtonAndRecentProjectReachable)
{
    struct Case {
        QSize screen;
        const char* scale;
        bool designedSizeFits;
    };
    const Case cases[] = {
        {{1920, 1080}, "1", true},
        {{1366, 768}, "1", true},
        {{1920, 1080}, "2", false},
        {{2560, 1440}, "2", true},
        {{1366, 768}, "2", false},
        {{1024, 600}, "1", false},
    };
    const std::map<QString, QSize> designedPages = {
        {QStringLiteral("Welcome to Sablecrest"), QSize(WelcomePanelView::panelWidth, WelcomePanelView::panelHeight)},
        {QStringLiteral("Brushdesk Quick Start"),
         QSize(BrushdeskQuickStartView::pageWidth, BrushdeskQuickStartView::pageHeight)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 x %2 at %3").arg(c.screen.width()).arg(c.screen.height()).arg(c.scale).toStdString());
        const std::optional<StartUpWindows> shown = startUpWindows(c.screen, QString::fromLatin1(c.scale));
        ASSERT_TRUE(shown) << "the helper did not report";
        ASSERT_EQ(shown->windows.size(), designedPages.size());
        for (const StartUpWindows::Window& window : shown->windows) {
            SCOPED_TRACE(window.title.toStdString());
            ASSERT_EQ(designedPages.count(window.title), 1u);
            if (c.designedSizeFits) {
                EXPECT_EQ(window.page, designedPages.at(window.title));
            }
            EXPECT_TRUE(shown->screen.contains(window.frame))
                << "frame at y " << window.frame.y() << ", " << window.frame.height() << " high";
            EXPECT_FALSE(window.buttons.empty());
            for (const StartUpWindows::Button& button : window.buttons) {
                SCOPED_TRACE(button.name.toStdString());
                EXPECT_TRUE(window.inside.contains(button.onScreen)) << "cut off by the window's edge";
                EXPECT_TRUE(shown->screen.contains(button.onScreen)) << "off the screen";
                EXPECT_TRUE(button.whole) << "hidden behind its page's edge";
            }
        }
        const StartUpWindows::Window& welcome = shown->windows.front();
        ASSERT_EQ(shown->recents.size(), 8u);
        for (const StartUpWindows::Button& recent : shown->recents) {
            SCOPED_TRACE(recent.name.toStdString());
            EXPECT_TRUE(recent.whole) << "part of it stays hidden behind the list's edge";
            EXPECT_TRUE(welcome.inside.contains(recent.onScreen)) << "cut off by the window's edge";
            EXPECT_TRUE(shown->screen.contains(recent.onScreen)) << "off the screen";
        }
    }
}

namespace {

// Waits for a child that was sent a termination signal: it ends by its own handling, with
// status 0, rather than being killed by the signal or running on.
void expectEndedByItsHandling(QProcess& child)
{
    if (!child.waitForFinished(60000)) {
        child.kill();
        child.waitForFinished();
        FAIL() << "the program kept running after the signal";
    }
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << "the signal ended it without its handling";
    EXPECT_EQ(child.exitCode(), 0);
}

// The recovery file a run that ended without quitting leaves in `home`, holding the project
// RecoveryEdits::state(seed, 0); answers its folder, or nothing when it could not be written.
QString leaveRecoveryFile(const QTemporaryDir& home, quint32 seed)
{
    const QString folder = home.filePath(QStringLiteral("data/Sablecrest/Autosave"));
    PaintAutosaveSession left;
    left.projects = {RecoveryEdits::state(seed, 0)};
    left.activeProjectID = left.projects.front().id;
    left.savedAt = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    return AppPersistenceService::writeAutosavedSession(folder, left).ok() ? folder : QString();
}

// A program started from a terminal gets SIGINT (Ctrl+C there) and SIGHUP (the terminal closing)
// with their default handling; a test run that a script started in the background, or under
// nohup, would hand its children those ignored, which the program keeps.
void startAsFromATerminal(QProcess& child)
{
    child.setChildProcessModifier([] {
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGHUP, SIG_DFL);
    });
}

// Starts the test helper with its folders in `home`, its output shown with the test's.
void startHelperIn(QProcess& child, const QTemporaryDir& home, const QStringList& arguments)
{
    child.setProcessEnvironment(childProcessEnvironment(home));
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    startAsFromATerminal(child);
    child.start(QStringLiteral(SABLECREST_TEST_HELPER_BINARY), arguments);
}

}

// A logout (SIGTERM), a closed terminal (SIGHUP) or Ctrl+C in it (SIGINT) ends the program without
// questions, but not like a crash: the settings changed a moment ago, the window's frame moved a
// moment ago and the newest step, whose recovery write was still queued, are written, and the
// recovery file stays for the next start. So too while a dialog asks its question before the main
// event loop runs (an SVG file given on the command line): the program ends there rather than carry
// on.
TEST(TerminationSignal, FinishesTheSettingsFrameAndRecoveryWritesAndKeepsTheRecoveryFile)
{
    struct Case {
        int signalNumber;
        const char* name;
        const char* dialog; // the dialog open when the signal comes; empty: none
    };
    const Case cases[] = {
        {SIGTERM, "SIGTERM", ""},
        {SIGHUP, "SIGHUP", ""},
        {SIGINT, "SIGINT", ""},
        {SIGTERM, "SIGTERM during the start-up size question", "Import SVG"},
        {SIGHUP, "SIGHUP during the start-up size question", "Import SVG"},
        {SIGINT, "SIGINT during the start-up size question", "Import SVG"},
    };
    quint32 seed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++seed;
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        QProcess child;
        child.setProcessEnvironment(childProcessEnvironment(home));
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList arguments{QStringLiteral("termination-signal"), QString::number(seed)};
        if (*c.dialog)
            arguments << QStringLiteral("start-up-dialog");
        startAsFromATerminal(child);
        child.start(QStringLiteral(SABLECREST_TEST_HELPER_BINARY), arguments);
        ASSERT_TRUE(child.waitForStarted(5000));
        ASSERT_TRUE(child.waitForReadyRead(60000));
        ASSERT_EQ(child.readLine().trimmed(), QByteArray("ready"));
        QList<QRect> geometries; // shown, then moved
        while (geometries.size() < 2) {
            while (!child.canReadLine())
                ASSERT_TRUE(child.waitForReadyRead(60000));
            const QList<QByteArray> numbers = child.readLine().simplified().split(' ');
            ASSERT_EQ(numbers.size(), 4);
            geometries.push_back(QRect(numbers[0].toInt(), numbers[1].toInt(), numbers[2].toInt(), numbers[3].toInt()));
        }
        ASSERT_NE(geometries[1], geometries[0]) << "the window did not move";
        while (!child.canReadLine())
            ASSERT_TRUE(child.waitForReadyRead(60000));
        ASSERT_EQ(child.readLine().trimmed(), QByteArray(c.dialog));
        ::kill(pid_t(child.processId()), c.signalNumber);
        child.write("signal sent\n");
        ASSERT_NO_FATAL_FAILURE(expectEndedByItsHandling(child));

        QSettings settings(home.filePath(QStringLiteral("config/Sablecrest/Sablecrest.conf")), QSettings::IniFormat);
        const std::optional<QByteArray> stored = UserDefaults::dataValue(SettingsSnapshot::of(settings), QLatin1String(AppPersistenceService::settingsKey));
        ASSERT_TRUE(stored) << "no settings were written";
        const std::optional<PaintAppSettings> record = PaintAppSettingsCodec::decode(*stored);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->brushSize, 37);
        const std::optional<QByteArray> frame = UserDefaults::dataValue(SettingsSnapshot::of(settings), QStringLiteral("Sablecrest.MainWindow"));
        ASSERT_TRUE(frame) << "no window frame was written";
        const std::optional<WindowFrameRecord> frameRecord = WindowFrameRecord::read(*frame);
        ASSERT_TRUE(frameRecord);
        EXPECT_EQ(frameRecord->normalGeometry, geometries[1]) << "the frame is the one the window was moved to";

        const AppPersistenceService::AutosaveRead read = AppPersistenceService::readAutosavedSession(
            home.filePath(QStringLiteral("data/Sablecrest/Autosave/Recovery.sablecrestsession")));
        ASSERT_EQ(read.outcome, AppPersistenceService::AutosaveReadOutcome::read) << read.problem.toStdString();
        ASSERT_EQ(read.session->projects.size(), 1u);
        const PaintProject& recovered = read.session->projects.front();
        EXPECT_TRUE(recovered == RecoveryEdits::state(seed, 2))
            << "the newest step is " << seed << "/2, the file has " << recovered.layers.front().name.toStdString();
        const auto history = read.session->histories.find(recovered.id);
        ASSERT_NE(history, read.session->histories.end());
        EXPECT_EQ(history->second.entries.size(), 3u);
        EXPECT_EQ(history->second.selectedIndex, 2);
    }
}

// A logout (SIGTERM) or Ctrl+C (SIGINT) in the first moments of a start, even before the
// application object exists or while the store reads the recovery file, ends the program as it
// does later: with status 0, not killed, and with the work of the earlier run still in a complete
// recovery file.
TEST(TerminationSignal, DuringTheStartEndsTheProgramAsLaterAndKeepsTheWork)
{
    struct Case {
        const char* moment;
        const char* signal;
    };
    const Case cases[] = {
        {"before-application", "SIGTERM"}, {"before-store", "SIGTERM"}, {"before-delegate", "SIGTERM"},
        {"before-application", "SIGINT"},  {"before-store", "SIGINT"},  {"before-delegate", "SIGINT"},
    };
    quint32 seed = 100;
    for (const auto& [moment, signal] : cases) {
        SCOPED_TRACE(std::string(signal) + " " + moment);
        ++seed;
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        const QString folder = leaveRecoveryFile(home, seed);
        ASSERT_FALSE(folder.isEmpty());
        QProcess child;
        startHelperIn(child, home,
                      {QStringLiteral("start-up-signal"), QString::fromLatin1(moment), QString::fromLatin1(signal)});
        ASSERT_TRUE(child.waitForStarted(5000));
        ASSERT_NO_FATAL_FAILURE(expectEndedByItsHandling(child));

        const AppPersistenceService::AutosaveRead read
            = AppPersistenceService::readAutosavedSession(folder + QStringLiteral("/Recovery.sablecrestsession"));
        ASSERT_EQ(read.outcome, AppPersistenceService::AutosaveReadOutcome::read) << read.problem.toStdString();
        ASSERT_EQ(read.session->projects.size(), 1u);
        EXPECT_TRUE(read.session->projects.front() == RecoveryEdits::state(seed, 0));
    }
}

// Every way the program ends (a quit, a termination signal or Ctrl+C once it runs or while it
// starts, its event loop ending otherwise) meets a recovery write and settings writes still being
// prepared, and ends with status 0 after the write under way has finished: no writer's thread runs
// on into the process's end. Nor does the end wait for the threads below the program, or for the
// program's own tasks: a quit while the background compresses strips that never end, or while the
// file of a dropped image is read and never stops being read, ends all the same. A signal's wait is
// the last: a change after it (a window's teardown) is not written, while an ending without a
// signal writes what its end hands over. Settings changed a moment before are kept whichever way.
TEST(ProgramExit, EveryWayOutFinishesTheWritesUnderWayAndLeavesNoWriterRunning)
{
    struct Way {
        const char* name;
        int keptStep; // the step in the recovery file afterwards; -1: no file
    };
    const Way ways[] = {
        {"quit", -1},     {"quit-while-compressing", -1}, {"quit-while-reading-a-drop", -1},
        {"signal", 1},    {"start-up-signal", 1},         {"interrupt", 1},
        {"start-up-interrupt", 1}, {"end-of-main", 2},
    };
    constexpr int rounds = 4;
    quint32 seed = 300;
    for (int round = 0; round < rounds; ++round) {
        for (const Way& way : ways) {
            ++seed;
            SCOPED_TRACE(std::string(way.name) + ", seed " + std::to_string(seed));
            QTemporaryDir home;
            ASSERT_TRUE(home.isValid());
            const QString folder = leaveRecoveryFile(home, seed);
            ASSERT_FALSE(folder.isEmpty());
            QProcess child;
            startHelperIn(child, home, {QStringLiteral("program-exit"), QString::fromLatin1(way.name), QString::number(seed)});
            ASSERT_TRUE(child.waitForStarted(5000));
            ASSERT_NO_FATAL_FAILURE(expectEndedByItsHandling(child));

            const QString recoveryPath = folder + QStringLiteral("/Recovery.sablecrestsession");
            if (way.keptStep < 0) {
                EXPECT_FALSE(QFileInfo::exists(recoveryPath)) << "a quit removes the recovery file";
            } else {
                const AppPersistenceService::AutosaveRead read = AppPersistenceService::readAutosavedSession(recoveryPath);
                ASSERT_EQ(read.outcome, AppPersistenceService::AutosaveReadOutcome::read) << read.problem.toStdString();
                ASSERT_EQ(read.session->projects.size(), 1u);
                const PaintProject& kept = read.session->projects.front();
                EXPECT_TRUE(kept == RecoveryEdits::state(seed, way.keptStep))
                    << "the file holds " << kept.layers.front().name.toStdString();
            }
            const SettingsSnapshot settings = SettingsSnapshot::of(
                QSettings(home.filePath(QStringLiteral("config/Sablecrest/Sablecrest.conf")), QSettings::IniFormat));
            EXPECT_EQ(UserDefaults::integerValue(settings, QStringLiteral("Test.exit")), qint64(seed));
            const std::optional<QByteArray> record = UserDefaults::dataValue(settings, QLatin1String(AppPersistenceService::settingsKey));
            ASSERT_TRUE(record);
            ASSERT_TRUE(PaintAppSettingsCodec::decode(*record));
            EXPECT_EQ(PaintAppSettingsCodec::decode(*record)->brushSize, double(seed % 100 + 1));
        }
    }
}

// A settings change whose write fails on a full disk, as the session's last change: a flush says
// the file does not hold it, and the program's end tries it once more. When the disk has room by
// then the file gets it; when not, the end says on stderr which settings are lost.
TEST(ProgramExit, TriesTheSettingsAFullDiskRefusedAgainAndNamesThoseItStillCannotWrite)
{
    struct Case {
        const char* way;
        bool written;
    };
    const Case cases[] = {{"has-room-at-the-end", true}, {"stays-full", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        QProcess child;
        child.setProcessEnvironment(childProcessEnvironment(home));
        child.start(QStringLiteral(SABLECREST_TEST_HELPER_BINARY),
                    {QStringLiteral("settings-full-disk"), QString::fromLatin1(c.way)});
        ASSERT_TRUE(child.waitForFinished(60000));
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0);
        EXPECT_EQ(child.readAllStandardOutput().trimmed(), QByteArray("not flushed"));
        const QString errors = QString::fromUtf8(child.readAllStandardError());

        const QString path = home.filePath(QStringLiteral("config/Sablecrest/Sablecrest.conf"));
        const SettingsSnapshot onDisk = SettingsSnapshot::of(QSettings(path, QSettings::IniFormat));
        const QRegularExpression lost(QStringLiteral("The settings file %1 could not be written; these settings are "
                                                     "lost: Test\\.last\\.")
                                          .arg(QRegularExpression::escape(path)));
        if (c.written) {
            EXPECT_EQ(UserDefaults::integerValue(onDisk, QStringLiteral("Test.last")), 7);
            EXPECT_FALSE(errors.contains(QStringLiteral("lost"))) << errors.toStdString();
        } else {
            EXPECT_FALSE(onDisk.contains(QStringLiteral("Test.last")));
            EXPECT_TRUE(lost.match(errors).hasMatch()) << errors.toStdString();
        }
    }
}

// The program's process ends without its exit handlers, which is where a sanitizer build checks for
// leaks: in a build that checks, it runs the check itself before it ends. A block left unfreed then
// is reported and fails the process; the program's own end leaves none.
TEST(ProgramExit, ALeakAtTheEndIsReportedAndFailsTheProcessInABuildThatChecksForLeaks)
{
    if (!LeakCheck::built)
        GTEST_SKIP() << "this build does not check for leaks";
    struct Case {
        const char* way;
        int status;
    };
    const Case cases[] = {{"end-of-main", 0}, {"leak", LeakCheck::leakedStatus}};
    quint32 seed = 400;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        ++seed;
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        ASSERT_FALSE(leaveRecoveryFile(home, seed).isEmpty());
        QProcess child;
        child.setProcessEnvironment(childProcessEnvironment(home));
        child.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        startAsFromATerminal(child);
        child.start(QStringLiteral(SABLECREST_TEST_HELPER_BINARY),
                    {QStringLiteral("program-exit"), QString::fromLatin1(c.way), QString::number(seed)});
        ASSERT_TRUE(child.waitForFinished(120000));
        const QString errors = QString::fromUtf8(child.readAllStandardError());
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << errors.toStdString();
        EXPECT_EQ(child.exitCode(), c.status) << errors.toStdString();
        EXPECT_EQ(errors.contains(QStringLiteral("LeakSanitizer: detected memory leaks")), c.status != 0)
            << errors.toStdString();
    }
}
