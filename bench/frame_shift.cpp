// Shifts: a 64 x 2^17 Float64 frame on one worker against every processor, and one
// 10^7-row Float64 Series against a single memmove of its values.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "columnar/parallel/worker_pool.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/test_hooks.h"
#include "frame/model/data_frame.h"
#include "frame/select/shift.h"
#include "index/index_build.h"

namespace {
namespace frame_shift_bench {

using namespace qv::frame;

DataFrame float_frame(std::uint64_t cols, std::uint64_t rows) {
  NameList names;
  std::vector<std::pair<std::string, Column>> pairs;
  for (std::uint64_t j = 0; j < cols; ++j) {
    std::vector<double> v(rows);
    for (std::uint64_t r = 0; r < rows; ++r) v[r] = static_cast<double>(r + j) * 0.5;
    names.push_back("c" + std::to_string(j));
    pairs.emplace_back(names.back(), qv::columnar::column_from_f64_vec(std::move(v)));
  }
  return frame_from_store(qv::index::default_range_index(static_cast<std::int64_t>(rows)), std::nullopt,
                          column_store_from_pairs(std::move(pairs)), names, std::nullopt);
}

constexpr std::uint64_t kSeriesRows = 10'000'000;

std::vector<double> series_values() {
  std::vector<double> v(kSeriesRows);
  for (std::uint64_t r = 0; r < kSeriesRows; ++r) v[r] = static_cast<double>(r) * 0.25;
  return v;
}

// Arg 1: one worker (the calling thread); arg 0: every processor.
void BM_FrameShift64x2p17(benchmark::State& state) {
  static const DataFrame f = float_frame(64, std::uint64_t{1} << 17);
  qv::columnar::test_hooks::set_worker_count(static_cast<std::uint64_t>(state.range(0)));
  for (auto _ : state) {
    DataFrame r = frame_shift(f, 3);
    benchmark::DoNotOptimize(r);
  }
  state.counters["workers"] = static_cast<double>(qv::columnar::worker_pool_size());
  qv::columnar::test_hooks::set_worker_count(0);
}
BENCHMARK(BM_FrameShift64x2p17)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SeriesShiftF64(benchmark::State& state) {
  static const Series s = series_new_named("s", qv::index::default_range_index(kSeriesRows),
                                           qv::columnar::column_from_f64_vec(series_values()));
  for (auto _ : state) {
    Series r = series_shift(s, 3);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_SeriesShiftF64)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: a fresh, untouched buffer and one memmove of the values.
void BM_SeriesShiftMemmoveFloor(benchmark::State& state) {
  static const std::vector<double> src = series_values();
  for (auto _ : state) {
    std::unique_ptr<double[]> out(new double[src.size()]);
    std::memmove(out.get() + 3, src.data(), (src.size() - 3) * sizeof(double));
    benchmark::DoNotOptimize(out.get());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SeriesShiftMemmoveFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace frame_shift_bench
}  // namespace
