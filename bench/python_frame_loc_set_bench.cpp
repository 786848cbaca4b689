// Writing a float under a boolean Series mask through df.loc, beside the same write into a
// numpy array; compare FrameLocSetMask* with its Numpy* twin in one run.
#include <benchmark/benchmark.h>

#include "python_bench_support.h"

namespace {

constexpr const char* kImports = "import numpy as np\nimport quorvin as qv";
constexpr const char* kMasked =
    "rng = np.random.default_rng(7)\n"
    "a = rng.random(10**6)\n"
    "mask_np = a > 0.5\n"
    "df = qv.DataFrame({'a': a.copy(), 'b': a.copy()})\n"
    "mask = df['a'] > 0.5\n"
    "df.loc[mask, 'a'] = 0.0\n";

void NumpyMaskSet1e6(benchmark::State& state) {
  qv::bench::run_python(state, kImports, kMasked, "a[mask_np] = 0.0");
}
BENCHMARK(NumpyMaskSet1e6)->Unit(benchmark::kMillisecond)->UseRealTime();

void FrameLocSetMask1e6(benchmark::State& state) {
  qv::bench::run_python(state, kImports, kMasked, "df.loc[mask, 'a'] = 0.0");
}
BENCHMARK(FrameLocSetMask1e6)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
