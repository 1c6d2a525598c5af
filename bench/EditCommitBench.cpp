#include "BenchApplication.h"
#include "BenchImages.h"
#include "BenchReference.h"
#include "models/png/PngCodec.h"
#include "models/png/PngEncoder.h"
#include "models/pixels/PixelCache.h"
#include "raster/LayerRasterService.h"
#include "stores/ProjectStore.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

// What the store does on the UI thread when an edit ends, on a 4000 × 3000 photo project opened
// from a PNG file, of three layers with a long history and persistence on: the commit of a
// brush stroke (the layer's PNG, the project written back, the history step and the recovery
// rewrite it starts), undo and redo. A narrower figure than EditorWindowBench's: no window is
// attached, so nothing is repainted and nobody asks whether the project is saved. Each is
// reported in milliseconds and as a multiple of one memcpy of a layer (48 MB) timed in the
// same run, so figures from a loaded machine compare.
namespace {

constexpr int width = 4000;
constexpr int height = 3000;
constexpr int historySteps = 30; // more than the recovery file keeps (25 by default)

// A brush stroke across a band of rows, drawn as the canvas draws it.
void paintStroke(QImage& image, int step, double top, double rows)
{
    PaintStroke stroke;
    stroke.id = QUuid::createUuid();
    stroke.tool = PaintTool::paintbrush;
    stroke.color = ColorValue{0.8, 0.2 + 0.02 * (step % 30), 0.2, 1};
    stroke.lineWidth = 12;
    const double x = 300 + (step * 97) % 3400;
    stroke.points = {CanvasPoint{x, top + 6}, CanvasPoint{x + 150, top + rows / 2}, CanvasPoint{x + 40, top + rows - 6}};
    LayerRasterService::drawStroke(stroke, image, width, height);
}

// The store with the photo project open and a history of strokes on its middle layer.
struct EditingSession {
    QTemporaryDir folder;
    std::unique_ptr<ProjectStore> store;
    QUuid projectID;
    QUuid layerID;
    int step = 0;

