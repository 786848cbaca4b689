// Row median of 10^6 x 5 float64: numpy's median along axis 1 beside the engine's row
// median over the same shape of data; compare the pair of one run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "columnar/storage/column_build.h"
#include "frame/model/column_store.h"
#include "frame/model/data_frame.h"
#include "frame/reductions/row_median.h"
#include "index/index_build.h"
#include "python_bench_support.h"

namespace {

constexpr std::int64_t kRows = 1000000;
constexpr int kCols = 5;

void NumpyMedianAxis1_1e6x5(benchmark::State& state) {
  qv::bench::run_python(state, "import numpy as np", "a = np.random.default_rng(3).random((10**6, 5))",
                        "np.median(a, axis=1)");
}
BENCHMARK(NumpyMedianAxis1_1e6x5)->Unit(benchmark::kMillisecond)->UseRealTime();

qv::frame::DataFrame random_frame() {
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> real(0.0, 1.0);
  std::vector<std::pair<std::string, qv::frame::Column>> pairs;
  qv::frame::NameList names;
  for (int c = 0; c < kCols; ++c) {
    std::vector<double> v(kRows);
    for (double& x : v) x = real(rng);
    names.push_back("c" + std::to_string(c));
    pairs.emplace_back(names.back(), qv::columnar::column_from_f64_vec(std::move(v)));
  }
  return qv::frame::frame_from_store(qv::index::default_range_index(kRows), std::nullopt,
                                     qv::frame::column_store_from_pairs(std::move(pairs)), std::move(names),
                                     std::nullopt);
}

void EngineRowMedian1e6x5(benchmark::State& state) {
  const qv::frame::DataFrame frame = random_frame();
  for (auto _ : state) benchmark::DoNotOptimize(qv::frame::frame_row_median(frame));
}
BENCHMARK(EngineRowMedian1e6x5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
