#include "BenchImages.h"
#include "models/png/PngCodec.h"
#include "models/pixels/PixelCache.h"
#include "services/plugins/PluginEffectFilters.h"
#include "services/plugins/PluginEffectService.h"

#include <benchmark/benchmark.h>

// Each plugin effect on a 4000 × 3000 photo layer. "Pixels" times the filter alone on a
// decoded bitmap; "EndToEnd" times the whole run a user waits for: decoding the layer's PNG,
// filtering, and encoding the result. Goals: the per-pixel effects (colour lift, monochrome,
// posterize) within ten times one memcpy pass over the layer (BM_Reference_MemcpyLayer), the
// blurring ones (bloom, sharpen, comic ink) under half a second.

namespace {

const QImage& photo()
{
    static const QImage image = BenchImages::photoLayer(4000, 3000);
    return image;
}

void pixels(benchmark::State& state, SablecrestPluginEffect effect)
{
    photo(); // made once, outside the timing
    for (auto _ : state) {
        const QImage image = PluginEffectFilters::apply(effect, photo());
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * photo().width() * photo().height());
}

void endToEnd(benchmark::State& state, SablecrestPluginEffect effect)
{
    PaintLayer source;
    source.bitmapPNGData = PngCodec::encode(photo());
    if (!source.bitmapPNGData) {
        state.SkipWithError("the photo layer could not be encoded");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        PixelCache pixels; // the user's layer is not decoded yet
        PaintLayer layer = source;
        state.ResumeTiming();
        if (!PluginEffectService::apply(pixels, effect, layer, 4000, 3000))
            state.SkipWithError("the effect failed");
        benchmark::DoNotOptimize(layer.bitmapPNGData);
    }
}

}

#define EFFECT_BENCHMARKS(effect)                                                                                  \
    BENCHMARK_CAPTURE(pixels, effect, SablecrestPluginEffect::effect)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime(); \
    BENCHMARK_CAPTURE(endToEnd, effect, SablecrestPluginEffect::effect)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

EFFECT_BENCHMARKS(bloom)
EFFECT_BENCHMARKS(colorLift)
EFFECT_BENCHMARKS(comicInk)
EFFECT_BENCHMARKS(monochrome)
EFFECT_BENCHMARKS(posterize)
EFFECT_BENCHMARKS(sharpen)
