// A Python function per group: DataFrameGroupBy.apply summing one column over 10^7 rows in
// 10^4 groups, beside numpy's split of a stable argsort summed group by group. Compare
// GroupbyApplySum with NumpySplitSum in one run (GroupbyApplySum <= 10 x NumpySplitSum);
// divide by 10^4 for the time per group.
#include <benchmark/benchmark.h>

#include "python_bench_support.h"

namespace {

constexpr const char* kImports = "import numpy as np\nimport quorvin as qv";
constexpr const char* kSetup =
    "rng = np.random.default_rng(5)\n"
    "k = rng.integers(0, 10**4, 10**7)\n"
    "v = rng.standard_normal(10**7)\n"
    "bounds = np.cumsum(np.bincount(k, minlength=10**4))[:-1]\n"
    "df = qv.DataFrame({'k': k, 'v': v})\n";

void NumpySplitSum(benchmark::State& state) {
  qv::bench::run_python(state, kImports, kSetup,
                        "[v[i].sum() for i in np.split(np.argsort(k, kind='stable'), bounds)]");
}
BENCHMARK(NumpySplitSum)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void GroupbyApplySum(benchmark::State& state) {
  qv::bench::run_python(state, kImports, kSetup,
                        "df.groupby('k').apply(lambda g: g['v'].sum(), include_groups=False)");
}
BENCHMARK(GroupbyApplySum)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
