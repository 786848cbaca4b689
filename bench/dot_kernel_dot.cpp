// The dot product of a 2000 x 2000 float64 matrix with 10 weight vectors of 2000
// entries, on one thread: the blocked kernel (with and without packing, AVX2 and
// portable), the matrix-vector loop per weight vector, and a plain triple loop with the
// same order of additions. Each reports GFLOP/s (2 * rows * K * r operations per run).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "dot_kernel/cpu_features.h"
#include "dot_kernel/dot.h"

namespace dot_kernel_dot_bench {

namespace {

constexpr std::uint64_t kRows = 2000;
constexpr std::uint64_t kK = 2000;
constexpr std::uint64_t kVectors = 10;

struct Operands {
  std::vector<std::vector<double>> left, weights;
  std::vector<std::span<const double>> left_spans, weight_spans;
  Operands() : left(kK, std::vector<double>(kRows)), weights(kVectors, std::vector<double>(kK)) {
    std::mt19937_64 rng(20240607);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    for (auto& col : left)
      for (double& v : col) v = dist(rng);
    for (auto& w : weights)
      for (double& v : w) v = dist(rng);
    left_spans.assign(left.begin(), left.end());
    weight_spans.assign(weights.begin(), weights.end());
  }
};

Operands& operands() {
  static Operands ops;
  return ops;
}

void report(benchmark::State& state) {
  const double flops = 2.0 * kRows * kK * kVectors;
  state.counters["GFLOP/s"] = benchmark::Counter(flops / 1e9, benchmark::Counter::kIsIterationInvariantRate);
}

class PortableScope {
 public:
  explicit PortableScope(bool on) { qv::dot::test_hooks::force_portable(on); }
  ~PortableScope() { qv::dot::test_hooks::force_portable(false); }
};

void BM_DotPackAndMultiply(benchmark::State& state) {
  PortableScope scope(state.range(0) != 0);
  Operands& ops = operands();
  for (auto _ : state) {
    auto out = qv::dot::dot_pack_and_multiply(ops.left_spans, ops.weight_spans, kRows);
    benchmark::DoNotOptimize(out.data());
  }
  report(state);
}
BENCHMARK(BM_DotPackAndMultiply)->ArgName("portable")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The product over panels packed once beforehand, as a batch sharing a left matrix does.
void BM_DotKernelPrepacked(benchmark::State& state) {
  Operands& ops = operands();
  const auto packed = qv::dot::dot_pack_panels(ops.left_spans, kRows);
  for (auto _ : state) {
    auto out = qv::dot::dot_f64_kernel(packed, ops.left_spans, ops.weight_spans, kRows);
    benchmark::DoNotOptimize(out.data());
  }
  report(state);
}
BENCHMARK(BM_DotKernelPrepacked)->Unit(benchmark::kMillisecond);

void BM_DotMatrixVectorPerWeight(benchmark::State& state) {
  Operands& ops = operands();
  for (auto _ : state) {
    for (std::uint64_t c = 0; c < kVectors; ++c) {
      auto out = qv::dot::dot_matrix_vector_wide(ops.left_spans, ops.weight_spans[c], kRows);
      benchmark::DoNotOptimize(out.data());
    }
  }
  report(state);
}
BENCHMARK(BM_DotMatrixVectorPerWeight)->Unit(benchmark::kMillisecond);

void BM_DotNaiveTripleLoop(benchmark::State& state) {
  Operands& ops = operands();
  std::vector<double> out(kRows);
  for (auto _ : state) {
    for (std::uint64_t c = 0; c < kVectors; ++c) {
      const std::vector<double>& w = ops.weights[c];
      for (std::uint64_t i = 0; i < kRows; ++i) {
        double acc = 0.0;
        for (std::uint64_t k = 0; k < kK; ++k) acc = acc + w[k] * ops.left[k][i];
        out[i] = acc;
      }
      benchmark::DoNotOptimize(out.data());
    }
  }
  report(state);
}
BENCHMARK(BM_DotNaiveTripleLoop)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace dot_kernel_dot_bench
