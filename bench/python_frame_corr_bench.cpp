// Pearson correlation of a frame against numpy's corrcoef of the same block (compare
// EnginePearsonDense with NumpyCorrcoef in one run): 32 float64 columns of 10^6 rows.
// The engine's result is lazy, so every iteration reads its columns. EnginePearsonHole
// puts one NaN in one column, which takes the pairwise-complete kernel instead.
#include <Python.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "columnar/storage/column.h"
#include "columnar/storage/column_build.h"
#include "frame/model/column_labels.h"
#include "frame/model/data_frame.h"
#include "frame/reductions/corr_pearson.h"
#include "index/index_build.h"
#include "python_bench_support.h"

namespace {

constexpr std::int64_t kRows = 1'000'000;
constexpr std::int64_t kColumns = 32;

qv::frame::DataFrame float_frame(bool hole) {
  std::vector<std::pair<std::string, qv::columnar::Column>> pairs;
  qv::frame::NameList names;
  std::uint64_t x = 0x9E3779B97F4A7C15ULL;
  for (std::int64_t c = 0; c < kColumns; ++c) {
    std::vector<double> v(kRows);
    for (double& d : v) {
      x ^= x << 13, x ^= x >> 7, x ^= x << 17;
      d = static_cast<double>(x >> 11) * 0x1.0p-53;
    }
    if (hole && c == 3) v[17] = std::numeric_limits<double>::quiet_NaN();
    names.push_back("c" + std::to_string(c));
    pairs.emplace_back(names.back(), qv::columnar::column_from_f64_vec(std::move(v)));
  }
  return qv::frame::frame_from_store(qv::index::default_range_index(kRows), std::nullopt,
                                     qv::frame::column_store_from_pairs(std::move(pairs)), std::move(names),
                                     std::nullopt);
}

void read_all(const qv::frame::DataFrame& r) {
  for (std::uint64_t j = 0; j < qv::frame::frame_shape(r).second; ++j)
    benchmark::DoNotOptimize(qv::columnar::column_values(*qv::frame::frame_column_at(r, j)).data());
}

void NumpyCorrcoef(benchmark::State& state) {
  qv::bench::run_python(state, "import numpy as np",
                        "rng = np.random.default_rng(1)\n"
                        "a = rng.random((1000000, 32))\n",
                        "np.corrcoef(a, rowvar=False)");
}

void EnginePearsonDense(benchmark::State& state) {
  const qv::frame::DataFrame f = float_frame(false);
  for (auto _ : state) read_all(qv::frame::frame_corr_pearson(f, 1, false));
}

void EnginePearsonHole(benchmark::State& state) {
  const qv::frame::DataFrame f = float_frame(true);
  for (auto _ : state) read_all(qv::frame::frame_corr_pearson(f, 1, false));
}

BENCHMARK(NumpyCorrcoef)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(EnginePearsonDense)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(EnginePearsonHole)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

namespace {

// The lazy result alone: the dense gate's pass over the values, no matrix.
void EnginePearsonGateOnly(benchmark::State& state) {
  const qv::frame::DataFrame f = float_frame(false);
  for (auto _ : state) benchmark::DoNotOptimize(qv::frame::frame_corr_pearson(f, 1, false));
}

BENCHMARK(EnginePearsonGateOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
