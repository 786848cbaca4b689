// Gathering 10^7 rows of a float64 column: column_take against a plain gather loop,
// and consecutive positions, which must cost no copy (a window onto the buffer).
//
// Both gathers allocate their output inside the timed loop, as a take does.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "columnar/storage/column.h"
#include "columnar/storage/column_build.h"
#include "columnar/gather/gather.h"

namespace {

using qv::columnar::Column;

constexpr std::size_t kTakeRows = 10'000'000;

const std::vector<double>& take_values() {
  static const std::vector<double> v = [] {
    std::vector<double> out(kTakeRows);
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> dist(-1e6, 1e6);
    for (double& x : out) x = dist(rng);
    return out;
  }();
  return v;
}

const std::vector<std::uint64_t>& random_positions() {
  static const std::vector<std::uint64_t> p = [] {
    std::vector<std::uint64_t> out(kTakeRows);
    std::mt19937_64 rng(11);
    for (std::uint64_t& x : out) x = rng() % kTakeRows;
    return out;
  }();
  return p;
}

const Column& take_source() {
  static const Column c = qv::columnar::column_from_f64_vec(take_values());
  return c;
}

void BM_ColumnTakeRandomF64(benchmark::State& state) {
  const Column& src = take_source();
  const auto& pos = random_positions();
  for (auto _ : state) {
    Column out = qv::columnar::column_take(src, pos);
    benchmark::DoNotOptimize(&out);
  }
  state.SetItemsProcessed(state.iterations() * kTakeRows);
}

void BM_PlainGatherLoopF64(benchmark::State& state) {
  const std::vector<double>& v = take_values();
  const auto& pos = random_positions();
  for (auto _ : state) {
    std::vector<double> out(kTakeRows);
    for (std::size_t i = 0; i < kTakeRows; ++i) out[i] = v[pos[i]];
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kTakeRows);
}

// The consecutive test reads the positions once; no value is copied.
void BM_ColumnTakeConsecutiveF64(benchmark::State& state) {
  const Column& src = take_source();
  std::vector<std::uint64_t> pos(kTakeRows);
  std::iota(pos.begin(), pos.end(), 0);
  for (auto _ : state) {
    Column out = qv::columnar::column_take(src, pos);
    if (out.storage().tag() != qv::columnar::StorageTag::F64Window) state.SkipWithError("consecutive take copied");
    benchmark::DoNotOptimize(&out);
  }
  state.SetItemsProcessed(state.iterations() * kTakeRows);
}

}  // namespace

BENCHMARK(BM_ColumnTakeRandomF64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainGatherLoopF64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColumnTakeConsecutiveF64)->Unit(benchmark::kMillisecond);
