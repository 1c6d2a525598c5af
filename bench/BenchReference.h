#pragma once

#include <benchmark/benchmark.h>

#include <vector>

// The yardstick of the editing benchmarks: one memcpy of a 4000 × 3000 layer (48 MB) timed in
// the same run, so that figures taken on a loaded machine still compare.
namespace BenchReference {

// Median seconds of one memcpy of a layer's pixels into memory that is already mapped.
double layerMemcpySeconds();

double median(std::vector<double> values);

// Sets the counters every editing benchmark reports: "ms" (per iteration), "memcpy_ms" and
// "x_memcpy" (the ratio of the two).
void reportAgainstMemcpy(benchmark::State& state, double secondsPerIteration);

}
