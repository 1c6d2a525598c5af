#include "AllocationTracker.h"
#include "BenchImages.h"
#include "EditorWindowSession.h"
#include "app/AppCommands.h"
#include "app/WindowCoordinator.h"
#include "models/PaintProject.h"
#include "models/pixels/PixelCache.h"
#include "services/io/ProjectFileService.h"
#include "stores/ProjectStore.h"
#include "support/LargeImageAllocation.h"
#include "views/canvas/CanvasView.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <cmath>

#include <malloc.h>

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <vector>

// Resident memory through a painting session in the editor window (one session at a time; a
// session the window benchmarks left is ended first):
//
// BM_EditorStrokeSessionMemory: a 4000 × 3000 photo-like PNG opened from a file, brought to 3
// layers, then 30 brush strokes that each touch ~40 % of the rows, 200 ms apart, with the
// recovery file written as the program writes it: resident memory added ("added_30_MB",
// "per_stroke_MB") and heap bytes in use added ("heap_added_30_MB", "heap_per_stroke_MB"; exact,
// where resident memory also moves with memory freed before the start and used again). Then
// eight strokes over 200 rows, what they left behind compared with the compressed bytes of the
// strips they changed. /8000x6000 is the same on an 8000 × 6000 photo, with "x_12MP_added_30"
// and "x_12MP_heap_added_30" against the 4000 × 3000 session when both ran in the process.
// With them, the peak of resident memory during a stroke, from its press to the end of its
// commit, over the memory before it (VmHWM, reset before the press): the first stroke after the
// opening ("stroke_peak_first_MB") and one after the 30, once painting has rested
// ("stroke_peak_MB", and "stroke_peak_400ms_MB" with the 400 ms after it); "layer_MB" is the
// size of one decoded layer beside them.
//
// BM_EditorOpenLayersMemory/4000x3000_20layers (first, so that nothing ran before it in the
// process): a saved project of 20 layers (the photo, 18 retouched copies of it at various
// opacities, an empty layer on top) opened in the window: resident memory once it is shown
// ("rss_after_open_MB"; "added_by_open_MB" over the window without it) against its decoded size
// ("decoded_MB", width × height × 4 × layers). With it, where the memory is: the layers' PNG
// bytes ("layers_png_MB"), the pixel cache's full-size images and levels ("cache_decoded_MB",
// "cache_levels_MB"), the freed-block pool ("pool_kept_MB"), heap bytes in use the open added
// ("heap_added_by_open_MB"), freed memory the allocator keeps ("malloc_free_kept_MB"), and
// resident memory by kind ("rss_anonymous_MB", "rss_huge_MB", "rss_file_MB").
//
// BM_EditorCloseProjectMemory/8000x6000: an 8000 × 6000 photo opened from a PNG file in the
// window (brought to 3 layers), 20 brush strokes, then the project closed with "Don't Save"
// (Ctrl+W), which leaves the welcome window: resident memory before the opening
// ("rss_before_open_MB", the window with no project), once edited ("rss_edited_MB") and once
// closed and settled ("rss_after_close_MB"; "after_close_over_before_MB" is what the closed
// project left behind). With it, where what stays is, as for the open benchmark: the pixel cache,
// the freed-block pool, heap bytes in use over those before the opening
// ("heap_after_close_over_before_MB"), freed memory the allocator keeps and resident memory by
// kind.
namespace {

// The "Name:   123 kB" lines of a file under /proc/self, in MiB by name.
std::map<QByteArray, double> megabytesIn(const QString& file)
{
    std::map<QByteArray, double> values;
    QFile status(file);
    if (!status.open(QIODevice::ReadOnly))
        return values;
    for (const QByteArray& line : status.readAll().split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() >= 2 && words[0].endsWith(':'))
            values[words[0].chopped(1)] = words[1].toDouble() / 1024;
    }
    return values;
}

struct ProcessMemory {
    double residentMB = 0;
    double peakMB = 0; // VmHWM
};

ProcessMemory processMemory()
{
    std::map<QByteArray, double> status = megabytesIn(QStringLiteral("/proc/self/status"));
    return {status["VmRSS"], status["VmHWM"]};
}

