// Distinct counts and modes along columns: 16 Float64 columns x 2^17 rows on one worker
// against every processor, and the all-distinct float check over 10^6 values.
#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

#include "columnar/parallel/worker_pool.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/test_hooks.h"
#include "frame/model/data_frame.h"
#include "frame/reductions/mode.h"
#include "frame/reductions/nunique.h"
#include "frame/reductions/value_count_kernels.h"
#include "index/index_build.h"

namespace {
namespace frame_nunique_mode_bench {

using namespace qv::frame;

// Values repeat every 4,099 rows, so both the counts and the modes have real work.
DataFrame float_frame(std::uint64_t cols, std::uint64_t rows) {
  NameList names;
  std::vector<std::pair<std::string, Column>> pairs;
  for (std::uint64_t j = 0; j < cols; ++j) {
    std::vector<double> v(rows);
    for (std::uint64_t r = 0; r < rows; ++r) v[r] = static_cast<double>((r * 7 + j) % 4099) * 0.5;
    names.push_back("c" + std::to_string(j));
    pairs.emplace_back(names.back(), qv::columnar::column_from_f64_vec(std::move(v)));
  }
  return frame_from_store(qv::index::default_range_index(static_cast<std::int64_t>(rows)), std::nullopt,
                          column_store_from_pairs(std::move(pairs)), names, std::nullopt);
}

const DataFrame& frame16() {
  static const DataFrame f = float_frame(16, std::uint64_t{1} << 17);
  return f;
}

// Arg 1: one worker (the calling thread); arg 0: every processor.
void BM_FrameNuniqueColumns16x2p17(benchmark::State& state) {
  qv::columnar::test_hooks::set_worker_count(static_cast<std::uint64_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(frame_nunique(frame16(), 0, true));
  state.counters["workers"] = static_cast<double>(qv::columnar::worker_pool_size());
  qv::columnar::test_hooks::set_worker_count(0);
}
BENCHMARK(BM_FrameNuniqueColumns16x2p17)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FrameModeColumns16x2p17(benchmark::State& state) {
  qv::columnar::test_hooks::set_worker_count(static_cast<std::uint64_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(frame_mode(frame16(), 0, false, true));
  state.counters["workers"] = static_cast<double>(qv::columnar::worker_pool_size());
  qv::columnar::test_hooks::set_worker_count(0);
}
BENCHMARK(BM_FrameModeColumns16x2p17)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ValueCountsF64AllUnique1e6(benchmark::State& state) {
  std::vector<double> v(1'000'000);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<double>(i) * 1.25 - 3.0;
  for (auto _ : state) benchmark::DoNotOptimize(value_counts_f64_all_unique(v));
}
BENCHMARK(BM_ValueCountsF64AllUnique1e6)->Unit(benchmark::kMillisecond);

}  // namespace frame_nunique_mode_bench
}  // namespace
