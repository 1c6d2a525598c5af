#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <vector>

// The yardstick of the editing benchmarks: one memcpy of a 4000 × 3000 layer (48 MB) timed in
// the same run, so that figures taken on a loaded machine still compare.
namespace BenchReference {

// Median seconds of one memcpy of a layer's pixels into memory that is already mapped.
double layerMemcpySeconds();
// The same for a layer of any size (width × height × 4 bytes), measured once per size and run.
double layerMemcpySeconds(int width, int height);

double median(std::vector<double> values);

// Sets the counters every editing benchmark reports: "ms" (per iteration), "memcpy_ms" and
// "x_memcpy" (the ratio of the two).
void reportAgainstMemcpy(benchmark::State& state, double secondsPerIteration);
// As reportAgainstMemcpy, and against one layer of the project's own size too:
// "layer_memcpy_ms" and "x_layer_memcpy" (the same as the others for a 4000 × 3000 project).
void reportAgainstMemcpy(benchmark::State& state, double secondsPerIteration, int layerWidth, int layerHeight);

}