// Where resident memory is: anonymous memory, of it what huge pages back, and file pages.
struct ResidentParts {
    double anonymousMB = 0;
    double hugeMB = 0;
    double fileMB = 0;
};

ResidentParts residentParts()
{
    std::map<QByteArray, double> rollup = megabytesIn(QStringLiteral("/proc/self/smaps_rollup"));
    return {rollup["Anonymous"], rollup["AnonHugePages"], rollup["Rss"] - rollup["Anonymous"]};
}

// Starts VmHWM again from the resident memory of now.
void resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// The bytes of the pieces of `after` that differ from the piece at the same place in `before`:
// the compressed strips an edit changed (and the tail that closes the stream), compared by
// their bytes, so a strip that was compressed again to the same bytes does not count.
qsizetype changedPieceBytes(const PngData& before, const PngData& after)
{
    const std::vector<QByteArray>& old = before.pieces();
    const std::vector<QByteArray>& now = after.pieces();
    qsizetype changed = 0;
    for (size_t i = 0; i < now.size(); ++i) {
        if (old.size() != now.size() || old[i] != now[i])
            changed += now[i].size();
    }
    return changed;
}

PngData selectedLayerPng(ProjectStore& store)
{
    const PaintProject& project = store.openProjects().front();
    const PaintLayer* layer = project.layer(project.selectedLayerID);
    return layer && layer->bitmapPNGData ? *layer->bitmapPNGData : PngData();
}

// A brush stroke across the canvas, as a wave between the rows top and top + rows.
void bandStroke(EditorWindowSession& session, double top, double rows)
{
    CanvasView& canvas = session.canvas();
    QWidget* viewport = canvas.viewport();
    const auto at = [&](double t) {
        const QPointF p(200 + t * (session.options().width - 400), top + 8 + (rows - 16) * (0.5 + 0.5 * std::sin(t * 6 * M_PI)));
        return (canvas.canvasOriginInViewport() + p * canvas.effectiveZoom()).toPoint();
    };
    constexpr int steps = 80;
    QTest::mousePress(viewport, Qt::LeftButton, {}, at(0));
    for (int i = 1; i <= steps; ++i) {
        QTest::mouseMove(viewport, at(double(i) / steps));
        QCoreApplication::processEvents();
    }
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, at(1));
}

// The peak of resident memory over what it was before one brush stroke, from its press until
// its commit has made its step of the history (handling events as they come, up to 20 s); and
// what it was over the same mark when `lingerMs` more had passed (the stroke's deferred work
// included).
struct StrokePeak {
    double untilCommitMB = 0;
    double withLingerMB = 0;
};

