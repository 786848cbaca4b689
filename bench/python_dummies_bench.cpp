// get_dummies of 10^6 texts with 100 levels, beside numpy's np.unique(a, return_inverse=True)
// followed by np.eye(100, dtype=bool)[codes] over the same texts; compare the pair in one run.
#include <benchmark/benchmark.h>

#include "python_bench_support.h"

namespace {

constexpr const char* kImports = "import numpy as np\nimport quorvin as qv";
constexpr const char* kSetup =
    "rng = np.random.default_rng(7)\n"
    "a = np.char.zfill(rng.integers(0, 100, 10**6).astype('U3'), 3)\n"
    "s = qv.Series(a.tolist())\n"
    "f = qv.DataFrame({'k': a.tolist()})\n";

void GetDummiesSeries(benchmark::State& state) {
  qv::bench::run_python(state, kImports, kSetup, "qv.get_dummies(s)");
}
BENCHMARK(GetDummiesSeries)->Unit(benchmark::kMillisecond)->UseRealTime();

void GetDummiesFrame(benchmark::State& state) {
  qv::bench::run_python(state, kImports, kSetup, "qv.get_dummies(f)");
}
BENCHMARK(GetDummiesFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void NumpyUniqueEye(benchmark::State& state) {
  qv::bench::run_python(state, kImports, kSetup,
                        "u, codes = np.unique(a, return_inverse=True)\nnp.eye(100, dtype=bool)[codes]");
}
BENCHMARK(NumpyUniqueEye)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
