#include "BenchImages.h"

#include "models/png/PngCodec.h"
#include "models/pixels/PixelCache.h"
#include "stores/ProjectStore.h"

#include <QElapsedTimer>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>

// Store commands end to end on a 4000 × 3000 photo project of three layers (a photo, flat
// artwork and a second photo), persistence off: from the call to the status line, the layers'
// decode from the pixel cache, the pixel work and the PNG encoding of every changed layer
// included. The project's layers are decoded once before timing, as after any recent edit.
// Counter pngEncodeShare: the part of one run that encoding the resulting layers takes,
// measured by encoding the same result images again after the run.

namespace {

// ---- Whole-image commands and previews ----

struct ImageBenchProject {
    PaintProject project;
    // Every run's store decodes through this one, which holds the layers decoded, as the
    // editor does once they have been shown.
    std::shared_ptr<PixelCache> pixels = std::make_shared<PixelCache>();

    ImageBenchProject()
    {
        static const PngData photo = *PngCodec::encode(BenchImages::photoLayer(4000, 3000));
        static const PngData art = *PngCodec::encode(BenchImages::flatArtLayer(4000, 3000));
        static const PngData photo2 = *PngCodec::encode(BenchImages::photoLayer(4000, 3000));
        project.id = QUuid::createUuid();
        project.title = QStringLiteral("Bench");
        project.canvasWidth = 4000;
        project.canvasHeight = 3000;
        for (const PngData* png : {&photo, &art, &photo2})
            project.layers.push_back(PaintLayer{QUuid::createUuid(), QStringLiteral("Layer"), true, false, 1, *png});
        project.selectedLayerID = project.layers[0].id;
        decodeLayers();
    }

    void decodeLayers() const
    {
        pixels->clear();
        for (const PaintLayer& layer : project.layers)
            pixels->decode(*layer.bitmapPNGData);
    }
};

// Encoding time of every layer that the command changed, from its decoded (cached) pixels.
double encodeSeconds(PixelCache& pixels, const PaintProject& before, const PaintProject& after)
{
    double seconds = 0;
    for (size_t i = 0; i < after.layers.size(); ++i) {
        const PaintLayer& layer = after.layers[i];
        if (!layer.bitmapPNGData || (i < before.layers.size() && before.layers[i] == layer))
            continue;
        const std::optional<QImage> image = pixels.decode(*layer.bitmapPNGData);
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(PngCodec::encode(*image));
        seconds += timer.nsecsElapsed() / 1e9;
    }
    return seconds;
}

void runImageCommand(benchmark::State& state, const std::function<void(ProjectStore&)>& prepare,
                     const std::function<void(ProjectStore&)>& command)
{
    const ImageBenchProject bench;
    double total = 0;
    double encoding = 0;
    for (auto _ : state) {
        ProjectStoreServices services;
        services.pixels = bench.pixels;
        ProjectStore store(false, std::move(services));
        store.setOpenProjects({bench.project});
        store.setActiveProjectID(bench.project.id);
        prepare(store);
        const PaintProject before = store.openProjects().front();
        QElapsedTimer timer;
        timer.start();
        command(store);
        const double seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        total += seconds;
        encoding += encodeSeconds(store.pixels(), before, store.openProjects().front());
        bench.decodeLayers();
    }
    state.counters["pngEncodeShare"] = total > 0 ? encoding / total : 0;
}

void noPreparation(ProjectStore&) {}

void BM_Editing_ResizeImageHalf(benchmark::State& state)
{
    runImageCommand(state, noPreparation, [](ProjectStore& store) {
        store.resizeActiveImage(ResizeDialogResult{2000, 1500, 72, CanvasAnchor::center});
    });
}

void BM_Editing_ResizeImageDouble(benchmark::State& state)
{
    runImageCommand(state, noPreparation, [](ProjectStore& store) {
        store.resizeActiveImage(ResizeDialogResult{8000, 6000, 72, CanvasAnchor::center});
    });
}

void BM_Editing_CanvasSizeGrowth(benchmark::State& state)
{
    runImageCommand(state, noPreparation, [](ProjectStore& store) {
        store.resizeActiveCanvas(ResizeDialogResult{4400, 3300, 72, CanvasAnchor::center});
    });
}

void BM_Editing_Trim(benchmark::State& state)
{
    // The photo layers are opaque, so the canvas is first grown by a transparent margin that
    // the trim then takes away again.
    runImageCommand(
        state,
        [](ProjectStore& store) {
            store.resizeActiveCanvas(ResizeDialogResult{4200, 3200, 72, CanvasAnchor::center});
            store.pixels().clear();
            for (const PaintLayer& layer : store.openProjects().front().layers)
                store.pixels().decode(*layer.bitmapPNGData);
        },
        [](ProjectStore& store) { store.trimTransparentWhitespace(); });
}

void BM_Editing_RotateZoom(benchmark::State& state)
{
    runImageCommand(state, noPreparation, [](ProjectStore& store) {
        store.rotateZoomSelectedLayer(RotateZoomDialogResult{30, 120});
    });
}

// One slider release in the colour-removal dialog: the kept copy put back, then the removal.
void BM_Editing_ColorRemovalPreview(benchmark::State& state)
{
    runImageCommand(
        state,
        [](ProjectStore& store) {
            // A colour the photo holds, so that the removal has pixels to write.
            const QImage photo = *PngCodec::decode(*store.openProjects().front().layers[0].bitmapPNGData);
            const QColor sample = photo.pixelColor(2000, 1500);
            store.setPrimaryColor(ColorValue{sample.redF(), sample.greenF(), sample.blueF(), 1});
            store.beginColorRemovalPreview();
            store.previewColorRemoval(ColorRemovalSettings{8, 10, ColorRemovalPreset::primary});
        },
        [](ProjectStore& store) {
            store.previewColorRemoval(ColorRemovalSettings{12, 10, ColorRemovalPreset::primary});
            if (store.statusMessage() != QStringLiteral("Previewing color removal"))
                std::abort(); // the benchmark would time a preview that found nothing
        });
}

}

BENCHMARK(BM_Editing_ResizeImageHalf)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(4);
BENCHMARK(BM_Editing_ResizeImageDouble)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_Editing_CanvasSizeGrowth)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(4);
BENCHMARK(BM_Editing_Trim)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(4);
BENCHMARK(BM_Editing_RotateZoom)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(4);
BENCHMARK(BM_Editing_ColorRemovalPreview)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);
