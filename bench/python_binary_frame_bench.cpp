// The sum of two frames against numpy's sum of two blocks of the same shape (compare
// each Engine* benchmark with NumpyAddBlocks in one run): 100 float64 columns of
// 100,000 rows, with equal labels, and with the right rows shifted so that they need
// aligning.
#include <Python.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "columnar/storage/column_build.h"
#include "frame/binary/frame_arith_ops.h"
#include "frame/model/data_frame.h"
#include "index/index_build.h"
#include "python_bench_support.h"

namespace {

constexpr std::int64_t kRows = 100'000;
constexpr std::int64_t kColumns = 100;

// kColumns float64 columns c0 .. c99 over the rows first .. first + kRows - 1.
qv::frame::DataFrame float_frame(std::int64_t first, std::uint64_t seed) {
  std::vector<std::pair<std::string, qv::columnar::Column>> pairs;
  qv::frame::NameList names;
  std::uint64_t x = seed * 0x9E3779B97F4A7C15ULL + 1;
  for (std::int64_t c = 0; c < kColumns; ++c) {
    std::vector<double> v(kRows);
    for (double& d : v) {
      x ^= x << 13, x ^= x >> 7, x ^= x << 17;
      d = static_cast<double>(x >> 11) * 0x1.0p-53;
    }
    names.push_back("c" + std::to_string(c));
    pairs.emplace_back(names.back(), qv::columnar::column_from_f64_vec(std::move(v)));
  }
  qv::index::Index rows =
      first == 0 ? qv::index::default_range_index(kRows) : qv::index::index_from_unit_range(first, kRows);
  return qv::frame::frame_from_store(std::move(rows), std::nullopt,
                                     qv::frame::column_store_from_pairs(std::move(pairs)), std::move(names),
                                     std::nullopt);
}

void NumpyAddBlocks(benchmark::State& state) {
  qv::bench::run_python(state, "import numpy as np",
                        "rng = np.random.default_rng(1)\n"
                        "A = rng.random((100000, 100))\n"
                        "B = rng.random((100000, 100))\n",
                        "A + B");
}

void EngineFrameAddEqualLabels(benchmark::State& state) {
  const qv::frame::DataFrame a = float_frame(0, 1), b = float_frame(0, 2);
  for (auto _ : state) {
    qv::frame::DataFrame sum = qv::frame::frame_arith(a, b, qv::columnar::ArithOp::add);
    benchmark::DoNotOptimize(sum);
  }
}

void EngineFrameAddShiftedRows(benchmark::State& state) {
  const qv::frame::DataFrame a = float_frame(0, 1), b = float_frame(1000, 2);
  for (auto _ : state) {
    qv::frame::DataFrame sum = qv::frame::frame_arith(a, b, qv::columnar::ArithOp::add);
    benchmark::DoNotOptimize(sum);
  }
}

BENCHMARK(NumpyAddBlocks)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(EngineFrameAddEqualLabels)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(EngineFrameAddShiftedRows)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
