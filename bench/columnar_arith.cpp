// column + column over 10^7 float64: one worker against a plain C++ loop that also
// allocates its result, and the parallel run against one worker. Each run allocates,
// computes and builds a new column, so the figures include the column's own costs.
//
// Read: ColumnAddOneWorker / PlainLoopAdd (target <= 1.2), and
// ColumnAddOneWorker / ColumnAddParallel against the worker count (target >= 0.5 x).
// PlainLoopAddSameAlloc allocates its output as the kernels do (huge-page hint), so
// it isolates the column overhead from the allocation; the mod runs show the fan-out
// where the work is compute-bound rather than memory-bound.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <thread>
#include <random>
#include <vector>

#include "columnar/storage/column.h"
#include "columnar/arith/column_arith.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/test_hooks.h"
#include "columnar/parallel/worker_pool.h"
#include "dot_kernel/output_buffer.h"

namespace {

constexpr std::size_t kArithRows = 10'000'000;

struct Operands {
  std::vector<double> a, b;
  qv::columnar::Column left, right;
  static std::vector<double> random_values(std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> dist(-1e6, 1e6);
    std::vector<double> v(kArithRows);
    for (double& x : v) x = dist(rng);
    return v;
  }
  Operands()
      : a(random_values(1)),
        b(random_values(2)),
        left(qv::columnar::column_from_f64_vec(a)),
        right(qv::columnar::column_from_f64_vec(b)) {}
};

Operands& operands() {
  static Operands ops;
  return ops;
}

void BM_PlainLoopAdd(benchmark::State& state) {
  const Operands& ops = operands();
  for (auto _ : state) {
    std::vector<double> out(kArithRows);
    for (std::size_t i = 0; i < kArithRows; ++i) out[i] = ops.a[i] + ops.b[i];
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kArithRows));
}

void BM_PlainLoopAddSameAlloc(benchmark::State& state) {
  const Operands& ops = operands();
  for (auto _ : state) {
    std::vector<double> out = qv::dot::zeroed_f64_vector(kArithRows);
    for (std::size_t i = 0; i < kArithRows; ++i) out[i] = ops.a[i] + ops.b[i];
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kArithRows));
}

void run_column_op(benchmark::State& state, qv::columnar::ArithOp op, std::uint64_t workers) {
  const Operands& ops = operands();
  qv::columnar::test_hooks::set_worker_count(workers);
  state.counters["workers"] = static_cast<double>(qv::columnar::worker_pool_size());
  for (auto _ : state) {
    qv::columnar::Column sum = qv::columnar::column_binary_arith(ops.left, ops.right, op);
    benchmark::DoNotOptimize(sum);
  }
  qv::columnar::test_hooks::set_worker_count(0);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kArithRows));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kArithRows * 3 * sizeof(double)));
}

// The same bytes as column + column moves (two 8-byte reads and one 8-byte write per
// row: 240 MB) through plain memcpy, on 1 and on 8 threads: the bandwidth ceiling that
// a memory-bound add cannot beat. The add runs report the same bytes per second.
void BM_MemcpySameBytes(benchmark::State& state) {
  const auto threads = static_cast<std::size_t>(state.range(0));
  const std::size_t bytes = kArithRows * sizeof(double) * 3 / 2;  // read + write = 240 MB
  static std::vector<char> src(kArithRows * sizeof(double) * 3 / 2, 1);
  std::vector<char> dst = [&] {
    std::vector<char> v(bytes);
    return v;
  }();
  for (auto _ : state) {
    std::vector<std::thread> pool;
    const std::size_t part = (bytes + threads - 1) / threads;
    for (std::size_t t = 0; t < threads; ++t) {
      pool.emplace_back([&, t] {
        const std::size_t start = std::min(bytes, t * part), len = std::min(part, bytes - start);
        std::memcpy(dst.data() + start, src.data() + start, len);
      });
    }
    for (auto& th : pool) th.join();
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes * 2));
}

using qv::columnar::ArithOp;
void BM_ColumnAddOneWorker(benchmark::State& state) { run_column_op(state, ArithOp::add, 1); }
// The processor count; the gate caps it at 8.
void BM_ColumnAddParallel(benchmark::State& state) { run_column_op(state, ArithOp::add, 0); }
void BM_ColumnModOneWorker(benchmark::State& state) { run_column_op(state, ArithOp::mod, 1); }
void BM_ColumnModParallel(benchmark::State& state) { run_column_op(state, ArithOp::mod, 0); }

}  // namespace

BENCHMARK(BM_PlainLoopAdd)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainLoopAddSameAlloc)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MemcpySameBytes)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ColumnAddOneWorker)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ColumnAddParallel)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ColumnModOneWorker)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ColumnModParallel)->Unit(benchmark::kMillisecond)->UseRealTime();

// Text % text over 200,000 rows fails on the first row; the zero-divisor scan before it
// must not cost more than the failing text + text does.
namespace {
constexpr std::size_t kTextRows = 200'000;
qv::columnar::Column text_operand() {
  std::vector<qv::types::Scalar> v;
  v.reserve(kTextRows);
  for (std::size_t i = 0; i < kTextRows; ++i) v.push_back(qv::types::Scalar::utf8(i % 2 ? "x" : "y"));
  return qv::columnar::column_new(qv::types::DType(qv::types::DTypeKind::Utf8), std::move(v));
}
void run_text_op(benchmark::State& state, qv::columnar::ArithOp op) {
  static const qv::columnar::Column texts = text_operand();
  for (auto _ : state) {
    try {
      benchmark::DoNotOptimize(qv::columnar::column_binary_arith(texts, texts, op));
    } catch (const std::exception&) {
    }
  }
}
void BM_TextAddTextFails(benchmark::State& state) { run_text_op(state, qv::columnar::ArithOp::add); }
void BM_TextModTextFails(benchmark::State& state) { run_text_op(state, qv::columnar::ArithOp::mod); }
}  // namespace
BENCHMARK(BM_TextAddTextFails)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextModTextFails)->Unit(benchmark::kMillisecond);
