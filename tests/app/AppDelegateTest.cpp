#include "AppShellTestSupport.h"
#include "app/WindowFrameRecord.h"
#include "common/TemporaryHome.h"
#include "helper/RecoveryEdits.h"

#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSettings>

#include <algorithm>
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
        for (const PaintProject& project : store().openProjects())
            editTitle(project.id);
        store().waitForRecoveryWrites();
        QFile file(AppPersistenceService::autosavePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        session = file.readAll();
        restoredIDs.clear();
        for (const PaintProject& project : store().openProjects())
            restoredIDs.push_back(project.id);
        model.reset(); // the run ends without a quit: the recovery file stays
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

    // Each start begins from the session the previous run left.
    void startFromTheLeftSession()
    {
        QFile file(AppPersistenceService::autosavePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(session);
        file.close();
        makeModel(true);
        ASSERT_EQ(openIDs(), restoredIDs) << "the session is restored";
    }

    QTemporaryDir dir;
    QByteArray session;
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

// A logout (SIGTERM) or a closed terminal (SIGHUP) ends the program without questions, but not
// like a crash: the settings changed a moment ago, the window's frame moved a moment ago and the
// newest step, whose recovery write was still queued, are written, and the recovery file stays
// for the next start.
TEST(TerminationSignal, FinishesTheSettingsFrameAndRecoveryWritesAndKeepsTheRecoveryFile)
{
    const std::pair<int, const char*> signalCases[] = {{SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
    quint32 seed = 0;
    for (const auto& [signalNumber, name] : signalCases) {
        SCOPED_TRACE(name);
        ++seed;
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        QProcess child;
        child.setProcessEnvironment(childProcessEnvironment(home));
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QStringLiteral(SABLECREST_TEST_HELPER_BINARY), {QStringLiteral("termination-signal"), QString::number(seed)});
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
        ::kill(pid_t(child.processId()), signalNumber);
        child.write("signal sent\n");
        ASSERT_TRUE(child.waitForFinished(60000));
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << "the signal ended it without its handling";
        EXPECT_EQ(child.exitCode(), 0);

        QSettings settings(home.filePath(QStringLiteral("config/Sablecrest/Sablecrest.conf")), QSettings::IniFormat);
        const std::optional<QByteArray> stored = UserDefaults::dataValue(settings, QLatin1String(AppPersistenceService::settingsKey));
        ASSERT_TRUE(stored) << "no settings were written";
        const std::optional<PaintAppSettings> record = PaintAppSettingsCodec::decode(*stored);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->brushSize, 37);
        const std::optional<QByteArray> frame = UserDefaults::dataValue(settings, QStringLiteral("Sablecrest.MainWindow"));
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
