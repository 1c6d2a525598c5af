#include "BenchApplication.h"
#include "BenchImages.h"
#include "app/AppDelegate.h"
#include "app/AppModel.h"
#include "app/StandardWindowContent.h"
#include "app/WindowCoordinator.h"
#include "models/png/PngCodec.h"
#include "services/io/AppPersistenceService.h"
#include "services/platform/AppUpdateService.h"
#include "services/plugins/PluginLibraryService.h"
#include "stores/ProjectStore.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImageWriter>
#include <QMainWindow>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

// A start after a logout with a 4000 × 3000 photo open and saved: the recovery file holds the
// project and its saved-state fingerprint, and the first paint of the editor's tab bar asks
// whether the project is unsaved.
namespace {

struct LeftSession {
    QTemporaryDir folder;
    QByteArray recoveryFile;     // as this version writes it
    QByteArray foreignRecovery;  // the fingerprint in another JSON layout (an older version's)
};

QByteArray readRecoveryFile()
{
    QFile file(AppPersistenceService::autosavePath());
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

void writeRecoveryFile(const QByteArray& bytes)
{
    QFile file(AppPersistenceService::autosavePath());
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
}

const LeftSession& leftSession()
{
    static const LeftSession& left = BenchApplication::keepUntilQuit([] {
        auto made = std::make_unique<LeftSession>();
        const QString photo = made->folder.filePath(QStringLiteral("Photo.png"));
        QImageWriter(photo, "png").write(BenchImages::photoLayer().convertToFormat(QImage::Format_RGB32));
        {
            ProjectStore store(true);
            store.createProject(QUrl::fromLocalFile(photo));
            store.waitForRecoveryWrites();
            made->recoveryFile = readRecoveryFile();
            const QUuid id = store.openProjects().front().id;
            // The same content, written compactly: what a version that laid JSON out otherwise
            // left behind.
            PaintAutosaveSession session = *AppPersistenceService::loadAutosavedSession();
            QByteArray compact = session.savedProjectFingerprints.at(id).bytes();
            compact.replace("\n", "").replace("  ", "");
            session.savedProjectFingerprints.insert_or_assign(id, ProjectFingerprint(compact));
            AppPersistenceService::writeAutosavedSession(session);
            made->foreignRecovery = readRecoveryFile();
        }
        return made;
    }());
    return left;
}

// The program as main builds it, from the store reading the recovery file to the editor window's
// first paint.
struct StartedProgram {
    QTemporaryDir plugins;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<AppDelegate> delegate;

    StartedProgram()
    {
        model = std::make_unique<AppModel>(std::make_unique<ProjectStore>(true),
                                           std::make_unique<PluginLibraryService>(plugins.path()),
                                           std::make_unique<AppUpdateService>());
        installStandardWindowContent(model->windows());
        delegate = std::make_unique<AppDelegate>(*model);
        delegate->didFinishLaunching();
        if (QMainWindow* editor = model->windows().editorWindow())
            editor->repaint();
    }
    ~StartedProgram()
    {
        model->windows().prepareForQuit();
        delegate.reset();
        model.reset();
    }
};

// Start to the first paint of the editor window, whose tab bar asks whether the restored photo
// is unsaved (iteration time; the CPU column is the UI thread's own time, without what worker
// threads do meanwhile). The narrower figure change_and_check_us is the UI thread's work for a
// change to the project once the window is up, which asks that question again.
void startWithRestoredPhoto(benchmark::State& state, const QByteArray LeftSession::*file)
{
    const LeftSession& left = leftSession();
    double checkSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        writeRecoveryFile(left.*file);
        state.ResumeTiming();
        auto started = std::make_unique<StartedProgram>();
        state.PauseTiming();
        ProjectStore& store = started->model->store();
        const QUuid id = store.openProjects().front().id;
        // A new modification time alone changes no content, but the question is asked afresh:
        // by the views that follow the change, then by the tab bar's next paint.
        PaintProject project = store.openProjects().front();
        project.lastModified = project.lastModified.addSecs(1);
        QElapsedTimer timer;
        timer.start();
        store.setOpenProject(0, project);
        const bool unsaved = store.hasUnsavedChanges(id);
        checkSeconds += double(timer.nsecsElapsed()) / 1e9;
        if (unsaved != (file == &LeftSession::foreignRecovery))
            state.SkipWithError("the restored photo's saved state is not as written");
        started.reset();
        state.ResumeTiming();
    }
    state.counters["change_and_check_us"] = checkSeconds * 1e6 / double(state.iterations());
}

void BM_Start_RestoredSavedPhoto(benchmark::State& state) { startWithRestoredPhoto(state, &LeftSession::recoveryFile); }
BENCHMARK(BM_Start_RestoredSavedPhoto)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(12);

void BM_Start_RestoredPhotoWithForeignFingerprint(benchmark::State& state)
{
    startWithRestoredPhoto(state, &LeftSession::foreignRecovery);
}
BENCHMARK(BM_Start_RestoredPhotoWithForeignFingerprint)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(12);

}
