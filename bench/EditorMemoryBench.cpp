#include "AllocationTracker.h"
#include "EditorWindowSession.h"
#include "models/PaintProject.h"
#include "models/png/PngCodec.h"
#include "stores/ProjectStore.h"
#include "support/LargeImageAllocation.h"
#include "views/canvas/CanvasView.h"

#include <QFile>
#include <QTest>

#include <cmath>

#include <benchmark/benchmark.h>

#include <vector>

// Resident memory through a painting session in the editor window: a 4000 × 3000 photo-like
// PNG opened from a file, brought to 3 layers, then 30 brush strokes that each touch ~40 % of
// the rows, 200 ms apart, with the recovery file written as the program writes it. Then eight
// strokes over 200 rows, what they left behind compared with the compressed bytes of the
// strips they changed.
namespace {

struct ProcessMemory {
    double residentMB = 0;
    double peakMB = 0; // VmHWM
};

ProcessMemory processMemory()
{
    ProcessMemory memory;
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return memory;
    for (const QByteArray& line : status.readAll().split('\n')) {
        const auto kilobytes = [&line] { return line.simplified().split(' ').value(1).toDouble() / 1024; };
        if (line.startsWith("VmRSS:"))
            memory.residentMB = kilobytes();
        else if (line.startsWith("VmHWM:"))
            memory.peakMB = kilobytes();
    }
    return memory;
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

// Waits for the recovery writes and for the freed-block pool's quiet moment, as a pause in
// painting does.
void settle(EditorWindowSession& session)
{
    session.store().waitForRecoveryWrites();
    session.pause(2000);
}

void BM_EditorStrokeSessionMemory(benchmark::State& state)
{
    for (auto _ : state) {
        EditorWindowSession::Options options;
        options.projectCount = 1;
        options.strokesPerProject = 0;
        EditorWindowSession session(options);
        settle(session);
        const ProcessMemory start = processMemory();
        resetPeak();
        double after10 = 0, after20 = 0, after30 = 0;
        for (int step = 1; step <= 30; ++step) {
            session.stroke(step);
            session.pause(200);
            const double now = processMemory().residentMB - start.residentMB;
            if (step == 10)
                after10 = now;
            if (step == 20)
                after20 = now;
            if (step == 30)
                after30 = now;
        }
        const double peak = processMemory().peakMB - start.residentMB;
        settle(session);
        const double settled = processMemory().residentMB - start.residentMB;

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
        state.counters["strokes_21_30_MB"] = after30 - after20;
        state.counters["added_30_settled_MB"] = settled;
        state.counters["peak_over_start_MB"] = peak;
        state.counters["stroke200_changed_MB"] = changed / (1024 * 1024);
        state.counters["stroke200_heap_x_changed"] = heapAdded / changed;
        state.counters["stroke200_rss_x_changed"] = residentAdded / changed;
        state.counters["pool_kept_MB"] = double(LargeImageAllocation::keptBytes()) / (1024 * 1024);
    }
}
BENCHMARK(BM_EditorStrokeSessionMemory)->Unit(benchmark::kSecond)->Iterations(1);

}
