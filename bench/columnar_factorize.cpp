// Factorising 10^7 int64 values with 1,000 distinct values: the column kernel against
// a plain absl::flat_hash_map loop that produces the same codes and uniques.
//
// range(0) = 0: the distinct values are spread over all 64 bits (the hash table);
// range(0) = 1: they are 0 … 999 (the dense table).
#include <absl/container/flat_hash_map.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "columnar/storage/column_build.h"
#include "columnar/compare/factorize.h"

namespace {

constexpr std::size_t kFactorizeRows = 10'000'000;
constexpr std::size_t kDistinct = 1'000;

const std::vector<std::int64_t>& values_for(std::int64_t dense) {
  static std::vector<std::int64_t> spread, small;
  std::vector<std::int64_t>& values = dense ? small : spread;
  if (values.empty()) {
    std::mt19937_64 rng(20240611);
    std::vector<std::int64_t> pool(kDistinct);
    for (std::size_t i = 0; i < kDistinct; ++i) pool[i] = dense ? static_cast<std::int64_t>(i) : static_cast<std::int64_t>(rng());
    values.resize(kFactorizeRows);
    for (std::int64_t& v : values) v = pool[rng() % kDistinct];
  }
  return values;
}

void BM_FactorizeI64Values(benchmark::State& state) {
  const auto& values = values_for(state.range(0));
  for (auto _ : state) {
    auto f = qv::columnar::factorize_i64_values(values, false);
    benchmark::DoNotOptimize(f.codes.data());
  }
  state.SetItemsProcessed(state.iterations() * kFactorizeRows);
}

// The whole column operation, result columns included.
void BM_ColumnFactorizeI64(benchmark::State& state) {
  const auto column = qv::columnar::column_from_i64_vec(values_for(state.range(0)));
  for (auto _ : state) {
    auto f = qv::columnar::column_factorize(column, false, true);
    benchmark::DoNotOptimize(&f);
  }
  state.SetItemsProcessed(state.iterations() * kFactorizeRows);
}

void BM_AbslMapFactorize(benchmark::State& state) {
  const auto& values = values_for(state.range(0));
  for (auto _ : state) {
    absl::flat_hash_map<std::int64_t, std::int64_t> seen;
    std::vector<std::int64_t> codes(values.size());
    std::vector<std::int64_t> uniques;
    for (std::size_t i = 0; i < values.size(); ++i) {
      const auto [it, inserted] = seen.try_emplace(values[i], static_cast<std::int64_t>(uniques.size()));
      if (inserted) uniques.push_back(values[i]);
      codes[i] = it->second;
    }
    benchmark::DoNotOptimize(codes.data());
    benchmark::DoNotOptimize(uniques.data());
  }
  state.SetItemsProcessed(state.iterations() * kFactorizeRows);
}

}  // namespace

BENCHMARK(BM_FactorizeI64Values)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColumnFactorizeI64)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AbslMapFactorize)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
