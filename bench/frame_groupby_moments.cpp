// Grouped quantile, spread with ddof 0, open/high/low/close and idxmax over one Int64
// key of 1,000 values, beside one typed pass that only gathers each group's values
// (the floor of every per-group loop).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "columnar/storage/column_build.h"
#include "frame/groupby/group_aggregate.h"
#include "frame/model/data_frame.h"
#include "index/index_build.h"

namespace {
namespace frame_groupby_moments_bench_local {

using namespace qv::frame;

constexpr std::uint64_t kRows = 2000000;
constexpr std::uint64_t kKeys = 1000;

struct Data {
  std::vector<std::int64_t> k;
  std::vector<double> v;
  std::optional<DataFrame> frame;
};

const Data& data() {
  static const Data d = [] {
    Data out;
    std::mt19937_64 rng(26);
    out.k.resize(kRows);
    out.v.resize(kRows);
    for (std::uint64_t r = 0; r < kRows; ++r) {
      out.k[r] = static_cast<std::int64_t>(rng() % kKeys);
      out.v[r] = static_cast<double>(rng() % 1000000) * 1e-3;
    }
    std::vector<std::pair<std::string, Column>> pairs;
    pairs.emplace_back("k", qv::columnar::column_from_i64_vec(out.k));
    pairs.emplace_back("v", qv::columnar::column_from_f64_vec(out.v));
    out.frame = frame_from_store(qv::index::default_range_index(static_cast<std::int64_t>(kRows)), std::nullopt,
                                 column_store_from_pairs(std::move(pairs)), {"k", "v"}, std::nullopt);
    return out;
  }();
  return d;
}

FrameGrouping grouping() { return frame_groupby(*data().frame, {"k"}, true, true, true); }

void BM_quantile(benchmark::State& state) {
  const FrameGrouping gb = grouping();
  for (auto _ : state) benchmark::DoNotOptimize(groupby_quantile(gb, 0.3));
}
void BM_std_ddof0(benchmark::State& state) {
  const FrameGrouping gb = grouping();
  for (auto _ : state) benchmark::DoNotOptimize(groupby_std(gb, 0));
}
void BM_ohlc(benchmark::State& state) {
  const FrameGrouping gb = grouping();
  for (auto _ : state) benchmark::DoNotOptimize(groupby_ohlc(gb));
}
void BM_idxmax(benchmark::State& state) {
  const FrameGrouping gb = grouping();
  for (auto _ : state) benchmark::DoNotOptimize(groupby_idxmax(gb));
}
void BM_skew(benchmark::State& state) {
  const FrameGrouping gb = grouping();
  for (auto _ : state) benchmark::DoNotOptimize(groupby_skew(gb, true));
}

// Groups found and every value copied into its group's segment: counting sort.
void BM_gather_floor(benchmark::State& state) {
  const Data& d = data();
  for (auto _ : state) {
    std::vector<std::uint64_t> start(kKeys + 1, 0);
    for (const std::int64_t k : d.k) ++start[static_cast<std::uint64_t>(k) + 1];
    for (std::uint64_t g = 0; g < kKeys; ++g) start[g + 1] += start[g];
    std::vector<double> out(kRows);
    for (std::uint64_t r = 0; r < kRows; ++r) out[start[static_cast<std::uint64_t>(d.k[r])]++] = d.v[r];
    benchmark::DoNotOptimize(out.data());
  }
}

// The groups alone: what every general-path entry pays before its first value.
void BM_group_keys(benchmark::State& state) {
  const FrameGrouping gb = grouping();
  for (auto _ : state) benchmark::DoNotOptimize(group_frame_by_keys(gb));
}

BENCHMARK(BM_group_keys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_quantile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_std_ddof0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ohlc)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_idxmax)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_skew)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_gather_floor)->Unit(benchmark::kMillisecond);

}  // namespace frame_groupby_moments_bench_local
}  // namespace