StrokePeak strokePeak(EditorWindowSession& session, int index, int lingerMs)
{
    const QUuid project = session.store().activeProjectID().value_or(QUuid());
    const size_t steps = session.store().history(project).entries.size();
    resetPeak();
    const double before = processMemory().residentMB;
    session.stroke(index);
    QElapsedTimer clock;
    clock.start();
    while (session.store().history(project).entries.size() == steps && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    StrokePeak peak;
    peak.untilCommitMB = processMemory().peakMB - before;
    session.pause(lingerMs);
    peak.withLingerMB = processMemory().peakMB - before;
    return peak;
}

// A session of one photo's size with `projects` photos opened at its start, none painted on.
EditorWindowSession::Options sessionOptions(int width, int height, int projects)
{
    EditorWindowSession::Options options;
    options.width = width;
    options.height = height;
    options.projectCount = projects;
    options.strokesPerProject = 0;
    return options;
}

// Where resident memory is, as counters: the pixel cache's full-size images and levels, the
// freed-block pool, heap bytes in use over heapBefore (the cache's images among them), freed
// memory the allocator keeps, and resident memory by kind.
void countWhereMemoryIs(benchmark::State& state, EditorWindowSession& session, std::size_t heapBefore,
                        const char* heapAddedName)
{
    const PixelCache& pixels = session.store().pixels();
    const ResidentParts parts = residentParts();
    const struct mallinfo2 heap = mallinfo2();
    state.counters["pool_kept_MB"] = double(LargeImageAllocation::keptBytes()) / (1024 * 1024);
    state.counters["cache_decoded_MB"] = double(pixels.decodedBytes()) / (1024 * 1024);
    state.counters["cache_decoded_count"] = pixels.decodedCount();
    state.counters["cache_levels_MB"] = double(pixels.reducedBytes()) / (1024 * 1024);
    state.counters[heapAddedName] = (double(AllocationTracker::bytesInUse()) - double(heapBefore)) / (1024 * 1024);
    state.counters["malloc_free_kept_MB"] = double(heap.fordblks) / (1024 * 1024);
    state.counters["malloc_mmapped_MB"] = double(heap.hblkhd) / (1024 * 1024);
    state.counters["rss_anonymous_MB"] = parts.anonymousMB;
    state.counters["rss_huge_MB"] = parts.hugeMB;
    state.counters["rss_file_MB"] = parts.fileMB;
}

// Waits for the recovery writes and for the freed-block pool's quiet moment, as a pause in
// painting does.
void settle(EditorWindowSession& session)
{
    session.store().waitForRecoveryWrites();
    session.pause(2000);
}

// Saves a project like the window benchmarks' many-layer one, made here without the window:
// the photo, copies of it each with a dab of its own and an opacity of its own, the last copy
// opaque, and an empty layer on top. Answers the PNG bytes of its layers, or nothing when the
// package could not be written.
std::optional<qint64> saveLayersProject(const QString& path, int width, int height, int layerCount)
{
    // Each copy is encoded against the photo, as an edit of it is: its unchanged strips share
    // the photo's bytes.
    PixelCache pixels;
    const QImage photo = BenchImages::photoLayer(width, height);
    const std::optional<PngData> photoPng = pixels.encode(photo);
    if (!photoPng)
        return std::nullopt;
    PaintProject project;
    project.id = QUuid::createUuid();
    project.title = QStringLiteral("Layers");
    project.canvasWidth = width;
    project.canvasHeight = height;
    project.lastModified = QDateTime::currentDateTimeUtc();
    project.layers.push_back(PaintLayer{QUuid::createUuid(), QStringLiteral("Photo"), true, false, 1, photoPng});
    const int copies = layerCount - 2;
    for (int k = 1; k <= copies; ++k) {
        QImage copy = photo.copy();
        QPainter painter(&copy);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawEllipse(QPointF(width * (0.1 + 0.8 * k / copies), height * (0.2 + 0.03 * k)), 12, 12);
        painter.end();
        const double opacity = k < copies ? 0.35 + 0.15 * (k % 5) : 1.0;
        project.layers.push_back(PaintLayer{QUuid::createUuid(), QStringLiteral("Photo Copy %1").arg(k), true, false,
                                            opacity, pixels.encode(copy, photoPng)});
    }
    project.layers.push_back(PaintLayer{QUuid::createUuid(), QStringLiteral("Layer"), true, false, 1, std::nullopt});
    project.selectedLayerID = project.layers[project.layers.size() - 2].id;
    qint64 pngBytes = 0;
    for (const PaintLayer& layer : project.layers)
        pngBytes += layer.bitmapPNGData ? layer.bitmapPNGData->size() : 0;
    if (!ProjectFileService::save(project, QUrl::fromLocalFile(path)).ok())
        return std::nullopt;
    return pngBytes;
}

void BM_EditorOpenLayersMemory(benchmark::State& state)
{
    constexpr int width = 4000, height = 3000, layers = 20;
    EditorWindowSession::endShared();
    for (auto _ : state) {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("Layers.sablecrest"));
        const std::optional<qint64> pngBytes = saveLayersProject(path, width, height, layers);
        if (!pngBytes) {
            state.SkipWithError("the project could not be saved");
            return;
        }
        // The session decodes what it shows into a pixel cache of its own, empty at its start.
        EditorWindowSession session(sessionOptions(width, height, 0));
        settle(session);
        const ProcessMemory before = processMemory();
        const std::size_t heapBefore = AllocationTracker::bytesInUse();
        resetPeak();
        session.windows().openFiles({path});
        settle(session);
        const ProcessMemory after = processMemory();
        if (session.store().openProjects().size() != 1) {
            state.SkipWithError(("the project did not open: " + session.store().statusMessage()).toStdString().c_str());
            return;
        }

        const double decodedMB = double(width) * height * 4 * layers / (1024 * 1024);
        state.counters["rss_before_open_MB"] = before.residentMB;
        state.counters["rss_after_open_MB"] = after.residentMB;
        state.counters["added_by_open_MB"] = after.residentMB - before.residentMB;
        state.counters["peak_over_before_MB"] = after.peakMB - before.residentMB;
        state.counters["decoded_MB"] = decodedMB;
        state.counters["added_x_decoded"] = (after.residentMB - before.residentMB) / decodedMB;
        state.counters["layers_png_MB"] = double(*pngBytes) / (1024 * 1024);
        countWhereMemoryIs(state, session, heapBefore, "heap_added_by_open_MB");
        state.counters["full_decodes"] = double(session.store().pixels().fullDecodeCount());
    }
}
BENCHMARK(BM_EditorOpenLayersMemory)->Name("BM_EditorOpenLayersMemory/4000x3000_20layers")->Unit(benchmark::kSecond)->Iterations(1);

