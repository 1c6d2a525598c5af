#include "services/io/AppPersistenceService.h"
#include "services/platform/UserDefaults.h"
#include "stores/ProjectStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

// Tool settings as a slider drag changes them: every tick assigns the brush size through a
// store with persistence on, and the event loop turns between ticks as it does while the
// user drags. Goal: 100 ticks in 20 ms or less, disk flushes included.
namespace {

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

// For comparison, the way each tick used to be stored: the record encoded, the settings file
// opened afresh, the value set and the file synced to disk.
void BM_Settings_HundredRecordsWrittenAndSynced(benchmark::State& state)
{
    PaintAppSettings record;
    int tick = 0;
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) {
            record.brushSize = 1 + (tick++ % 200);
            UserDefaults::setValue(QLatin1String(AppPersistenceService::settingsKey), *PaintAppSettingsCodec::encode(record));
            QCoreApplication::processEvents();
        }
    }
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_Settings_HundredRecordsWrittenAndSynced)->Unit(benchmark::kMillisecond);

}
