// Sorting 10^7 row positions by int64 keys: the radix kernel against std::stable_sort.
//
// Every sort starts from positions 0 … n-1 and ends with the stable permutation; the
// radix run includes turning the signed keys into order-preserving unsigned ones.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <span>
#include <vector>

#include "columnar/sort/position_sort.h"
#include "columnar/sort/radix_sort.h"

namespace {

constexpr std::size_t kSortRows = 10'000'000;

// range 0: full 64-bit keys; otherwise keys in [0, range).
const std::vector<std::int64_t>& keys_for(std::int64_t range) {
  static std::vector<std::int64_t> full, narrow;
  std::vector<std::int64_t>& keys = range == 0 ? full : narrow;
  if (keys.empty()) {
    std::mt19937_64 rng(20240501);
    keys.resize(kSortRows);
    for (std::int64_t& k : keys)
      k = range == 0 ? static_cast<std::int64_t>(rng()) : static_cast<std::int64_t>(rng() % range);
  }
  return keys;
}

void BM_RadixSortPositionsI64(benchmark::State& state) {
  const std::vector<std::int64_t>& keys = keys_for(state.range(0));
  std::vector<std::uint64_t> ukeys(kSortRows), positions(kSortRows), scratch(kSortRows);
  for (auto _ : state) {
    for (std::size_t i = 0; i < kSortRows; ++i) ukeys[i] = static_cast<std::uint64_t>(keys[i]) ^ (1ULL << 63);
    std::iota(positions.begin(), positions.end(), 0);
    const std::span<const std::uint64_t> cols[] = {ukeys};
    qv::columnar::radix_sort_positions(positions, scratch, cols, 64, true);
    benchmark::DoNotOptimize(positions.data());
  }
  state.SetItemsProcessed(state.iterations() * kSortRows);
}

void BM_StdStableSortPositionsI64(benchmark::State& state) {
  const std::vector<std::int64_t>& keys = keys_for(state.range(0));
  std::vector<std::uint64_t> positions(kSortRows);
  for (auto _ : state) {
    std::iota(positions.begin(), positions.end(), 0);
    std::stable_sort(positions.begin(), positions.end(),
                     [&](std::uint64_t a, std::uint64_t b) { return keys[a] < keys[b]; });
    benchmark::DoNotOptimize(positions.data());
  }
  state.SetItemsProcessed(state.iterations() * kSortRows);
}

// The keys themselves, not positions: the cheapest thing std::stable_sort can do.
void BM_StdStableSortKeyValuesI64(benchmark::State& state) {
  const std::vector<std::int64_t>& keys = keys_for(state.range(0));
  std::vector<std::int64_t> copy(kSortRows);
  for (auto _ : state) {
    std::copy(keys.begin(), keys.end(), copy.begin());
    std::stable_sort(copy.begin(), copy.end());
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetItemsProcessed(state.iterations() * kSortRows);
}

void BM_SortPositionsByI64(benchmark::State& state) {
  const std::vector<std::int64_t>& keys = keys_for(state.range(0));
  std::vector<std::uint64_t> positions(kSortRows);
  for (auto _ : state) {
    std::iota(positions.begin(), positions.end(), 0);
    qv::columnar::sort_positions_by_i64(positions, keys);
    benchmark::DoNotOptimize(positions.data());
  }
  state.SetItemsProcessed(state.iterations() * kSortRows);
}

// Arg 0: full 64-bit keys (8 byte passes); 1000000: keys below 10^6 (3 passes).
#define QV_SORT_BENCH(fn) BENCHMARK(fn)->Arg(0)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime()
QV_SORT_BENCH(BM_RadixSortPositionsI64);
QV_SORT_BENCH(BM_StdStableSortPositionsI64);
QV_SORT_BENCH(BM_StdStableSortKeyValuesI64);
QV_SORT_BENCH(BM_SortPositionsByI64);

}  // namespace

#undef QV_SORT_BENCH