// What 30 strokes added in the 4000 × 3000 session, once it has run.
struct Added {
    double resident = 0;
    double heap = 0;
};
std::optional<Added> added30At12MP;

void strokeSessionMemory(benchmark::State& state, int width, int height)
{
    EditorWindowSession::endShared();
    for (auto _ : state) {
        EditorWindowSession session(sessionOptions(width, height, 1));
        settle(session);
        const ProcessMemory start = processMemory();
        const std::size_t startHeap = AllocationTracker::bytesInUse();
        double after10 = 0, after20 = 0, after30 = 0, heapAfter20 = 0, poolAfter20 = 0, poolAfter30 = 0;
        // The first stroke after the opening: its peak, then the others (the peak of all 30 is
        // taken from the same start).
        const StrokePeak firstStrokePeak = strokePeak(session, 1, 200);
        for (int step = 1; step <= 30; ++step) {
            if (step > 1) {
                session.stroke(step);
                session.pause(200);
            }
            const double now = processMemory().residentMB - start.residentMB;
            if (step == 10)
                after10 = now;
            if (step == 20) {
                after20 = now;
                heapAfter20 = (double(AllocationTracker::bytesInUse()) - double(startHeap)) / (1024 * 1024);
                poolAfter20 = double(LargeImageAllocation::keptBytes()) / (1024 * 1024);
            }
            if (step == 30) {
                after30 = now;
                poolAfter30 = double(LargeImageAllocation::keptBytes()) / (1024 * 1024);
            }
        }
        const double peak = processMemory().peakMB - start.residentMB;
        const double heapAfter30 = (double(AllocationTracker::bytesInUse()) - double(startHeap)) / (1024 * 1024);
        settle(session);
        const double settled = processMemory().residentMB - start.residentMB;
        const double heapSettled = (double(AllocationTracker::bytesInUse()) - double(startHeap)) / (1024 * 1024);

        // One more stroke once painting has rested: the peak it reaches over the memory before it.
        const StrokePeak strokePeaks = strokePeak(session, 31, 400);
        settle(session);

        // Strokes over 200 rows, each followed by a pause: what they left behind together, once
        // settled, against the compressed bytes of the strips they changed. Counted: the heap
        // bytes still in use (the steps kept in the history, the caches, the recovery writer's
        // state) and resident memory. Not counted, because a stroke replaces them rather than
        // adds them: the decoded image of the edited layer and of the one superseded step, and
        // the one block the freed-block pool keeps once editing rests.
        constexpr int strokes200 = 8;
        double changed = 0, heapAdded = 0, residentAdded = 0;
        for (int k = 0; k < strokes200; ++k) {
            const PngData before = selectedLayerPng(session.store());
            const std::size_t heapBefore = AllocationTracker::bytesInUse();
            const double residentBefore = processMemory().residentMB;
            bandStroke(session, 300 + 320 * k, 200);
            settle(session);
            heapAdded += double(AllocationTracker::bytesInUse()) - double(heapBefore);
            residentAdded += (processMemory().residentMB - residentBefore) * 1024 * 1024;
            changed += double(changedPieceBytes(before, selectedLayerPng(session.store())));
        }

        state.counters["start_rss_MB"] = start.residentMB;
        state.counters["added_10_MB"] = after10;
        state.counters["added_20_MB"] = after20;
        state.counters["added_30_MB"] = after30;
        state.counters["per_stroke_MB"] = after30 / 30;
        state.counters["heap_added_30_MB"] = heapAfter30;
        state.counters["heap_added_30_settled_MB"] = heapSettled;
        state.counters["heap_per_stroke_MB"] = heapAfter30 / 30;
        state.counters["strokes_21_30_MB"] = after30 - after20;
        state.counters["heap_strokes_21_30_MB"] = heapAfter30 - heapAfter20;
        state.counters["pool_strokes_21_30_MB"] = poolAfter30 - poolAfter20;
        state.counters["added_30_settled_MB"] = settled;
        state.counters["peak_over_start_MB"] = peak;
        state.counters["layer_MB"] = double(width) * height * 4 / (1024 * 1024);
        state.counters["stroke_peak_first_MB"] = firstStrokePeak.untilCommitMB;
        state.counters["stroke_peak_MB"] = strokePeaks.untilCommitMB;
        state.counters["stroke_peak_400ms_MB"] = strokePeaks.withLingerMB;
        state.counters["stroke200_changed_MB"] = changed / (1024 * 1024);
        state.counters["stroke200_heap_x_changed"] = heapAdded / changed;
        state.counters["stroke200_rss_x_changed"] = residentAdded / changed;
        state.counters["pool_kept_MB"] = double(LargeImageAllocation::keptBytes()) / (1024 * 1024);
        if (width == 4000 && height == 3000) {
            added30At12MP = {after30, heapAfter30};
        } else if (added30At12MP) {
            state.counters["x_12MP_added_30"] = after30 / added30At12MP->resident;
            state.counters["x_12MP_heap_added_30"] = heapAfter30 / added30At12MP->heap;
        }
    }
}

