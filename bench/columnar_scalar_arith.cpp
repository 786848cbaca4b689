// column x scalar over 10^7 values: one worker against a plain C++ loop that also
// allocates its result, and the split maps against one worker.
//
// Read: ScalarMulOneWorker / PlainLoopScalarMul (target <= 1.2). The cheap float
// operators by a scalar stay on the calling thread at any size (their loop is bound
// by memory), so the parallel speed-up is read on the maps that do fan out:
// ScalarPow*, IntFloatMod* and IntFloorDiv*, OneWorker / Parallel against the worker
// count (target >= 0.5 x). Each run builds a new column, so the figures include the
// column's own costs.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "columnar/arith/arith_elements.h"
#include "columnar/storage/column.h"
#include "columnar/storage/column_build.h"
#include "columnar/arith/column_sqrt.h"
#include "columnar/arith/scalar_arith.h"
#include "columnar/storage/test_hooks.h"
#include "columnar/parallel/worker_pool.h"
#include "dot_kernel/output_buffer.h"

namespace {

constexpr std::size_t kScalarRows = 10'000'000;

struct ScalarOperands {
  std::vector<double> f;
  std::vector<std::int64_t> i;
  qv::columnar::Column fcol, icol, mid;
  static std::vector<double> floats() {
    std::mt19937_64 rng(21);
    std::uniform_real_distribution<double> dist(0.0, 1e6);
    std::vector<double> v(kScalarRows);
    for (double& x : v) x = dist(rng);
    return v;
  }
  // Full-range integers: the float64 division paths decline them at once, so the
  // multiply-and-shift map (which fans out) does the work.
  static std::vector<std::int64_t> ints() {
    std::mt19937_64 rng(22);
    std::vector<std::int64_t> v(kScalarRows);
    for (auto& x : v) x = static_cast<std::int64_t>(rng());
    return v;
  }
  // Integers within +-10^12, whose float modulo takes the fast quotient path.
  static std::vector<std::int64_t> mid_ints() {
    std::mt19937_64 rng(23);
    std::uniform_int_distribution<std::int64_t> dist(-1000000000000LL, 1000000000000LL);
    std::vector<std::int64_t> v(kScalarRows);
    for (auto& x : v) x = dist(rng);
    return v;
  }
  ScalarOperands()
      : f(floats()),
        i(ints()),
        fcol(qv::columnar::column_from_f64_vec(f)),
        icol(qv::columnar::column_from_i64_vec(i)),
        mid(qv::columnar::column_from_i64_vec(mid_ints())) {}
};

ScalarOperands& scalar_operands() {
  static ScalarOperands ops;
  return ops;
}

void BM_PlainLoopScalarMul(benchmark::State& state) {
  const ScalarOperands& ops = scalar_operands();
  for (auto _ : state) {
    std::vector<double> out(kScalarRows);
    for (std::size_t k = 0; k < kScalarRows; ++k) out[k] = ops.f[k] * 3.0;
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kScalarRows));
}

// The output allocated as the kernels allocate theirs (huge-page hint), isolating the
// column's own overhead from the page faults of a plain vector.
void BM_PlainLoopScalarMulSameAlloc(benchmark::State& state) {
  const ScalarOperands& ops = scalar_operands();
  for (auto _ : state) {
    std::vector<double> out = qv::dot::zeroed_f64_vector(kScalarRows);
    for (std::size_t k = 0; k < kScalarRows; ++k) out[k] = ops.f[k] * 3.0;
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kScalarRows));
}

void BM_PlainLoopPow(benchmark::State& state) {
  const ScalarOperands& ops = scalar_operands();
  for (auto _ : state) {
    std::vector<double> out(kScalarRows);
    for (std::size_t k = 0; k < kScalarRows; ++k) out[k] = std::pow(ops.f[k], 1.5);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kScalarRows));
}

void BM_PlainLoopIntFloorDiv(benchmark::State& state) {
  const ScalarOperands& ops = scalar_operands();
  for (auto _ : state) {
    std::vector<std::int64_t> out(kScalarRows);
    for (std::size_t k = 0; k < kScalarRows; ++k) out[k] = qv::columnar::int_floordiv(ops.i[k], 7);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kScalarRows));
}

void run_scalar_op(benchmark::State& state, const qv::columnar::Column& column, const qv::types::Scalar& s,
                   qv::columnar::ArithOp op, std::uint64_t workers) {
  qv::columnar::test_hooks::set_worker_count(workers);
  state.counters["workers"] = static_cast<double>(qv::columnar::worker_pool_size());
  for (auto _ : state) {
    auto r = qv::columnar::column_scalar_arith(column, s, op, false);
    benchmark::DoNotOptimize(r);
  }
  qv::columnar::test_hooks::set_worker_count(0);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kScalarRows));
}

using qv::columnar::ArithOp;
using qv::types::Scalar;

void BM_ScalarMulOneWorker(benchmark::State& state) {
  run_scalar_op(state, scalar_operands().fcol, Scalar::float64(3.0), ArithOp::mul, 1);
}
void BM_ScalarDivOneWorker(benchmark::State& state) {
  run_scalar_op(state, scalar_operands().fcol, Scalar::float64(3.0), ArithOp::div, 1);
}
// worker count 0: the processor count, which the gate caps at 8.
void BM_ScalarPowOneWorker(benchmark::State& state) {
  run_scalar_op(state, scalar_operands().fcol, Scalar::float64(1.5), ArithOp::pow, 1);
}
void BM_ScalarPowParallel(benchmark::State& state) {
  run_scalar_op(state, scalar_operands().fcol, Scalar::float64(1.5), ArithOp::pow, 0);
}
void BM_IntFloatModOneWorker(benchmark::State& state) {
  run_scalar_op(state, scalar_operands().mid, Scalar::float64(3.5), ArithOp::mod, 1);
}
void BM_IntFloatModParallel(benchmark::State& state) {
  run_scalar_op(state, scalar_operands().mid, Scalar::float64(3.5), ArithOp::mod, 0);
}
void BM_IntFloorDivOneWorker(benchmark::State& state) {
  run_scalar_op(state, scalar_operands().icol, Scalar::int64(7), ArithOp::floordiv, 1);
}
void BM_IntFloorDivParallel(benchmark::State& state) {
  run_scalar_op(state, scalar_operands().icol, Scalar::int64(7), ArithOp::floordiv, 0);
}
void BM_ColumnSqrt(benchmark::State& state) {
  const ScalarOperands& ops = scalar_operands();
  for (auto _ : state) {
    auto r = qv::columnar::column_sqrt(ops.fcol);
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kScalarRows));
}

}  // namespace

BENCHMARK(BM_PlainLoopScalarMul)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainLoopScalarMulSameAlloc)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScalarMulOneWorker)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScalarDivOneWorker)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainLoopPow)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScalarPowOneWorker)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScalarPowParallel)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IntFloatModOneWorker)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IntFloatModParallel)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainLoopIntFloorDiv)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IntFloorDivOneWorker)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IntFloorDivParallel)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ColumnSqrt)->Unit(benchmark::kMillisecond)->UseRealTime();
