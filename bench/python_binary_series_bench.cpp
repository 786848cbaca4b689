// Series arithmetic in the engine beside numpy's `a + b` over the same float64 values;
// compare the pairs of one run. The engine side is timed in C++ (no Python wrapping):
// equal indexes (identity route; one index shared, and two built apart), two overlapping unit ranges of 10^7 rows each
// (unit-range route), and the unit-range kernel on its own.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "columnar/arith/aligned_arith.h"
#include "columnar/storage/column_build.h"
#include "frame/binary/series_arith.h"
#include "frame/model/series.h"
#include "index/index_build.h"
#include "python_bench_support.h"
#include "types/error.h"

namespace {

using qv::columnar::Column;
using qv::frame::Series;

constexpr std::int64_t kRows = 10'000'000;

Column random_floats(std::int64_t n, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> dist(0.0, 1.0);
  std::vector<double> v(static_cast<std::size_t>(n));
  for (double& x : v) x = dist(rng);
  return qv::columnar::column_from_f64_vec(std::move(v));
}

Series on_unit_range(std::int64_t first, std::int64_t n, std::uint64_t seed) {
  return qv::frame::series_new(qv::index::LabelName{}, qv::index::index_from_unit_range(first, n),
                               random_floats(n, seed));
}

void NumpyAdd1e7(benchmark::State& state) {
  qv::bench::run_python(state, "import numpy as np",
                        "rng = np.random.default_rng(1)\na = rng.random(10**7)\nb = rng.random(10**7)\n", "a + b");
}
BENCHMARK(NumpyAdd1e7)->Unit(benchmark::kMillisecond)->UseRealTime();

void SeriesAddEqualIndex1e7(benchmark::State& state) {
  const Series a = on_unit_range(0, kRows, 1);
  Series b = on_unit_range(0, kRows, 2);
  b.index = a.index;
  for (auto _ : state) {
    Series r = qv::frame::series_add_core(a, b);
    benchmark::DoNotOptimize(&r);
  }
}
BENCHMARK(SeriesAddEqualIndex1e7)->Unit(benchmark::kMillisecond)->UseRealTime();

// Two indexes built apart: the equality of equal ranges is answered from their spans.
void SeriesAddEqualRangesBuiltApart1e7(benchmark::State& state) {
  const Series a = on_unit_range(0, kRows, 1);
  const Series b = on_unit_range(0, kRows, 2);
  for (auto _ : state) {
    Series r = qv::frame::series_add_core(a, b);
    benchmark::DoNotOptimize(&r);
  }
}
BENCHMARK(SeriesAddEqualRangesBuiltApart1e7)->Unit(benchmark::kMillisecond)->UseRealTime();

void SeriesAddOverlappingRanges1e7(benchmark::State& state) {
  const Series a = on_unit_range(0, kRows, 1);
  const Series b = on_unit_range(kRows / 2, kRows, 2);
  try {
    for (auto _ : state) {
      Series r = qv::frame::series_add_core(a, b);
      benchmark::DoNotOptimize(&r);
    }
  } catch (const qv::Panic& p) {
    state.SkipWithError(p.what());
  }
}
BENCHMARK(SeriesAddOverlappingRanges1e7)->Unit(benchmark::kMillisecond)->UseRealTime();

void UnitRangeKernel1e7(benchmark::State& state) {
  const Column a = random_floats(kRows, 1);
  const Column b = random_floats(kRows, 2);
  const std::int64_t h = kRows / 2;
  for (auto _ : state) {
    Column r = qv::columnar::unit_range_f64_arith(a, b, 0, kRows - 1, h, h + kRows - 1, 0, h + kRows - 1,
                                                  qv::columnar::ArithOp::add);
    benchmark::DoNotOptimize(&r);
  }
}
BENCHMARK(UnitRangeKernel1e7)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
