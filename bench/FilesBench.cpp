#include "AllocationTracker.h"
#include "BenchImages.h"
#include "models/png/PngCodec.h"
#include "models/png/PngFileEncoder.h"
#include "services/io/ProjectFileService.h"
#include "services/platform/UserQuestions.h"
#include "stores/ProjectStore.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

#include <sys/resource.h>

// The store's file commands on a 4000 × 3000 photo project with three layers: Save As to a
// package and open it again (fingerprints, recents and history included), the same package
// copied with `cp -r` as the reference for the disk part, and Save As to each image format.
namespace {

// Answers every save panel with the current destination and every alert with its first
// button (save, flatten).
class BenchPanels : public UnansweredQuestions {
public:
    SavePanelAnswer answer;
    std::optional<SavePanelAnswer> runSavePanel(const SavePanelRequest&) override { return answer; }
    int runAlert(const AlertRequest&) override { return 0; }
};

const PastedImage& photoImage()
{
    static const PastedImage image{*PngCodec::encode(BenchImages::photoLayer()), 4000, 3000, std::nullopt, std::nullopt};
    return image;
}

PaintLayer layerOf(const QImage& image, const QString& name, double opacity)
{
    return PaintLayer{QUuid::createUuid(), name, true, false, opacity, PngCodec::encode(image)};
}

enum class Layers { art, textAndPattern };

// Above the photo: two layers of drawn shapes, or a layer of text and a tiled texture, each of
// the canvas's size (the layers a package's compaction has the most work with).
const std::vector<PaintLayer>& extraLayers(Layers kind)
{
    static const std::vector<PaintLayer> art = {layerOf(BenchImages::flatArtLayer(), "Art", 0.8),
                                                layerOf(BenchImages::flatArtLayer(3000, 2000), "Sketch", 1)};
    static const std::vector<PaintLayer> textAndPattern = {layerOf(BenchImages::textLayer(), "Notes", 1),
                                                           layerOf(BenchImages::patternLayer(), "Wall", 0.5)};
    return kind == Layers::art ? art : textAndPattern;
}

// A store holding the photo project, active, with panels that answer at once.
struct Fixture {
    std::shared_ptr<BenchPanels> panels = std::make_shared<BenchPanels>();
    ProjectStore store{false, {panels, {}, nullptr}};
    QTemporaryDir folder;

    explicit Fixture(Layers kind = Layers::art)
    {
        const std::optional<PaintProject> created = store.createProject(photoImage(), std::nullopt);
        PaintProject project = *created;
        for (const PaintLayer& layer : extraLayers(kind))
            project.layers.push_back(layer);
        store.setOpenProject(0, project);
        store.recordHistory(project.id, QStringLiteral("Layers"), QStringLiteral("plus.square"));
    }

    bool saveAs(const QString& name, SaveFormat format)
    {
        panels->answer = SavePanelAnswer{QUrl::fromLocalFile(folder.filePath(name)), format};
        store.saveActiveProjectAs();
        return store.statusMessage().startsWith(QStringLiteral("Saved "));
    }
};

qint64 folderBytes(const QString& path)
{
    qint64 total = 0;
    const QFileInfo info(path);
    if (!info.isDir())
        return info.size();
    for (const QFileInfo& entry : QDir(path).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot))
        total += folderBytes(entry.absoluteFilePath());
    return total;
}

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Save As to the package "Photo.sablecrest"; false, with the store's message, when it failed.
bool savedPackage(Fixture& fixture, benchmark::State& state)
{
    if (fixture.saveAs(QStringLiteral("Photo"), SaveFormat::project))
        return true;
    state.SkipWithError(fixture.store.statusMessage().toStdString().c_str());
    return false;
}

