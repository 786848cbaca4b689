// Casting 10^7 float64 values to text: one worker against 2, 4 and 8; and 10^7 int64
// values to the int8 width against a plain wrapping loop.
//
// The parallel path should reach at least half of the ideal speed-up (workers x the
// one-worker speed). Each run includes joining the chunk buffers and building the text
// column (its UTF-8 check included), as a caller sees it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "columnar/cast/cast.h"
#include "columnar/cast/narrow_cast.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/test_hooks.h"
#include "columnar/parallel/worker_pool.h"
#include "dot_kernel/output_buffer.h"

namespace {

using qv::columnar::Column;

constexpr std::size_t kCastRows = 10'000'000;

// Mixed magnitudes, so texts run from short integers to 17 significant digits.
const Column& mixed_float_column() {
  static const Column column = [] {
    std::mt19937_64 rng(20240502);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> values(kCastRows);
    for (std::size_t i = 0; i < kCastRows; ++i) {
      switch (i % 4) {
        case 0: values[i] = unit(rng); break;                                      // 0.123…
        case 1: values[i] = static_cast<double>(rng() % 100000); break;           // 12345.0
        case 2: values[i] = unit(rng) * 1e6; break;                               // 123456.789…
        default: values[i] = (unit(rng) - 0.5) * 1e-9; break;                     // exponent form
      }
    }
    return qv::columnar::column_from_f64_vec(std::move(values));
  }();
  return column;
}

void BM_Float64ToText(benchmark::State& state) {
  const auto workers = static_cast<std::uint64_t>(state.range(0));
  const Column& column = mixed_float_column();
  qv::columnar::test_hooks::set_worker_count(workers);
  for (auto _ : state) {
    Column text = qv::columnar::column_astype(column, qv::types::DTypeKind::Utf8);
    benchmark::DoNotOptimize(text);
  }
  qv::columnar::test_hooks::set_worker_count(0);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCastRows));
  state.counters["workers"] = static_cast<double>(workers);
}

BENCHMARK(BM_Float64ToText)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

const Column& int_column() {
  static const Column column = [] {
    std::vector<std::int64_t> values(kCastRows);
    for (std::size_t i = 0; i < kCastRows; ++i) values[i] = static_cast<std::int64_t>(i * 7919);
    return qv::columnar::column_from_i64_vec(std::move(values));
  }();
  return column;
}

void BM_Int64ToInt8Width(benchmark::State& state) {
  for (auto _ : state) {
    Column c = qv::columnar::column_cast_narrow(int_column(), qv::types::NarrowWidth::Int8, false);
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_Int64ToInt8Width)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same wrap as a loop that allocates its result: the floor of the cast.
void BM_PlainLoopInt8Wrap(benchmark::State& state) {
  const auto values = qv::columnar::column_i64_slice(int_column());
  for (auto _ : state) {
    std::vector<std::int64_t> out = qv::dot::zeroed_i64_vector(values->size());
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::int8_t>((*values)[i]);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_PlainLoopInt8Wrap)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
