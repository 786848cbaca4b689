// A Float64 column of 10^7 values built from a typed vector, against memcpy of the same
// 80 MB.
//
// The constructor takes the vector by value: a caller that hands its vector over pays
// only the finite/NaN scan; a caller that keeps its vector pays one copy as well. The
// copy lands in freshly allocated memory, so memcpy is measured both into a warm buffer
// and into a fresh one. Freeing the column is outside the timed region.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "columnar/storage/column_build.h"

namespace {

constexpr std::size_t kBuildRows = 10'000'000;

const std::vector<double>& build_values() {
  static const std::vector<double> values = [] {
    std::vector<double> v(kBuildRows);
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> dist(-1e6, 1e6);
    for (double& x : v) x = dist(rng);
    return v;
  }();
  return values;
}

void BM_MemcpyF64WarmBuffer(benchmark::State& state) {
  const auto& src = build_values();
  std::vector<double> dst(kBuildRows, 0.0);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), kBuildRows * sizeof(double));
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kBuildRows * sizeof(double));
}

void BM_MemcpyF64FreshBuffer(benchmark::State& state) {
  const auto& src = build_values();
  for (auto _ : state) {
    std::unique_ptr<double[]> dst(new double[kBuildRows]);
    std::memcpy(dst.get(), src.data(), kBuildRows * sizeof(double));
    benchmark::DoNotOptimize(dst.get());
    benchmark::ClobberMemory();
    state.PauseTiming();
    dst.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * kBuildRows * sizeof(double));
}

// The caller hands its vector over.
void BM_ColumnFromF64VecMoved(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<double> v = build_values();
    state.ResumeTiming();
    std::optional<qv::columnar::Column> c = qv::columnar::column_from_f64_vec(std::move(v));
    benchmark::DoNotOptimize(&*c);
    state.PauseTiming();
    c.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * kBuildRows * sizeof(double));
}

// The caller keeps its vector: one copy into fresh memory, then the scan.
void BM_ColumnFromF64VecCopied(benchmark::State& state) {
  const auto& src = build_values();
  for (auto _ : state) {
    std::optional<qv::columnar::Column> c = qv::columnar::column_from_f64_vec(src);
    benchmark::DoNotOptimize(&*c);
    state.PauseTiming();
    c.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * kBuildRows * sizeof(double));
}

}  // namespace

BENCHMARK(BM_MemcpyF64WarmBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyF64FreshBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColumnFromF64VecMoved)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColumnFromF64VecCopied)->Unit(benchmark::kMillisecond);