void BM_Files_SaveAndReopenPackage(benchmark::State& state)
{
    Fixture fixture;
    const QString package = fixture.folder.filePath(QStringLiteral("Photo.sablecrest"));
    for (auto _ : state) {
        if (!savedPackage(fixture, state))
            break;
        if (!fixture.store.openProject(QUrl::fromLocalFile(package))) {
            state.SkipWithError(fixture.store.statusMessage().toStdString().c_str());
            break;
        }
        benchmark::DoNotOptimize(fixture.store.hasUnsavedChanges(*fixture.store.activeProjectID()));
    }
    state.counters["package_MB"] = folderBytes(package) / 1e6;
}
BENCHMARK(BM_Files_SaveAndReopenPackage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Save As to a package alone, what the user waits for at a save: the layers compacted for the
// file, the previews, the text written and flushed, the saved state recorded.
void BM_Files_SavePackage(benchmark::State& state, Layers kind)
{
    Fixture fixture(kind);
    const QString package = fixture.folder.filePath(QStringLiteral("Photo.sablecrest"));
    const double cpuBefore = processCpuSeconds();
    for (auto _ : state) {
        if (!savedPackage(fixture, state))
            break;
    }
    state.counters["package_MB"] = folderBytes(package) / 1e6;
    // The work on every thread, which a loaded machine stretches less than the time.
    state.counters["cpu_all_threads_ms"] = (processCpuSeconds() - cpuBefore) * 1e3 / double(state.iterations());
}
BENCHMARK_CAPTURE(BM_Files_SavePackage, photo_and_art, Layers::art)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_CAPTURE(BM_Files_SavePackage, photo_text_pattern, Layers::textAndPattern)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The disk part alone: the package the save wrote, copied by cp -r.
void BM_Files_CopyPackageReference(benchmark::State& state)
{
    Fixture fixture;
    if (!fixture.saveAs(QStringLiteral("Photo"), SaveFormat::project)) {
        state.SkipWithError("save failed");
        return;
    }
    const QString package = fixture.folder.filePath(QStringLiteral("Photo.sablecrest"));
    const QString copy = fixture.folder.filePath(QStringLiteral("Copy.sablecrest"));
    for (auto _ : state) {
        state.PauseTiming();
        QDir(copy).removeRecursively();
        state.ResumeTiming();
        QProcess cp;
        cp.start(QStringLiteral("cp"), {QStringLiteral("-r"), package, copy});
        if (!cp.waitForFinished(60000) || cp.exitCode() != 0) {
            state.SkipWithError("cp failed");
            break;
        }
    }
    state.counters["package_MB"] = folderBytes(package) / 1e6;
}
BENCHMARK(BM_Files_CopyPackageReference)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The unsaved test a tab bar makes on every repaint, after one edit.
void BM_Files_UnsavedCheckAfterEdit(benchmark::State& state)
{
    Fixture fixture;
    fixture.saveAs(QStringLiteral("Photo"), SaveFormat::project);
    const QUuid id = *fixture.store.activeProjectID();
    PaintProject edited = fixture.store.openProjects().front();
    edited.layers.pop_back();
    fixture.store.setOpenProject(0, edited);
    fixture.store.recordHistory(id, QStringLiteral("Delete Layer"), QStringLiteral("trash"));
    for (auto _ : state)
        benchmark::DoNotOptimize(fixture.store.hasUnsavedChanges(id));
}
BENCHMARK(BM_Files_UnsavedCheckAfterEdit)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_Files_Export(benchmark::State& state, SaveFormat format)
{
    Fixture fixture;
    for (auto _ : state) {
        if (!fixture.saveAs(QStringLiteral("Photo"), format)) {
            state.SkipWithError(fixture.store.statusMessage().toStdString().c_str());
            break;
        }
    }
    state.counters["file_MB"] =
        folderBytes(fixture.folder.filePath(QStringLiteral("Photo.") + fileExtension(format))) / 1e6;
}
BENCHMARK_CAPTURE(BM_Files_Export, png, SaveFormat::png)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK_CAPTURE(BM_Files_Export, jpeg, SaveFormat::jpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK_CAPTURE(BM_Files_Export, heic, SaveFormat::heic)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK_CAPTURE(BM_Files_Export, webp, SaveFormat::webp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK_CAPTURE(BM_Files_Export, tiff, SaveFormat::tiff)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK_CAPTURE(BM_Files_Export, svg, SaveFormat::svg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK_CAPTURE(BM_Files_Export, bmp, SaveFormat::bmp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK_CAPTURE(BM_Files_Export, gif, SaveFormat::gif)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK_CAPTURE(BM_Files_Export, jpeg2000, SaveFormat::jpeg2000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}

namespace {

// The parts of save and reopen, to see where the time goes.
void BM_Files_PackageWriterAlone(benchmark::State& state)
{
    Fixture fixture;
    const PaintProject project = fixture.store.openProjects().front();
    const QUrl package = QUrl::fromLocalFile(fixture.folder.filePath(QStringLiteral("Alone.sablecrest")));
    AllocationTracker::resetPeak();
    for (auto _ : state)
        benchmark::DoNotOptimize(ProjectFileService::save(project, package).ok());
    // The most heap the save took on top of the project it was given (previews included).
    state.counters["peak_heap_MB"] = double(AllocationTracker::peakSinceReset()) / 1e6;
    state.counters["project_json_MB"] = double(QFileInfo(package.toLocalFile() + QStringLiteral("/project.json")).size()) / 1e6;
}
BENCHMARK(BM_Files_PackageWriterAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A narrower figure: the package writer's compaction of the three layers, on their own.
void BM_Files_CompactLayers(benchmark::State& state, Layers kind)
{
    Fixture fixture(kind);
    const PaintProject project = fixture.store.openProjects().front();
    qint64 before = 0, after = 0;
    for (auto _ : state) {
        before = after = 0;
        for (const PaintLayer& layer : project.layers) {
            before += layer.bitmapPNGData->size();
            after += PngFileEncoder::compactLayer(*layer.bitmapPNGData).size();
        }
    }
    state.counters["history_MB"] = double(before) / 1e6;
    state.counters["compacted_MB"] = double(after) / 1e6;
}
BENCHMARK_CAPTURE(BM_Files_CompactLayers, photo_and_art, Layers::art)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_CAPTURE(BM_Files_CompactLayers, photo_text_pattern, Layers::textAndPattern)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_Files_Fingerprint(benchmark::State& state)
{
    Fixture fixture;
    const PaintProject project = fixture.store.openProjects().front();
    for (auto _ : state)
        benchmark::DoNotOptimize(SavedState::fingerprint(project));
}
BENCHMARK(BM_Files_Fingerprint)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_Files_OpenPackage(benchmark::State& state)
{
    Fixture fixture;
    fixture.saveAs(QStringLiteral("Photo"), SaveFormat::project);
    const QUrl package = QUrl::fromLocalFile(fixture.folder.filePath(QStringLiteral("Photo.sablecrest")));
    for (auto _ : state)
        benchmark::DoNotOptimize(fixture.store.openProject(package));
}
BENCHMARK(BM_Files_OpenPackage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}
