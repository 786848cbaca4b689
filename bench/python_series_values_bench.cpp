// Series values out to Python and numpy, each beside the numpy work it is measured against;
// compare the pairs of one run.
#include <benchmark/benchmark.h>

#include "python_bench_support.h"

namespace {

void run(benchmark::State& state, const char* setup, const char* body) {
  qv::bench::run_python(state, "import numpy as np, quorvin as qv", setup, body);
}

constexpr const char* kInts = "a = np.arange(10**7, dtype=np.int64)\ns = qv.Series(a)\n";

void NumpyToList1e7(benchmark::State& state) { run(state, kInts, "a.tolist()"); }
BENCHMARK(NumpyToList1e7)->Unit(benchmark::kMillisecond)->UseRealTime();

void SeriesToList1e7(benchmark::State& state) { run(state, kInts, "s.tolist()"); }
BENCHMARK(SeriesToList1e7)->Unit(benchmark::kMillisecond)->UseRealTime();

void NumpyCopy1e7(benchmark::State& state) { run(state, kInts, "a.copy()"); }
BENCHMARK(NumpyCopy1e7)->Unit(benchmark::kMillisecond)->UseRealTime();

void SeriesToNumpy1e7(benchmark::State& state) { run(state, kInts, "s.to_numpy()"); }
BENCHMARK(SeriesToNumpy1e7)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
