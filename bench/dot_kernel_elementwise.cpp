// add_f64_into over 10^7 float64 values: the AVX2 body against the portable one.
//
// Both runs write the same preallocated output; the ratio of the two is the gain of
// the vector body (memory bandwidth bounds both at this size).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "dot_kernel/cpu_features.h"
#include "dot_kernel/elementwise.h"

namespace dot_kernel_elementwise_bench {

namespace {

constexpr std::size_t kRows = 10'000'000;

struct Operands {
  std::vector<double> a, b, out;
  Operands() : a(kRows), b(kRows), out(kRows) {
    std::mt19937_64 rng(20240601);
    std::uniform_real_distribution<double> dist(-1e6, 1e6);
    for (std::size_t i = 0; i < kRows; ++i) {
      a[i] = dist(rng);
      b[i] = dist(rng);
    }
  }
};

Operands& operands() {
  static Operands ops;
  return ops;
}

void run_add(benchmark::State& state, bool portable) {
  if (!portable && !qv::dot::cpu_has_avx2()) {
    state.SkipWithError("processor without AVX2");
    return;
  }
  Operands& ops = operands();
  qv::dot::test_hooks::force_portable(portable);
  for (auto _ : state) {
    benchmark::DoNotOptimize(qv::dot::add_f64_into(ops.a, ops.b, ops.out));
    benchmark::ClobberMemory();
  }
  qv::dot::test_hooks::force_portable(false);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kRows));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kRows * 3 * sizeof(double)));
}

void BM_AddF64IntoAvx2(benchmark::State& state) { run_add(state, false); }
void BM_AddF64IntoPortable(benchmark::State& state) { run_add(state, true); }

}  // namespace

BENCHMARK(BM_AddF64IntoAvx2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddF64IntoPortable)->Unit(benchmark::kMillisecond);

}  // namespace dot_kernel_elementwise_bench
