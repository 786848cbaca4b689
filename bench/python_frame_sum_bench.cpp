// DataFrame.sum() called from Python on 100 float64 columns of 10^5 rows, beside numpy's
// a.sum(axis=0) of the same values; compare FrameSum with NumpySum in one run.
// FrameSumFromDict holds the columns as separate arrays (no shared 2-D block).
#include <benchmark/benchmark.h>

#include "python_bench_support.h"

namespace {

constexpr const char* kImports = "import numpy as np\nimport quorvin as qv";
constexpr const char* kSetup =
    "a = np.random.default_rng(7).standard_normal((10**5, 100))\n"
    "df = qv.DataFrame(a)\n"
    "dd = qv.DataFrame({f'c{j}': np.ascontiguousarray(a[:, j]) for j in range(100)})\n"
    "df.sum(); dd.sum(); a.sum(axis=0)\n";

void NumpySum(benchmark::State& state) { qv::bench::run_python(state, kImports, kSetup, "a.sum(axis=0)"); }
BENCHMARK(NumpySum)->Unit(benchmark::kMillisecond)->UseRealTime();

void FrameSum(benchmark::State& state) { qv::bench::run_python(state, kImports, kSetup, "df.sum()"); }
BENCHMARK(FrameSum)->Unit(benchmark::kMillisecond)->UseRealTime();

void FrameSumFromDict(benchmark::State& state) { qv::bench::run_python(state, kImports, kSetup, "dd.sum()"); }
BENCHMARK(FrameSumFromDict)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
