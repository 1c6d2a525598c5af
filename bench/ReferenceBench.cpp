#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

// One full pass over a 4000 × 3000 RGBA layer: the yardstick the pixel operations are judged by.
static void BM_Reference_MemcpyLayer(benchmark::State& state)
{
    const size_t bytes = size_t(4000) * 3000 * 4;
    std::vector<unsigned char> src(bytes, 0x5a), dst(bytes);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), bytes);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_Reference_MemcpyLayer)->Unit(benchmark::kMillisecond);
