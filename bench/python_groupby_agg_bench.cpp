// Grouped aggregation over 10^7 rows and a key of 10^3 values, the engine called
// directly beside numpy's bincount forms of the same statistic (timed in the embedded
// interpreter). Compare each Engine* with its Numpy* in one run:
//   GroupbySum        <= 2.0 x NumpyBincountSum
//   GroupbyStd        <= 1.5 x NumpyBincountVariance (three bincounts)
//   GroupbyTwoKeySum  <= 2.5 x NumpyBincountTwoKeySum (combined key included);
//                     MultiKeyPathSum times the several-key column path alone
//   FanOutEight       speed-up over SerialEight >= 0.5 x min(8, workers)
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "frame/groupby/dense_paths_internal.h"
#include "frame/groupby/group_aggregate.h"
#include "index/index_build.h"
#include "python_bench_support.h"

namespace {

using qv::frame::DataFrame;
using qv::frame::FrameGrouping;

constexpr std::int64_t kRows = 10'000'000;
constexpr std::int64_t kKeys = 1000;
constexpr std::int64_t kSecondKeys = 100;

struct Data {
  DataFrame frame;                  // k, k2, v0 .. v7
  std::vector<std::string> values;  // v0 .. v7
  DataFrame one_key;                // k, v0
  DataFrame two_keys;               // k, k2, v0
};

const Data& data() {
  static const Data d = [] {
    std::mt19937_64 rng(7);
    std::normal_distribution<double> normal;
    std::vector<std::int64_t> k(kRows), k2(kRows);
    for (auto& x : k) x = static_cast<std::int64_t>(rng() % kKeys);
    for (auto& x : k2) x = static_cast<std::int64_t>(rng() % kSecondKeys);
    std::vector<std::pair<std::string, qv::columnar::Column>> pairs;
    pairs.emplace_back("k", qv::columnar::column_from_i64_vec(std::move(k)));
    pairs.emplace_back("k2", qv::columnar::column_from_i64_vec(std::move(k2)));
    std::vector<std::string> values;
    for (int j = 0; j < 8; ++j) {
      std::vector<double> v(kRows);
      for (auto& x : v) x = normal(rng);
      values.push_back("v" + std::to_string(j));
      pairs.emplace_back(values.back(), qv::columnar::column_from_f64_vec(std::move(v)));
    }
    auto one_key = std::vector{pairs[0], pairs[2]};
    auto two_keys = std::vector{pairs[0], pairs[1], pairs[2]};
    const auto rows = qv::index::default_range_index(kRows);
    return Data{qv::frame::frame_from_columns(rows, std::move(pairs)), std::move(values),
                qv::frame::frame_from_columns(rows, std::move(one_key)),
                qv::frame::frame_from_columns(rows, std::move(two_keys))};
  }();
  return d;
}

FrameGrouping grouping(const DataFrame& frame, std::vector<std::string> keys) {
  return qv::frame::frame_groupby(frame, std::move(keys), true, true, true);
}

std::span<const std::int64_t> key_values() {
  return *qv::columnar::column_i64_slice(qv::frame::column_store_column(data().frame.store, "k"));
}

// Each engine call builds its grouping, as every grouped operation does.
void GroupbySum(benchmark::State& state) {
  data();
  for (auto _ : state) benchmark::DoNotOptimize(qv::frame::groupby_sum(grouping(data().one_key, {"k"})));
}
BENCHMARK(GroupbySum)->Unit(benchmark::kMillisecond)->UseRealTime();

void GroupbyStd(benchmark::State& state) {
  data();
  for (auto _ : state) {
    benchmark::DoNotOptimize(qv::frame::groupby_aggregate_by_name(grouping(data().one_key, {"k"}), "std"));
  }
}
BENCHMARK(GroupbyStd)->Unit(benchmark::kMillisecond)->UseRealTime();

void GroupbyTwoKeySum(benchmark::State& state) {
  data();
  for (auto _ : state) benchmark::DoNotOptimize(qv::frame::groupby_sum(grouping(data().two_keys, {"k", "k2"})));
}
BENCHMARK(GroupbyTwoKeySum)->Unit(benchmark::kMillisecond)->UseRealTime();

// The several-key column path alone (the cascade reaches it when the dense reducer declines).
void MultiKeyPathSum(benchmark::State& state) {
  data();
  for (auto _ : state) {
    benchmark::DoNotOptimize(qv::frame::aggregate_multi_key(grouping(data().two_keys, {"k", "k2"}), {"v0"}, "sum"));
  }
}
BENCHMARK(MultiKeyPathSum)->Unit(benchmark::kMillisecond)->UseRealTime();

// The eight columns over the slot coding of the key, serially and through the fan-out.
qv::frame::DenseGroupIds key_slots() {
  qv::frame::DenseGroupIds groups;
  const auto keys = key_values();
  groups.ids.assign(keys.begin(), keys.end());
  groups.slots = kKeys;
  for (std::int64_t s = 0; s < kKeys; ++s) groups.order.push_back(static_cast<std::uint64_t>(s));
  return groups;
}

void SerialEight(benchmark::State& state) {
  const auto groups = key_slots();
  for (auto _ : state) {
    for (const auto& name : data().values) {
      benchmark::DoNotOptimize(qv::frame::dense_column_kernel(data().frame, "sum", groups, name));
    }
  }
}
BENCHMARK(SerialEight)->Unit(benchmark::kMillisecond)->UseRealTime();

void FanOutEight(benchmark::State& state) {
  const auto groups = key_slots();
  for (auto _ : state) {
    benchmark::DoNotOptimize(qv::frame::aggregate_columns_by_codes(data().frame, data().values, groups, "sum",
                                                                   qv::index::default_range_index(kKeys)));
  }
}
BENCHMARK(FanOutEight)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr const char* kImports = "import numpy as np";
constexpr const char* kSetup =
    "rng = np.random.default_rng(7)\n"
    "k = rng.integers(0, 1000, 10**7)\n"
    "k2 = rng.integers(0, 100, 10**7)\n"
    "v = rng.standard_normal(10**7)\n"
    "def var3():\n"
    "    c = np.bincount(k, minlength=1000)\n"
    "    s = np.bincount(k, v, 1000)\n"
    "    s2 = np.bincount(k, v * v, 1000)\n"
    "    return (s2 - s * s / c) / (c - 1)\n";

void NumpyBincountSum(benchmark::State& state) {
  qv::bench::run_python(state, kImports, kSetup, "np.bincount(k, weights=v, minlength=1000)");
}
BENCHMARK(NumpyBincountSum)->Unit(benchmark::kMillisecond)->UseRealTime();

void NumpyBincountVariance(benchmark::State& state) { qv::bench::run_python(state, kImports, kSetup, "var3()"); }
BENCHMARK(NumpyBincountVariance)->Unit(benchmark::kMillisecond)->UseRealTime();

void NumpyBincountTwoKeySum(benchmark::State& state) {
  qv::bench::run_python(state, kImports, kSetup, "np.bincount(k * 100 + k2, weights=v)");
}
BENCHMARK(NumpyBincountTwoKeySum)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
