// Reading one value of a Series by text label, key after key, beside the same reads through
// a dict of positions and a numpy array; compare SeriesGetitem* with its Numpy* twin in one run.
#include <benchmark/benchmark.h>

#include "python_bench_support.h"

namespace {

constexpr const char* kImports = "import numpy as np\nimport quorvin as qv";
constexpr const char* kTextIndex =
    "keys = [f'k{i}' for i in range(10**5)]\n"
    "a = np.arange(10**5, dtype=np.int64)\n"
    "s = qv.Series(a, index=keys)\n"
    "d = {k: i for i, k in enumerate(keys)}\n"
    "s[keys[0]]\n";

void NumpyDictGetitem1e5(benchmark::State& state) {
  qv::bench::run_python(state, kImports, kTextIndex, "for k in keys: a[d[k]]");
}
BENCHMARK(NumpyDictGetitem1e5)->Unit(benchmark::kMillisecond)->UseRealTime();

void SeriesGetitemText1e5(benchmark::State& state) {
  qv::bench::run_python(state, kImports, kTextIndex, "for k in keys: s[k]");
}
BENCHMARK(SeriesGetitemText1e5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
