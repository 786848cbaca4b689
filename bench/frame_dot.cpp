// The matrix product of two frames: the pooled path against the packed fallback on the
// same finite float64 data (1000 x 500 times 500 x 500), and the fallback's own case
// of a frame holding a NaN.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "columnar/storage/column_build.h"
#include "frame/binary/frame_dot.h"
#include "frame/model/data_frame.h"
#include "index/index_build.h"

namespace {
namespace frame_dot_bench {

using namespace qv::frame;

constexpr std::uint64_t kRows = 1000;
constexpr std::uint64_t kInner = 500;
constexpr std::uint64_t kCols = 500;

DataFrame float_frame(std::uint64_t rows, std::uint64_t cols, double phase, bool with_nan) {
  NameList names;
  std::vector<std::pair<std::string, Column>> pairs;
  for (std::uint64_t j = 0; j < cols; ++j) {
    std::vector<double> v(rows);
    for (std::uint64_t i = 0; i < rows; ++i) v[i] = std::sin(phase + static_cast<double>(i * 7 + j * 13));
    if (with_nan && j == 0) v[0] = NAN;
    names.push_back(std::to_string(j));
    pairs.emplace_back(names.back(), qv::columnar::column_from_f64_vec(std::move(v)));
  }
  return frame_from_store(qv::index::default_range_index(static_cast<std::int64_t>(rows)), std::nullopt,
                          column_store_from_pairs(std::move(pairs)), names, std::nullopt);
}

void run(benchmark::State& state, bool fallback, bool with_nan) {
  const DataFrame a = float_frame(kRows, kInner, 0.0, with_nan);
  const DataFrame b = float_frame(kInner, kCols, 1.0, false);
  dot_test_hooks::force_fallback(fallback);
  for (auto _ : state) benchmark::DoNotOptimize(frame_dot(a, b, DotPairing::ByPosition));
  dot_test_hooks::force_fallback(false);
  state.counters["madd/s"] = benchmark::Counter(static_cast<double>(kRows * kInner * kCols),
                                                benchmark::Counter::kIsIterationInvariantRate);
}

void BM_FrameDotPooled(benchmark::State& state) { run(state, false, false); }
void BM_FrameDotFallback(benchmark::State& state) { run(state, true, false); }
void BM_FrameDotFallbackWithNaN(benchmark::State& state) { run(state, false, true); }

BENCHMARK(BM_FrameDotPooled)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameDotFallback)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameDotFallbackWithNaN)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace frame_dot_bench
}  // namespace
