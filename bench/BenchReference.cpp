/*
 * Times plain memory copies and expresses benchmark results as multiples of them. The first
 * request for a size measures it and stores the median; later requests reuse that figure, so
 * results within a run share one divisor. The reporting functions write their figures into the
 * benchmark state's counters.
 */
#include "BenchReference.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <utility>

namespace BenchReference {

double layerMemcpySeconds()
{
    return layerMemcpySeconds(4000, 3000);
}

double layerMemcpySeconds(int width, int height)
{
    static std::map<std::pair<int, int>, double> measured;
    const auto found = measured.find({width, height});
    if (found != measured.end())
        return found->second;
    // Widened before multiplying, so large layers do not overflow int.
    const size_t bytes = size_t(width) * size_t(height) * 4;
    // Filling both buffers touches their pages, which keeps first-use page faults out of the timed
    // copies.
    std::vector<char> from(bytes, 1), to(bytes, 2);
    std::vector<double> runs;
    for (int i = 0; i < 9; ++i) {
        const auto start = std::chrono::steady_clock::now();
        std::memcpy(to.data(), from.data(), bytes);
        // Keeps the compiler from dropping a copy whose result is never read.
        benchmark::DoNotOptimize(to.data());
        runs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    const double seconds = median(runs);
    measured.emplace(std::make_pair(width, height), seconds);
    return seconds;
}

// Takes a copy because nth_element reorders it.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    if (values.size() % 2 == 1)
        return *middle;
    // Everything before middle is no larger than it, so the largest there is the other central
    // value: 4, 1, 3, 2 gives (3 + 2) / 2 = 2.5.
    return (*middle + *std::max_element(values.begin(), middle)) / 2;
}

void reportAgainstMemcpy(benchmark::State& state, double secondsPerIteration)
{
    state.counters["ms"] = secondsPerIteration * 1000;
    state.counters["memcpy_ms"] = layerMemcpySeconds() * 1000;
    state.counters["x_memcpy"] = secondsPerIteration / layerMemcpySeconds();
}

void reportAgainstMemcpy(benchmark::State& state, double secondsPerIteration, int layerWidth, int layerHeight)
{
    reportAgainstMemcpy(state, secondsPerIteration);
    const double layer = layerMemcpySeconds(layerWidth, layerHeight);
    state.counters["layer_memcpy_ms"] = layer * 1000;
    state.counters["x_layer_memcpy"] = secondsPerIteration / layer;
}

}
