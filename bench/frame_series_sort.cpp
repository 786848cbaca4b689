// Series sort_values of 10^7 shuffled Float64 values against std::stable_sort of
// (value, position) pairs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

#include "columnar/storage/column_build.h"
#include "frame/sort/series_sort.h"
#include "index/index_build.h"

namespace {
namespace frame_series_sort_bench {

using namespace qv::frame;

constexpr std::uint64_t kRows = 10'000'000;

std::vector<double> shuffled() {
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> dist(-1e6, 1e6);
  std::vector<double> v(kRows);
  for (auto& x : v) x = dist(rng);
  return v;
}

void BM_SeriesSortValuesF64(benchmark::State& state) {
  static const Series s = series_new_named("s", qv::index::default_range_index(kRows),
                                           qv::columnar::column_from_f64_vec(shuffled()));
  for (auto _ : state) {
    Series r = series_sort_values(s, true, "last");
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_SeriesSortValuesF64)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StableSortPairsFloor(benchmark::State& state) {
  static const std::vector<double> v = shuffled();
  for (auto _ : state) {
    std::vector<std::pair<double, std::uint64_t>> pairs(v.size());
    for (std::uint64_t i = 0; i < v.size(); ++i) pairs[i] = {v[i], i};
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    benchmark::DoNotOptimize(pairs.data());
  }
}
BENCHMARK(BM_StableSortPairsFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace frame_series_sort_bench
}  // namespace
