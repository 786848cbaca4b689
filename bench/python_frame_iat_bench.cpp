// Reading one cell of a frame by position, cell after cell, beside the same reads of a 2-D
// numpy array; compare FrameIat* with its Numpy* twin in one run.
#include <benchmark/benchmark.h>

#include "python_bench_support.h"

namespace {

constexpr const char* kImports = "import numpy as np\nimport quorvin as qv";
constexpr const char* kCells =
    "n = 10**5\n"
    "a = np.arange(n * 4, dtype=np.float64).reshape(n, 4)\n"
    "df = qv.DataFrame({'a': a[:, 0].copy(), 'b': a[:, 1].copy(), 'c': a[:, 2].copy(), 'd': a[:, 3].copy()})\n"
    "cells = [(i, i % 4) for i in range(n)]\n"
    "df.iat[0, 0]\n";

void NumpyCell2d1e5(benchmark::State& state) {
  qv::bench::run_python(state, kImports, kCells, "for i, j in cells: a[i, j]");
}
BENCHMARK(NumpyCell2d1e5)->Unit(benchmark::kMillisecond)->UseRealTime();

void FrameIatFloat1e5(benchmark::State& state) {
  qv::bench::run_python(state, kImports, kCells, "for i, j in cells: df.iat[i, j]");
}
BENCHMARK(FrameIatFloat1e5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
