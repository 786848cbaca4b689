// The moments accumulator against a plain two-pass mean/variance loop over 10^7
// float64 values. The accumulator keeps its fixed pairwise summation order, so this
// shows what that order costs (or saves) next to the naive loop.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "types/moments.h"

namespace types_moments_bench {

namespace {

using qv::types::Moments;
using qv::types::NumericSource;

constexpr std::size_t kN = 10'000'000;

const std::vector<double>& values() {
  static const std::vector<double> v = [] {
    std::mt19937_64 rng(1234);
    std::normal_distribution<double> dist(100.0, 15.0);
    std::vector<double> out(kN);
    for (double& x : out) x = dist(rng);
    return out;
  }();
  return v;
}

// Every 17th value NaN, for the NaN-skipping dense path.
const std::vector<double>& values_with_nan() {
  static const std::vector<double> v = [] {
    std::vector<double> out = values();
    for (std::size_t i = 0; i < out.size(); i += 17) out[i] = std::numeric_limits<double>::quiet_NaN();
    return out;
  }();
  return v;
}

// Every 17th position invalid.
const std::vector<std::uint64_t>& validity_words() {
  static const std::vector<std::uint64_t> w = [] {
    std::vector<std::uint64_t> out((kN + 63) / 64, ~std::uint64_t{0});
    for (std::size_t i = 0; i < kN; i += 17) out[i / 64] &= ~(std::uint64_t{1} << (i % 64));
    return out;
  }();
  return w;
}

void set_bytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(kN * sizeof(double)));
}

void BM_PlainTwoPassMeanVar(benchmark::State& state) {
  const std::vector<double>& x = values();
  for (auto _ : state) {
    double sum = 0.0;
    for (double v : x) sum += v;
    const double mean = sum / static_cast<double>(x.size());
    double ss = 0.0;
    for (double v : x) {
      const double d = v - mean;
      ss += d * d;
    }
    const double var = ss / static_cast<double>(x.size() - 1);
    benchmark::DoNotOptimize(mean);
    benchmark::DoNotOptimize(var);
  }
  set_bytes(state);
}
BENCHMARK(BM_PlainTwoPassMeanVar)->Unit(benchmark::kMillisecond);

void BM_MomentsDenseMeanVar(benchmark::State& state) {
  const std::vector<double>& x = values();
  for (auto _ : state) {
    const Moments m = qv::types::moments_accumulate_dense(NumericSource::f64_slice(x));
    const double mean = qv::types::moments_mean(m);
    const double var = qv::types::moments_var(m, 1);
    benchmark::DoNotOptimize(mean);
    benchmark::DoNotOptimize(var);
  }
  set_bytes(state);
}
BENCHMARK(BM_MomentsDenseMeanVar)->Unit(benchmark::kMillisecond);

void BM_MomentsDenseWithNaNMeanVar(benchmark::State& state) {
  const std::vector<double>& x = values_with_nan();
  for (auto _ : state) {
    const Moments m = qv::types::moments_accumulate_dense(NumericSource::f64_slice(x));
    const double mean = qv::types::moments_mean(m);
    const double var = qv::types::moments_var(m, 1);
    benchmark::DoNotOptimize(mean);
    benchmark::DoNotOptimize(var);
  }
  set_bytes(state);
}
BENCHMARK(BM_MomentsDenseWithNaNMeanVar)->Unit(benchmark::kMillisecond);

void BM_MomentsBitmapMeanVar(benchmark::State& state) {
  const std::vector<double>& x = values();
  const std::vector<std::uint64_t>& w = validity_words();
  const bool masked = state.range(0) != 0;
  for (auto _ : state) {
    const Moments m = qv::types::moments_accumulate(NumericSource::f64_slice(x), w.data(), w.size(), masked);
    const double mean = qv::types::moments_mean(m);
    const double var = qv::types::moments_var(m, 1);
    benchmark::DoNotOptimize(mean);
    benchmark::DoNotOptimize(var);
  }
  set_bytes(state);
}
BENCHMARK(BM_MomentsBitmapMeanVar)->Arg(0)->Arg(1)->ArgName("masked")->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace types_moments_bench
