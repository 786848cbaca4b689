// A grouped sum through the Python class over 10^7 rows, four float64 columns and a key
// of 10^3 values, beside numpy's four bincounts of the same sums. Compare in one run:
//   FrameGroupbySum <= 2.0 x NumpyFourBincounts
#include <benchmark/benchmark.h>

#include "python_bench_support.h"

namespace {

constexpr const char* kImports = "import numpy as np\nimport quorvin as qv";
constexpr const char* kSetup =
    "rng = np.random.default_rng(7)\n"
    "k = rng.integers(0, 1000, 10**7)\n"
    "cols = [rng.standard_normal(10**7) for _ in range(4)]\n"
    "df = qv.DataFrame({'k': k, 'a': cols[0], 'b': cols[1], 'c': cols[2], 'd': cols[3]})\n";

void FrameGroupbySum(benchmark::State& state) {
  qv::bench::run_python(state, kImports, kSetup, "df.groupby('k').sum()");
}
BENCHMARK(FrameGroupbySum)->Unit(benchmark::kMillisecond)->UseRealTime();

void NumpyFourBincounts(benchmark::State& state) {
  qv::bench::run_python(state, kImports, kSetup, "[np.bincount(k, weights=c) for c in cols]");
}
BENCHMARK(NumpyFourBincounts)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
