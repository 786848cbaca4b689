// The dense reducer behind grouped aggregations of several keys and of moments,
// against the plain direct-address accumulation of the same groups (what a weighted
// bincount over the combined key does).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "columnar/storage/column_build.h"
#include "frame/groupby/fast_grouping.h"
#include "frame/groupby/group_aggregate.h"
#include "frame/model/data_frame.h"
#include "index/index_build.h"

namespace {
namespace frame_groupby_dense_reduce_bench_local {

using namespace qv::frame;

constexpr std::uint64_t kRows = 10000000;

struct Data {
  std::vector<std::int64_t> k1, k2;
  std::vector<double> v;
  std::optional<DataFrame> frame;
};

const Data& data() {
  static const Data d = [] {
    Data out;
    std::mt19937_64 rng(42);
    out.k1.resize(kRows);
    out.k2.resize(kRows);
    out.v.resize(kRows);
    for (std::uint64_t r = 0; r < kRows; ++r) {
      out.k1[r] = static_cast<std::int64_t>(rng() % 1000);
      out.k2[r] = static_cast<std::int64_t>(rng() % 100);
      out.v[r] = static_cast<double>(rng() % 1000000) * 1e-3;
    }
    std::vector<std::pair<std::string, Column>> pairs;
    pairs.emplace_back("k1", qv::columnar::column_from_i64_vec(out.k1));
    pairs.emplace_back("k2", qv::columnar::column_from_i64_vec(out.k2));
    pairs.emplace_back("v", qv::columnar::column_from_f64_vec(out.v));
    out.frame = frame_from_store(qv::index::default_range_index(static_cast<std::int64_t>(kRows)), std::nullopt,
                                 column_store_from_pairs(std::move(pairs)), {"k1", "k2", "v"}, std::nullopt);
    return out;
  }();
  return d;
}

void dense_aggregate(benchmark::State& state, std::vector<std::string> keys, const char* name) {
  const Data& d = data();
  const FrameGrouping gb = frame_groupby(*d.frame, std::move(keys), true, true, true);
  const std::vector<AggPair> pairs = {{"v", name}};
  for (auto _ : state) benchmark::DoNotOptimize(groupby_dense_aggregate(gb, pairs));
}

void BM_TwoKeySum(benchmark::State& state) { dense_aggregate(state, {"k1", "k2"}, "sum"); }
void BM_TwoKeyStd(benchmark::State& state) { dense_aggregate(state, {"k1", "k2"}, "std"); }
void BM_TwoKeySkew(benchmark::State& state) { dense_aggregate(state, {"k1", "k2"}, "skew"); }

// Combined code and one weighted add per row.
void BM_TwoKeyDirectAddressBaseline(benchmark::State& state) {
  const Data& d = data();
  for (auto _ : state) {
    std::vector<std::int64_t> code(kRows);
    for (std::uint64_t r = 0; r < kRows; ++r) code[r] = d.k1[r] * 100 + d.k2[r];
    std::vector<double> sums(100000, 0.0);
    for (std::uint64_t r = 0; r < kRows; ++r) sums[static_cast<std::size_t>(code[r])] += d.v[r];
    benchmark::DoNotOptimize(sums.data());
  }
}

// The coding of the groups alone, to tell it apart from the reduction.
void BM_TwoKeyCodingOnly(benchmark::State& state) {
  const Data& d = data();
  const FrameGrouping gb = frame_groupby(*d.frame, {"k1", "k2"}, true, true, true);
  for (auto _ : state) benchmark::DoNotOptimize(dense_multi_key_grouping(gb));
}

BENCHMARK(BM_TwoKeySum)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoKeyStd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoKeySkew)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoKeyDirectAddressBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoKeyCodingOnly)->Unit(benchmark::kMillisecond);

}  // namespace frame_groupby_dense_reduce_bench_local
}  // namespace