void BM_EditorStrokeSessionMemory(benchmark::State& state)
{
    strokeSessionMemory(state, 4000, 3000);
}
BENCHMARK(BM_EditorStrokeSessionMemory)->Unit(benchmark::kSecond)->Iterations(1);

void BM_EditorCloseProjectMemory(benchmark::State& state)
{
    constexpr int width = 8000, height = 6000, strokes = 20;
    EditorWindowSession::endShared();
    for (auto _ : state) {
        EditorWindowSession session(sessionOptions(width, height, 0));
        // The file is written before the mark: making the photo is the benchmark's, not the program's.
        const QString path = session.writePhotoFile(QStringLiteral("Photo.png"));
        settle(session);
        const ProcessMemory before = processMemory();
        const std::size_t heapBefore = AllocationTracker::bytesInUse();

        const QUuid project = session.openPhoto(path);
        session.chooseTool(PaintTool::paintbrush);
        session.store().setBrushSize(session.options().brushSize);
        const size_t steps = session.store().history(project).entries.size();
        for (int i = 0; i < strokes; ++i) {
            session.stroke(i);
            session.pause(20);
        }
        settle(session);
        if (session.store().history(project).entries.size() != steps + strokes) {
            state.SkipWithError("the strokes did not each make a step of the history");
            return;
        }
        const ProcessMemory edited = processMemory();

        session.answerAlertsWith(1); // "Don't Save"
        session.windows().commands().closeProject->trigger();
        // The closed editor window goes once the main loop has the control again, which the
        // benchmark's own event loops below do not count as.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        settle(session);
        if (!session.store().openProjects().empty()) {
            state.SkipWithError("the project did not close");
            return;
        }
        const ProcessMemory after = processMemory();

        state.counters["rss_before_open_MB"] = before.residentMB;
        state.counters["rss_edited_MB"] = edited.residentMB;
        state.counters["rss_after_close_MB"] = after.residentMB;
        state.counters["after_close_over_before_MB"] = after.residentMB - before.residentMB;
        state.counters["layer_MB"] = double(width) * height * 4 / (1024 * 1024);
        countWhereMemoryIs(state, session, heapBefore, "heap_after_close_over_before_MB");
    }
}
BENCHMARK(BM_EditorCloseProjectMemory)
    ->Name("BM_EditorCloseProjectMemory/8000x6000")
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

BENCHMARK_CAPTURE(strokeSessionMemory, 8000x6000, 8000, 6000)
    ->Name("BM_EditorStrokeSessionMemory/8000x6000")
    ->Unit(benchmark::kSecond)
    ->Iterations(1);


}
