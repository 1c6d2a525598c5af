#include "BenchImages.h"
#include "models/png/PngCodec.h"
#include "models/pixels/PixelCache.h"
#include "raster/LayerRasterService.h"
#include "stores/ProjectStore.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

// Editing commands end to end through the store on a 4000 × 3000 photo project of three
// layers: the raster work, the PNG encoding of the changed layer and the history step.
// Persistence is off; the recovery rewrite is timed on its own.
namespace {

PaintProject photoProject()
{
    static const PngData photo = *PngCodec::encode(BenchImages::photoLayer());
    static const PngData art = *PngCodec::encode(BenchImages::flatArtLayer());
    PaintProject project;
    project.id = QUuid::createUuid();
    project.title = QStringLiteral("Photo");
    project.canvasWidth = 4000;
    project.canvasHeight = 3000;
    project.layers = {{QUuid::createUuid(), QStringLiteral("Photo"), true, false, 1, photo},
                      {QUuid::createUuid(), QStringLiteral("Retouch"), true, false, 0.8, photo},
                      {QUuid::createUuid(), QStringLiteral("Art"), true, false, 1, art}};
    project.selectedLayerID = project.layers[1].id;
    project.lastModified = QDateTime::currentDateTimeUtc();
    return project;
}

void openProject(ProjectStore& store, const PaintProject& project)
{
    store.setOpenProjects({project});
    store.setActiveProjectID(project.id);
}

void BM_Selection_MergeDown(benchmark::State& state)
{
    const PaintProject project = photoProject();
    for (auto _ : state) {
        state.PauseTiming();
        ProjectStore store(false);
        openProject(store, project);
        state.ResumeTiming();
        store.flattenLayerDown(project.layers[1].id);
        benchmark::DoNotOptimize(store.openProjects());
    }
}
BENCHMARK(BM_Selection_MergeDown)->Unit(benchmark::kMillisecond)->Iterations(4);

void BM_Selection_Copy2000(benchmark::State& state)
{
    PaintProject project = photoProject();
    project.isCanvasSelected = true;
    project.pixelSelection = PixelSelection{1000, 500, 2000, 2000, std::nullopt};
    ProjectStore store(false);
    openProject(store, project);
    for (auto _ : state)
        benchmark::DoNotOptimize(store.copySelectedCanvasPixels());
}
BENCHMARK(BM_Selection_Copy2000)->Unit(benchmark::kMillisecond)->Iterations(4);

// The PNG encoding inside a copy of that area, for its share of the copy.
void BM_Selection_Copy2000PngOnly(benchmark::State& state)
{
    const PaintProject project = photoProject();
    PixelCache pixels;
    const QImage area = *LayerRasterService::croppedPixels(pixels, project.layers[1], 4000, 3000,
                                                          PixelSelection{1000, 500, 2000, 2000, std::nullopt});
    for (auto _ : state)
        benchmark::DoNotOptimize(PngCodec::encode(area.copy()));
}
BENCHMARK(BM_Selection_Copy2000PngOnly)->Unit(benchmark::kMillisecond)->Iterations(4);

PastedImage pastedArea()
{
    static const QImage area = BenchImages::photoLayer(2000, 2000);
    static const PngData png = *PngCodec::encode(area);
    return PastedImage{png, 2000, 2000, 1000.0, 500.0};
}

// Paste places floating pixels; the drop that follows merges them into the layer.
void BM_Selection_PasteAndDrop2000(benchmark::State& state)
{
    const PaintProject project = photoProject();
    const PastedImage image = pastedArea();
    for (auto _ : state) {
        state.PauseTiming();
        ProjectStore store(false);
        openProject(store, project);
        state.ResumeTiming();
        store.pasteImageIntoActiveProject(image, false);
        store.dropSelection();
        benchmark::DoNotOptimize(store.openProjects());
    }
}
BENCHMARK(BM_Selection_PasteAndDrop2000)->Unit(benchmark::kMillisecond)->Iterations(4);

// The layer encoding inside that drop, for its share.
void BM_Selection_LayerPngOnly(benchmark::State& state)
{
    const QImage photo = BenchImages::photoLayer();
    for (auto _ : state)
        benchmark::DoNotOptimize(PngCodec::encode(photo.copy()));
}
BENCHMARK(BM_Selection_LayerPngOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

// The recovery rewrite that follows a merge down's history step, timed on its own.
void BM_Selection_RecoveryRewriteAfterMergeDown(benchmark::State& state)
{
    const PaintProject project = photoProject();
    ProjectStore store(true);
    openProject(store, project);
    store.recordHistory(project.id, QStringLiteral("Open"), QStringLiteral("doc"));
    store.flattenLayerDown(project.layers[1].id);
    for (auto _ : state) {
        store.persistAutosavedSession();
        store.waitForRecoveryWrites();
    }
}
BENCHMARK(BM_Selection_RecoveryRewriteAfterMergeDown)->Unit(benchmark::kMillisecond)->Iterations(3);

}
