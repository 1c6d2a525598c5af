#include "BenchImages.h"

#include "models/pixels/ImageReduction.h"

#include <benchmark/benchmark.h>

// A narrower figure than the editor's: bringing the level a fitted 48-megapixel photo is shown at
// (three halvings down) up to date with a stroke over 40 % of its rows, as a brush's release does
// after compressing the rows again.
namespace {

void BM_Levels_UpdateAfterStroke48MP(benchmark::State& state)
{
    static const QImage photo = BenchImages::photoLayer(8000, 6000);
    const int times = int(state.range(0));
    const QImage kept = ImageReduction::halved(photo, times);
    const std::vector<std::pair<int, int>> rows = {{720, 3120}};
    for (auto _ : state) {
        QImage updated = ImageReduction::updatedHalving(kept, photo, times, rows);
        benchmark::DoNotOptimize(updated.constBits());
    }
}

}

BENCHMARK(BM_Levels_UpdateAfterStroke48MP)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();
