// Group sizes over two keys from Python: df.groupby(["k1", "k2"]).size() over 10^7 rows
// (k1, k2 of 100 values each, 10^4 combinations) beside numpy's bincount of the combined
// key. Compare in one run:
//   GroupbyTwoKeySize <= 2.0 x NumpyBincountTwoKey (combining the keys included)
// GroupbyTwoKeyNgroups and GroupbyOneKeyNgroups show the group count taking the same
// counting path rather than listing every group's rows.
#include <benchmark/benchmark.h>

#include "python_bench_support.h"

namespace {

constexpr const char* kImports = "import numpy as np\nimport quorvin as qv";
constexpr const char* kSetup =
    "rng = np.random.default_rng(7)\n"
    "k1 = rng.integers(0, 100, 10**7)\n"
    "k2 = rng.integers(0, 100, 10**7)\n"
    "df = qv.DataFrame({'k1': k1, 'k2': k2})\n"
    "g = df.groupby(['k1', 'k2'])\n"
    "g1 = df.groupby('k1')\n";

void GroupbyTwoKeySize(benchmark::State& state) {
  qv::bench::run_python(state, kImports, kSetup, "g.size()");
}
BENCHMARK(GroupbyTwoKeySize)->Unit(benchmark::kMillisecond)->UseRealTime();

// The groupby object made inside the timing too.
void GroupbyTwoKeySizeWithGroupby(benchmark::State& state) {
  qv::bench::run_python(state, kImports, kSetup, "df.groupby(['k1', 'k2']).size()");
}
BENCHMARK(GroupbyTwoKeySizeWithGroupby)->Unit(benchmark::kMillisecond)->UseRealTime();

void GroupbyTwoKeyNgroups(benchmark::State& state) {
  qv::bench::run_python(state, kImports, kSetup, "g.ngroups");
}
BENCHMARK(GroupbyTwoKeyNgroups)->Unit(benchmark::kMillisecond)->UseRealTime();

void GroupbyOneKeyNgroups(benchmark::State& state) {
  qv::bench::run_python(state, kImports, kSetup, "g1.ngroups");
}
BENCHMARK(GroupbyOneKeyNgroups)->Unit(benchmark::kMillisecond)->UseRealTime();

void NumpyBincountTwoKey(benchmark::State& state) {
  qv::bench::run_python(state, kImports, kSetup, "np.bincount(k1 * 100 + k2)");
}
BENCHMARK(NumpyBincountTwoKey)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
