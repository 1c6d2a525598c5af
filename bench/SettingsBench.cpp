#include "BenchReference.h"
#include "EditorWindowSession.h"
#include "services/io/AppPersistenceService.h"
#include "services/platform/UserDefaults.h"
#include "stores/ProjectStore.h"
#include "stores/RecoveryWriter.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

// Tool settings as a slider drag changes them: every tick assigns the brush size through a
// store with persistence on, and the event loop turns between ticks as it does while the
// user drags. Goal: 100 ticks in 20 ms or less (the file is written once they rest).
void BM_Settings_HundredBrushSizeChanges(benchmark::State& state)
{
    ProjectStore store(true);
    int tick = 0;
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) {
            store.setBrushSize(1 + (tick++ % 200));
            QCoreApplication::processEvents();
        }
    }
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_Settings_HundredBrushSizeChanges)->Unit(benchmark::kMillisecond);

// For comparison, each tick written to the file and synced to disk before the next: what the
// caller would wait for if it waited for the file.
void BM_Settings_HundredRecordsWrittenAndSynced(benchmark::State& state)
{
    PaintAppSettings record;
    int tick = 0;
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) {
            record.brushSize = 1 + (tick++ % 200);
            UserDefaults::setValue(QLatin1String(AppPersistenceService::settingsKey), *PaintAppSettingsCodec::encode(record));
            UserDefaults::flush();
            QCoreApplication::processEvents();
        }
    }
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_Settings_HundredRecordsWrittenAndSynced)->Unit(benchmark::kMillisecond);

// A tool setting changed in the real editor window (the options bar's brush size, one step by
// the keyboard) while the recovery writer writes a large session: the 8000 × 6000 project of
// three layers and another like it, 30 steps of history each (EditorWindowSession), so the disk
// is busy with hundreds of megabytes. Each step asks for the recovery write (as an edit does),
// then presses the key at once. "ms": the UI thread's busy time from the key press until 1.6 s
// later, which covers the setting's write to the settings file after its one-second rest; the
// median of 5 steps. "max_ms": the longest step. "recovery_write_under_way": the share of steps
// whose recovery write was still under way when their time ended (1: the settings file was
// written while the disk was busy, as the figure means to show).
void BM_EditorWindow_SettingsChangeDuringRecoveryWrite(benchmark::State& state)
{
    EditorWindowSession::Options options;
    options.width = 8000;
    options.height = 6000;
    EditorWindowSession& s = EditorWindowSession::shared(options);
    s.chooseTool(PaintTool::paintbrush);
    int finished = 0;
    const QMetaObject::Connection counting = QObject::connect(
        &s.store().recoveryWriter(), &RecoveryWriter::writeFinished, [&finished] { ++finished; });
    std::vector<double> seconds;
    int underWay = 0;
    int step = 0;
    for (auto _ : state) {
        s.settle();
        const int finishedBefore = finished;
        s.store().persistAutosavedSession();
        const double busy = s.respond([&] { s.stepBrushSize(step % 2 == 0); }, 1600);
        underWay += finished == finishedBefore ? 1 : 0;
        state.SetIterationTime(busy);
        seconds.push_back(busy);
        ++step;
    }
    QObject::disconnect(counting);
    s.settle();
    state.counters["ms"] = BenchReference::median(seconds) * 1000;
    double longest = 0;
    for (double value : seconds)
        longest = std::max(longest, value);
    state.counters["max_ms"] = longest * 1000;
    state.counters["recovery_write_under_way"] = seconds.empty() ? 0.0 : double(underWay) / double(seconds.size());
}
BENCHMARK(BM_EditorWindow_SettingsChangeDuringRecoveryWrite)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

}
