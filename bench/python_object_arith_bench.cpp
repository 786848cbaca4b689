// Object Series arithmetic (one Python call per row) beside the list comprehension that
// does the same work in plain Python; compare the pair of one run.
#include <benchmark/benchmark.h>

#include "python_bench_support.h"

namespace {

constexpr const char* kSetup = "lst = list(range(10**5))\ns = qv.Series(lst, dtype=object)\n";

void ListComprehensionAdd1e5(benchmark::State& state) {
  qv::bench::run_python(state, "import quorvin as qv", kSetup, "[x + 1 for x in lst]");
}
BENCHMARK(ListComprehensionAdd1e5)->Unit(benchmark::kMillisecond)->UseRealTime();

void ObjectSeriesAdd1e5(benchmark::State& state) {
  qv::bench::run_python(state, "import quorvin as qv", kSetup, "s + 1");
}
BENCHMARK(ObjectSeriesAdd1e5)->Unit(benchmark::kMillisecond)->UseRealTime();

// Half the rows missing: the first pass fails on None + 1 and the second skips them.
void ObjectSeriesAddWithMissing1e5(benchmark::State& state) {
  qv::bench::run_python(state, "import quorvin as qv",
                        "s = qv.Series([None if i % 2 else i for i in range(10**5)], dtype=object)\n", "s + 1");
}
BENCHMARK(ObjectSeriesAddWithMissing1e5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
