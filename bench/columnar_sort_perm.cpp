// Sort permutations and column statistics over 10^7 float64 values.
//
// The sort permutation is compared with std::stable_sort of (value, position) pairs
// (the baseline it must beat 3x), the variance with a plain two-pass loop (it must
// stay within 1.5x of it).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "columnar/storage/column.h"
#include "columnar/storage/column_build.h"
#include "columnar/compare/column_stats.h"
#include "columnar/sort/multi_sort.h"
#include "columnar/sort/sort_perm.h"
#include "columnar/storage/test_hooks.h"
#include "columnar/sort/text_sort.h"

namespace {

constexpr std::size_t kSortPermRows = 10'000'000;

const std::vector<double>& normal_values() {
  static const std::vector<double> v = [] {
    std::mt19937_64 rng(20240611);
    std::normal_distribution<double> dist(0.0, 1000.0);
    std::vector<double> out(kSortPermRows);
    for (double& x : out) x = dist(rng);
    return out;
  }();
  return v;
}

// range(0): worker count (0: the processor count).
void BM_SortPermutationF64(benchmark::State& state) {
  const std::vector<double>& v = normal_values();
  qv::columnar::test_hooks::set_worker_count(static_cast<std::uint64_t>(state.range(0)));
  for (auto _ : state) {
    std::vector<std::uint64_t> perm = qv::columnar::sort_permutation_f64(v, true);
    benchmark::DoNotOptimize(perm.data());
  }
  qv::columnar::test_hooks::set_worker_count(0);
  state.SetItemsProcessed(state.iterations() * kSortPermRows);
}

void BM_StdStableSortPairsF64(benchmark::State& state) {
  const std::vector<double>& v = normal_values();
  std::vector<std::pair<double, std::uint64_t>> pairs(kSortPermRows);
  std::vector<std::uint64_t> perm(kSortPermRows);
  for (auto _ : state) {
    for (std::size_t i = 0; i < kSortPermRows; ++i) pairs[i] = {v[i], i};
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < kSortPermRows; ++i) perm[i] = pairs[i].second;
    benchmark::DoNotOptimize(perm.data());
  }
  state.SetItemsProcessed(state.iterations() * kSortPermRows);
}

// Two Float64 key columns of one frame.
void BM_MultiKeySortPermutation(benchmark::State& state) {
  const std::vector<double>& v = normal_values();
  std::vector<std::int64_t> groups(kSortPermRows);
  for (std::size_t i = 0; i < kSortPermRows; ++i) groups[i] = static_cast<std::int64_t>(i * 2654435761ULL % 1000);
  const qv::columnar::Column a = qv::columnar::column_from_i64_values(groups);
  const qv::columnar::Column b = qv::columnar::column_from_f64_values(v);
  for (auto _ : state) {
    std::vector<std::vector<std::uint64_t>> keys;
    keys.push_back(*qv::columnar::column_sort_keys(a, true));
    keys.push_back(*qv::columnar::column_sort_keys(b, false));
    std::vector<std::uint64_t> perm = qv::columnar::multi_key_sort_permutation(keys);
    benchmark::DoNotOptimize(perm.data());
  }
  state.SetItemsProcessed(state.iterations() * kSortPermRows);
}

void BM_TextArgsort(benchmark::State& state) {
  constexpr std::size_t kTexts = 1'000'000;
  std::mt19937_64 rng(5);
  std::vector<std::string> owned(kTexts);
  for (std::string& t : owned) t = "key_" + std::to_string(rng() % 100000) + "_" + std::to_string(rng() % 97);
  const std::vector<std::string_view> texts(owned.begin(), owned.end());
  for (auto _ : state) {
    std::vector<std::uint64_t> perm = qv::columnar::column_argsort(texts, true);
    benchmark::DoNotOptimize(perm.data());
  }
  state.SetItemsProcessed(state.iterations() * kTexts);
}

void BM_ColumnVar(benchmark::State& state) {
  const qv::columnar::Column c = qv::columnar::column_from_f64_values(normal_values());
  for (auto _ : state) {
    qv::types::Scalar s = qv::columnar::column_var(c, 1, true);
    benchmark::DoNotOptimize(s);
  }
  state.SetItemsProcessed(state.iterations() * kSortPermRows);
}

void BM_ColumnStd(benchmark::State& state) {
  const qv::columnar::Column c = qv::columnar::column_from_f64_values(normal_values());
  for (auto _ : state) {
    qv::types::Scalar s = qv::columnar::column_std(c, 1, true);
    benchmark::DoNotOptimize(s);
  }
  state.SetItemsProcessed(state.iterations() * kSortPermRows);
}

// Mean, then the sum of squared deviations; NaN values skipped like the kernel does.
void BM_PlainTwoPassVar(benchmark::State& state) {
  const std::vector<double>& v = normal_values();
  for (auto _ : state) {
    double sum = 0.0;
    std::uint64_t n = 0;
    for (const double x : v) {
      if (x == x) {
        sum += x;
        ++n;
      }
    }
    const double mean = sum / static_cast<double>(n);
    double m2 = 0.0;
    for (const double x : v) {
      if (x == x) {
        const double d = x - mean;
        m2 += d * d;
      }
    }
    double var = m2 / static_cast<double>(n - 1);
    benchmark::DoNotOptimize(var);
  }
  state.SetItemsProcessed(state.iterations() * kSortPermRows);
}

}  // namespace

BENCHMARK(BM_SortPermutationF64)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StdStableSortPairsF64)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MultiKeySortPermutation)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TextArgsort)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ColumnVar)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ColumnStd)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainTwoPassVar)->Unit(benchmark::kMillisecond)->UseRealTime();
