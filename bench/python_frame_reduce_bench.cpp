// Column sums of a wide float frame beside numpy's column sums of the same shape held in
// Fortran order (each column contiguous, as the frame holds it); compare
// FrameColumnSum* with its Numpy* twin in one run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "columnar/parallel/worker_pool.h"
#include "columnar/storage/column_build.h"
#include "frame/model/data_frame.h"
#include "frame/reductions/column_reduce.h"
#include "index/index_build.h"
#include "python_bench_support.h"

namespace {

constexpr std::uint64_t kColumns = 64;
constexpr std::uint64_t kRows = std::uint64_t{1} << 17;

constexpr const char* kImports = "import numpy as np";
constexpr const char* kArray =
    "a = np.asfortranarray(np.random.default_rng(7).standard_normal((2**17, 64)))\n"
    "a.sum(axis=0)\n";

void NumpyColumnSum64x2e17(benchmark::State& state) {
  qv::bench::run_python(state, kImports, kArray, "a.sum(axis=0)");
}
BENCHMARK(NumpyColumnSum64x2e17)->Unit(benchmark::kMillisecond)->UseRealTime();

qv::frame::DataFrame wide_float_frame() {
  std::vector<std::pair<std::string, qv::columnar::Column>> pairs;
  qv::frame::NameList names;
  std::uint64_t state = 0x9E3779B97F4A7C15ULL;
  for (std::uint64_t j = 0; j < kColumns; ++j) {
    std::vector<double> values(kRows);
    for (double& x : values) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      x = static_cast<double>(state >> 11) * 0x1.0p-53 - 0.5;
    }
    names.push_back("c" + std::to_string(j));
    pairs.emplace_back(names.back(), qv::columnar::column_from_f64_vec(std::move(values)));
  }
  return qv::frame::frame_from_store(qv::index::default_range_index(static_cast<std::int64_t>(kRows)), std::nullopt,
                                     qv::frame::column_store_from_pairs(std::move(pairs)), std::move(names),
                                     std::nullopt);
}

void FrameColumnSum64x2e17(benchmark::State& state) {
  const qv::frame::DataFrame frame = wide_float_frame();
  for (auto _ : state) {
    qv::frame::Series s = qv::frame::reduce_columns_by_name(frame, "sum");
    benchmark::DoNotOptimize(s);
  }
  state.counters["workers"] = static_cast<double>(qv::columnar::worker_pool_size());
}
BENCHMARK(FrameColumnSum64x2e17)->Unit(benchmark::kMillisecond)->UseRealTime();

void FrameColumnMean64x2e17(benchmark::State& state) {
  const qv::frame::DataFrame frame = wide_float_frame();
  for (auto _ : state) {
    qv::frame::Series s = qv::frame::reduce_columns_by_name(frame, "mean");
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(FrameColumnMean64x2e17)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
