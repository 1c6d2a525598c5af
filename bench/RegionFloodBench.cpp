#include "BenchImages.h"
#include "BenchReference.h"

#include "raster/PixelBlend.h"
#include "raster/RegionFlood.h"

#include <QColor>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

// The paint bucket's pixel kernel alone: the region found around the click (similarRegion) and
// the colour painted over it (paintRegion) on a decoded photo-like layer that is already the
// edit's own. A narrow figure: the layer's decode, its copy for the edit, the storing and the
// repaint are not in it. Compared with one memcpy of the layer timed in the same run
// (x_layer_memcpy). Arguments: the layer's size in megapixels (12: 4000 × 3000, 48: 8000 × 6000)
// and the fill: 0, one over most of the layer (the gradient around its middle); 1, one over a
// dark object of under 1 % of it. Counter coverage: the region's share of the layer.
namespace {

// The photo with one dark object left of its middle, as noisy as the rest: a fill inside it
// takes it and stops at its edge.
const QImage& photoWithObject(int width, int height)
{
    static std::map<std::pair<int, int>, QImage> made;
    auto found = made.find({width, height});
    if (found != made.end())
        return found->second;
    QImage image = BenchImages::photoLayer(width, height);
    const double cx = 0.3 * width, cy = 0.4 * height, rx = 0.045 * width, ry = 0.06 * height;
    uint32_t noise = 0x2545f491u;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const double dx = (x - cx) / rx, dy = (y - cy) / ry;
            if (dx * dx + dy * dy > 1)
                continue;
            noise = noise * 1664525u + 1013904223u;
            const uint32_t n = noise >> 8;
            row[x] = qRgb(20 + int(n & 15) - 8, 25 + int((n >> 4) & 15) - 8, 30 + int((n >> 8) & 15) - 8);
        }
    }
    return made.emplace(std::make_pair(width, height), std::move(image)).first->second;
}

void BM_RegionKernel_BucketFill(benchmark::State& state)
{
    const int megapixels = int(state.range(0));
    const int width = megapixels == 48 ? 8000 : 4000;
    const int height = megapixels == 48 ? 6000 : 3000;
    const bool small = state.range(1) != 0;
    const QPoint seed = small ? QPoint(int(0.3 * width), int(0.4 * height)) : QPoint(width / 2, height / 2);
    const double match = small ? 10 : 30;
    const uint32_t colour = PixelBlend::premultipliedFill(QColor(255, 0, 0, 128));
    const QImage& photo = photoWithObject(width, height);

    std::vector<double> runs;
    double coverage = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QImage target = photo.copy();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const RasterKernels::PixelRegion region = RasterKernels::similarRegion(target, seed, match);
        RasterKernels::paintRegion(target, region, colour);
        benchmark::DoNotOptimize(target);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        runs.push_back(seconds);

        state.PauseTiming();
        int64_t painted = 0;
        for (int y = 0; y < height; ++y) {
            const auto* before = reinterpret_cast<const uint32_t*>(photo.constScanLine(y));
            const auto* after = reinterpret_cast<const uint32_t*>(target.constScanLine(y));
            for (int x = 0; x < width; ++x)
                painted += before[x] != after[x];
        }
        coverage = double(painted) / (double(width) * height);
        state.ResumeTiming();
    }
    BenchReference::reportAgainstMemcpy(state, BenchReference::median(runs), width, height);
    state.counters["coverage"] = coverage;
}

}

BENCHMARK(BM_RegionKernel_BucketFill)
    ->ArgsProduct({{12, 48}, {0, 1}})
    ->ArgNames({"MP", "small"})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(7);
