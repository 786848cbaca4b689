// repr of a large frame beside repr of its first 100 rows: the rendering formats only the
// rows shown, so the two should cost about the same. Compare the pair of one run.
#include <benchmark/benchmark.h>

#include "python_bench_support.h"

namespace {

void run(benchmark::State& state, const char* setup, const char* body) {
  qv::bench::run_python(state, "import numpy as np, quorvin as qv", setup, body);
}

constexpr const char* kFrames =
    "a = np.random.default_rng(3).random((10**7, 10))\n"
    "big = qv.DataFrame(a)\n"
    "head = qv.DataFrame(a[:100])\n";

void ReprFrame1e7x10(benchmark::State& state) { run(state, kFrames, "repr(big)"); }
BENCHMARK(ReprFrame1e7x10)->Unit(benchmark::kMicrosecond)->UseRealTime();

void ReprFrameHead100x10(benchmark::State& state) { run(state, kFrames, "repr(head)"); }
BENCHMARK(ReprFrameHead100x10)->Unit(benchmark::kMicrosecond)->UseRealTime();

constexpr const char* kSeries =
    "v = np.random.default_rng(4).random(10**7)\n"
    "big = qv.Series(v)\n"
    "head = qv.Series(v[:100])\n";

void ReprSeries1e7(benchmark::State& state) { run(state, kSeries, "repr(big)"); }
BENCHMARK(ReprSeries1e7)->Unit(benchmark::kMicrosecond)->UseRealTime();

void ReprSeriesHead100(benchmark::State& state) { run(state, kSeries, "repr(head)"); }
BENCHMARK(ReprSeriesHead100)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
