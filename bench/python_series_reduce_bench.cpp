// Series reductions from Python beside their numpy and Python twins: the per-call cost of a
// small float sum (SeriesSum10 vs NumpySum10), and the sum of an object Series of Python
// ints (SeriesObjectSum1e6 vs PythonSum1e6). Compare each pair in one run.
#include <benchmark/benchmark.h>

#include "python_bench_support.h"

namespace {

constexpr const char* kImports = "import numpy as np\nimport quorvin as qv";

void NumpySum10(benchmark::State& state) {
  qv::bench::run_python(state, kImports, "a = np.arange(10, dtype=np.float64)\na.sum()\n", "a.sum()");
}
BENCHMARK(NumpySum10)->Unit(benchmark::kMicrosecond)->UseRealTime();

void SeriesSum10(benchmark::State& state) {
  qv::bench::run_python(state, kImports, "s = qv.Series(np.arange(10, dtype=np.float64))\ns.sum()\n", "s.sum()");
}
BENCHMARK(SeriesSum10)->Unit(benchmark::kMicrosecond)->UseRealTime();

constexpr const char* kInts = "lst = list(range(10**6))\n";

void PythonSum1e6(benchmark::State& state) {
  qv::bench::run_python(state, kImports, kInts, "sum(lst)");
}
BENCHMARK(PythonSum1e6)->Unit(benchmark::kMillisecond)->UseRealTime();

void SeriesObjectSum1e6(benchmark::State& state) {
  qv::bench::run_python(state, kImports, "s = qv.Series(list(range(10**6)), dtype=object)\ns.sum()\n", "s.sum()");
}
BENCHMARK(SeriesObjectSum1e6)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
