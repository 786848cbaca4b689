// A Series with a Python number through the whole operator (slot, kernel, result wrap) beside
// numpy's same expression on the same float64 values; compare the pairs of one run.
#include <benchmark/benchmark.h>

#include "python_bench_support.h"

namespace {

constexpr const char* kImports = "import numpy as np\nimport quorvin as q";
constexpr const char* kFloats = "a = np.random.default_rng(7).random(10_000_000)\ns = q.Series(a)";
constexpr const char* kInt8 =
    "a = np.random.default_rng(7).integers(-50, 50, 10_000_000).astype('int8')\ns = q.Series(a)";

void NumpyAddFloat1e7(benchmark::State& st) { qv::bench::run_python(st, kImports, kFloats, "a + 1.5"); }
void SeriesAddFloat1e7(benchmark::State& st) { qv::bench::run_python(st, kImports, kFloats, "s + 1.5"); }
void NumpyTrueDivFloat1e7(benchmark::State& st) { qv::bench::run_python(st, kImports, kFloats, "a / 3.0"); }
void SeriesTrueDivFloat1e7(benchmark::State& st) { qv::bench::run_python(st, kImports, kFloats, "s / 3.0"); }
// A narrow width restored after the 64-bit computation.
void NumpyAddInt8x1e7(benchmark::State& st) { qv::bench::run_python(st, kImports, kInt8, "a + 1"); }
void SeriesAddInt8x1e7(benchmark::State& st) { qv::bench::run_python(st, kImports, kInt8, "s + 1"); }

}  // namespace

BENCHMARK(NumpyAddFloat1e7)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SeriesAddFloat1e7)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(NumpyTrueDivFloat1e7)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SeriesTrueDivFloat1e7)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(NumpyAddInt8x1e7)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SeriesAddInt8x1e7)->Unit(benchmark::kMillisecond)->UseRealTime();
