// Series and DataFrame comparisons from Python beside numpy over the same values; compare
// each Series*/Frame* benchmark with its Numpy* twin in one run.
#include <benchmark/benchmark.h>

#include "python_bench_support.h"

namespace {

constexpr const char* kImports = "import numpy as np\nimport quorvin as qv";
constexpr const char* kInts = "a = np.random.default_rng(1).integers(0, 10, 10**7)\ns = qv.Series(a)\n";
constexpr const char* kFloats = "a = np.random.default_rng(1).random(10**7)\ns = qv.Series(a)\n";
constexpr const char* kBlock =
    "a = np.random.default_rng(1).random((10**6, 10))\n"
    "f = qv.DataFrame(a, columns=[str(i) for i in range(10)])\n"
    "g = qv.DataFrame(a[::-1].copy(), columns=[str(i) for i in range(10)])\nb = a[::-1].copy()\n";

void NumpyEqInt1e7(benchmark::State& state) { qv::bench::run_python(state, kImports, kInts, "a == 3"); }
BENCHMARK(NumpyEqInt1e7)->Unit(benchmark::kMillisecond)->UseRealTime();

void SeriesEqInt1e7(benchmark::State& state) { qv::bench::run_python(state, kImports, kInts, "s == 3"); }
BENCHMARK(SeriesEqInt1e7)->Unit(benchmark::kMillisecond)->UseRealTime();

void NumpyLtFloat1e7(benchmark::State& state) { qv::bench::run_python(state, kImports, kFloats, "a < 0.5"); }
BENCHMARK(NumpyLtFloat1e7)->Unit(benchmark::kMillisecond)->UseRealTime();

void SeriesLtFloat1e7(benchmark::State& state) { qv::bench::run_python(state, kImports, kFloats, "s < 0.5"); }
BENCHMARK(SeriesLtFloat1e7)->Unit(benchmark::kMillisecond)->UseRealTime();

void NumpyEqSeriesPair1e7(benchmark::State& state) { qv::bench::run_python(state, kImports, kFloats, "a == a"); }
BENCHMARK(NumpyEqSeriesPair1e7)->Unit(benchmark::kMillisecond)->UseRealTime();

void SeriesEqSeriesPair1e7(benchmark::State& state) { qv::bench::run_python(state, kImports, kFloats, "s == s"); }
BENCHMARK(SeriesEqSeriesPair1e7)->Unit(benchmark::kMillisecond)->UseRealTime();

void NumpyFrameGtFrame1e7(benchmark::State& state) { qv::bench::run_python(state, kImports, kBlock, "a > b"); }
BENCHMARK(NumpyFrameGtFrame1e7)->Unit(benchmark::kMillisecond)->UseRealTime();

void FrameGtFrame1e7(benchmark::State& state) { qv::bench::run_python(state, kImports, kBlock, "f > g"); }
BENCHMARK(FrameGtFrame1e7)->Unit(benchmark::kMillisecond)->UseRealTime();

void NumpyFrameEqScalar1e7(benchmark::State& state) { qv::bench::run_python(state, kImports, kBlock, "a == 0.5"); }
BENCHMARK(NumpyFrameEqScalar1e7)->Unit(benchmark::kMillisecond)->UseRealTime();

void FrameEqScalar1e7(benchmark::State& state) { qv::bench::run_python(state, kImports, kBlock, "f == 0.5"); }
BENCHMARK(FrameEqScalar1e7)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
