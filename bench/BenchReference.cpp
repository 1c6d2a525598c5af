#include "BenchReference.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace BenchReference {

double layerMemcpySeconds()
{
    static const double seconds = [] {
        const size_t bytes = size_t(4000) * 3000 * 4;
        std::vector<char> from(bytes, 1), to(bytes, 2);
        std::vector<double> runs;
        for (int i = 0; i < 9; ++i) {
            const auto start = std::chrono::steady_clock::now();
            std::memcpy(to.data(), from.data(), bytes);
            benchmark::DoNotOptimize(to.data());
            runs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        return median(runs);
    }();
    return seconds;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    if (values.size() % 2 == 1)
        return *middle;
    return (*middle + *std::max_element(values.begin(), middle)) / 2;
}

void reportAgainstMemcpy(benchmark::State& state, double secondsPerIteration)
{
    state.counters["ms"] = secondsPerIteration * 1000;
    state.counters["memcpy_ms"] = layerMemcpySeconds() * 1000;
    state.counters["x_memcpy"] = secondsPerIteration / layerMemcpySeconds();
}

}