    EditingSession()
    {
        store = std::make_unique<ProjectStore>(true);
        const QImage photoImage = BenchImages::photoLayer(width, height);
        // Opened from a file as a user opens a photo, so the project has a file and a saved state.
        const QString path = folder.filePath(QStringLiteral("Photo.png"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(PngCodec::encode(photoImage)->bytes()) < 0)
            std::abort();
        file.close();
        PaintProject project = *store->createProject(QUrl::fromLocalFile(path));
        projectID = project.id;
        const PngData photo = *project.layers.front().bitmapPNGData;
        const PngData art = *PngCodec::encode(BenchImages::flatArtLayer(width, height));
        project.layers = {{project.layers.front().id, QStringLiteral("Photo"), true, false, 1, photo},
                          {QUuid::createUuid(), QStringLiteral("Retouch"), true, false, 0.8, photo},
                          {QUuid::createUuid(), QStringLiteral("Art"), true, false, 1, art}};
        layerID = project.selectedLayerID = project.layers[1].id;
        project.lastModified = QDateTime::currentDateTimeUtc();
        store->setOpenProject(0, project);
        store->recordHistory(projectID, QStringLiteral("Add Layer"), QStringLiteral("plus.square.on.square"));
        while (step < historySteps) {
            QImage image = strokeStart();
            paintStroke(image, step, 100 + (step * 89) % 2600, 200);
            commit(image);
        }
        settle();
    }

    const PaintLayer& layer() const
    {
        const PaintProject& project = store->openProjects().front();
        return *std::find_if(project.layers.begin(), project.layers.end(),
                             [this](const PaintLayer& l) { return l.id == layerID; });
    }

    // What the canvas holds when a drag starts: the layer's pixels, shared until drawn on.
    QImage strokeStart() const { return LayerRasterService::renderLayer(store->pixels(), layer(), width, height); }

    // The end of the drag: the canvas's whole commit on the UI thread.
    void commit(const QImage& image)
    {
        // As the canvas does: the PNG the stroke started from lends its untouched strips.
        const std::optional<PngData> png = store->pixels().encode(image, layer().bitmapPNGData);
        PaintProject project = store->openProjects().front();
        for (PaintLayer& l : project.layers) {
            if (l.id == layerID)
                l.bitmapPNGData = *png;
        }
        project.lastModified = QDateTime::currentDateTimeUtc();
        store->setOpenProject(0, std::move(project));
        store->recordHistory(projectID, QStringLiteral("Paintbrush"), QStringLiteral("paintbrush"));
        ++step;
    }

    // Lets background work that an edit started finish, outside the timed part: strokes are
    // seconds apart when a person paints.
    void settle() { store->waitForRecoveryWrites(); }
};

EditingSession& session()
{
    static EditingSession& s = BenchApplication::keepUntilQuit(std::make_unique<EditingSession>());
    return s;
}

// Mouse-up to committed for a stroke over 200 rows of the photo layer.
void BM_Commit_BrushStroke200Rows(benchmark::State& state)
{
    EditingSession& s = session();
    double total = 0;
    for (auto _ : state) {
        QImage image = s.strokeStart();
        paintStroke(image, s.step, 100 + (s.step * 89) % 2600, 200);
        const auto start = std::chrono::steady_clock::now();
        s.commit(image);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
        s.settle();
    }
    BenchReference::reportAgainstMemcpy(state, total / double(state.iterations()));
}
BENCHMARK(BM_Commit_BrushStroke200Rows)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);

// One undo, then one redo, each timed on its own.
void undoOrRedo(benchmark::State& state, bool undo)
{
    EditingSession& s = session();
    double total = 0;
    for (auto _ : state) {
        if (!undo)
            s.store->undo(s.projectID);
        s.settle();
        const auto start = std::chrono::steady_clock::now();
        if (undo)
            s.store->undo(s.projectID);
        else
            s.store->redo(s.projectID);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
        s.settle();
        if (undo)
            s.store->redo(s.projectID);
        s.settle();
    }
    BenchReference::reportAgainstMemcpy(state, total / double(state.iterations()));
}

void BM_Commit_Undo(benchmark::State& state) { undoOrRedo(state, true); }
BENCHMARK(BM_Commit_Undo)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);

void BM_Commit_Redo(benchmark::State& state) { undoOrRedo(state, false); }
BENCHMARK(BM_Commit_Redo)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);

// How much of the layer a stroke over 200 rows encodes again: the share of strips compressed,
// and the encoding's time against a whole encoding of the same pixels.
void BM_Commit_StripsReencodedFor200RowStroke(benchmark::State& state)
{
    const QImage photo = BenchImages::photoLayer(width, height);
    const std::optional<PngEncoder::Encoded> basis = PngEncoder::encode(photo);
    double shareTotal = 0, seconds = 0, wholeSeconds = 0;
    int step = 0;
    for (auto _ : state) {
        QImage image = photo.copy();
        paintStroke(image, step, 100 + (step * 89) % 2600, 200);
        ++step;
        auto start = std::chrono::steady_clock::now();
        const std::optional<PngEncoder::Encoded> encoded
            = PngEncoder::encode(image, PngEncoder::Basis{*basis->index, photo});
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(s);
        seconds += s;
        start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(PngEncoder::encode(image));
        wholeSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        shareTotal += double(encoded->stripsEncoded.size()) / encoded->stripCount;
    }
    state.counters["strips_reencoded_pct"] = 100 * shareTotal / double(state.iterations());
    state.counters["whole_encode_ms"] = wholeSeconds * 1000 / double(state.iterations());
    BenchReference::reportAgainstMemcpy(state, seconds / double(state.iterations()));
}
BENCHMARK(BM_Commit_StripsReencodedFor200RowStroke)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);

}
