#include "AllocationTracker.h"
#include "EditorWindowSession.h"
#include "models/PaintProject.h"
#include "models/codecs/PngCodec.h"
#include "stores/ProjectStore.h"
#include "views/canvas/CanvasView.h"

#include <QFile>
#include <QTest>

#include <cmath>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

// Resident memory through a painting session in the editor window: a 4000 × 3000 photo-like
// PNG opened from a file, brought to 3 layers, then 30 brush strokes that each touch ~40 % of
// the rows, 200 ms apart, with the recovery file written as the program writes it. Then a few
// strokes over 200 rows, each compared with the compressed bytes of the strips it changed.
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

std::uint32_t bigEndian(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return std::uint32_t(u[0]) << 24 | std::uint32_t(u[1]) << 16 | std::uint32_t(u[2]) << 8 | u[3];
}

// The IDAT chunks of a PNG, each as its data.
std::vector<QByteArrayView> imageChunks(const QByteArray& png)
{
    std::vector<QByteArrayView> chunks;
    for (qsizetype at = 8; at + 12 <= png.size();) {
        const qsizetype length = bigEndian(png.constData() + at);
        if (std::memcmp(png.constData() + at + 4, "IDAT", 4) == 0)
            chunks.emplace_back(png.constData() + at + 8, length);
        at += length + 12;
    }
    return chunks;
}

// The compressed bytes of the strips whose data differ from the PNG before (the stream's
// checksum at the end of the last strip left out).
qsizetype changedStripBytes(const QByteArray& before, const QByteArray& after)
{
    const std::vector<QByteArrayView> old = imageChunks(before);
    const std::vector<QByteArrayView> now = imageChunks(after);
    qsizetype changed = 0;
    for (size_t i = 0; i < now.size(); ++i) {
        const bool last = i + 1 == now.size();
        const auto body = [last](QByteArrayView v) { return last ? v.first(std::max<qsizetype>(0, v.size() - 4)) : v; };
        if (old.size() != now.size() || body(old[i]) != body(now[i]))
            changed += now[i].size() + 12;
    }
    return changed;
}

QByteArray selectedLayerBytes(ProjectStore& store)
{
    const PaintProject& project = store.openProjects().front();
    const PaintLayer* layer = project.layer(project.selectedLayerID);
    return layer && layer->bitmapPNGData ? layer->bitmapPNGData->bytes() : QByteArray();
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

        // Strokes over 200 rows: the heap bytes and resident memory a stroke left behind (the
        // step kept in the history, caches, the recovery writer's state) against what the
        // encoder had to make.
        std::vector<double> ratios;
        std::vector<double> residentRatios;
        for (int k = 0; k < 5; ++k) {
            const QByteArray before = selectedLayerBytes(session.store());
            const std::size_t heapBefore = AllocationTracker::bytesInUse();
            const double residentBefore = processMemory().residentMB;
            bandStroke(session, 300 + 450 * k, 200);
            settle(session);
            const QByteArray after = selectedLayerBytes(session.store());
            const double changed = double(changedStripBytes(before, after));
            const double added = double(AllocationTracker::bytesInUse()) - double(heapBefore);
            ratios.push_back(added / changed);
            residentRatios.push_back((processMemory().residentMB - residentBefore) * 1024 * 1024 / changed);
        }
        std::sort(ratios.begin(), ratios.end());
        std::sort(residentRatios.begin(), residentRatios.end());

        state.counters["start_rss_MB"] = start.residentMB;
        state.counters["added_10_MB"] = after10;
        state.counters["added_20_MB"] = after20;
        state.counters["added_30_MB"] = after30;
        state.counters["strokes_21_30_MB"] = after30 - after20;
        state.counters["added_30_settled_MB"] = settled;
        state.counters["peak_over_start_MB"] = peak;
        state.counters["stroke200_heap_x_changed"] = ratios[ratios.size() / 2];
        state.counters["stroke200_rss_x_changed"] = residentRatios[residentRatios.size() / 2];
    }
}
BENCHMARK(BM_EditorStrokeSessionMemory)->Unit(benchmark::kSecond)->Iterations(1);

}
