// Dense group ids of a SeriesGroupBy key by open addressing: 10^7 Int64 keys drawn from
// 10^6 distinct values spread over [0, 10^12), beside numpy's
// np.unique(k, return_inverse=True) on the same array; compare SeriesKeyGroupIds with
// NumpyUniqueInverse in one run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "columnar/storage/column_build.h"
#include "frame/groupby/series_group_ids.h"
#include "index/index_build.h"
#include "python_bench_support.h"

namespace {

constexpr const char* kImports = "import numpy as np";
constexpr const char* kSetup =
    "rng = np.random.default_rng(11)\n"
    "distinct = rng.integers(0, 10**12, 10**6, dtype=np.int64)\n"
    "k = distinct[rng.integers(0, 10**6, 10**7)]\n";

std::vector<std::int64_t> bench_keys() {
  namespace nb = nanobind;
  nb::dict ns;
  ns["__builtins__"] = nb::module_::import_("builtins");
  nb::exec(nb::str(kImports), ns);
  nb::exec(nb::str(kSetup), ns);
  nb::bytes raw = nb::cast<nb::bytes>(ns["k"].attr("tobytes")());
  std::vector<std::int64_t> keys(raw.size() / sizeof(std::int64_t));
  std::memcpy(keys.data(), raw.c_str(), keys.size() * sizeof(std::int64_t));
  return keys;
}

void NumpyUniqueInverse(benchmark::State& state) {
  qv::bench::run_python(state, kImports, kSetup, "np.unique(k, return_inverse=True)");
}
BENCHMARK(NumpyUniqueInverse)->Unit(benchmark::kMillisecond)->UseRealTime();

void SeriesKeyGroupIds(benchmark::State& state) {
  using namespace qv;
  std::vector<std::int64_t> keys = bench_keys();
  const auto n = static_cast<std::int64_t>(keys.size());
  frame::Series values = frame::series_new_named_str("v", index::default_range_index(n),
                                                     columnar::column_from_i64_vec(keys));
  frame::Series key = frame::series_new_named_str("k", index::default_range_index(n),
                                                  columnar::column_from_i64_vec(std::move(keys)));
  const frame::SeriesGrouping grouping = frame::series_grouping(std::move(values), std::move(key));
  for (auto _ : state) {
    auto ids = frame::series_key_group_ids(grouping);
    benchmark::DoNotOptimize(ids);
  }
}
BENCHMARK(SeriesKeyGroupIds)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
