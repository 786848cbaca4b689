// Column-parallel abs: 64 Float64 columns x 2^17 rows, one worker against all of them.
#include <benchmark/benchmark.h>

#include "columnar/storage/column_build.h"
#include "columnar/storage/test_hooks.h"
#include "columnar/parallel/worker_pool.h"
#include "frame/model/data_frame.h"
#include "frame/model/frame_unary.h"
#include "index/index_build.h"

namespace {

using namespace qv::frame;

DataFrame signed_frame(std::uint64_t cols, std::uint64_t rows) {
  NameList names;
  std::vector<std::pair<std::string, Column>> pairs;
  for (std::uint64_t j = 0; j < cols; ++j) {
    std::vector<double> v(rows);
    for (std::uint64_t r = 0; r < rows; ++r) v[r] = (r % 2 ? -1.0 : 1.0) * static_cast<double>(r + j);
    names.push_back("c" + std::to_string(j));
    pairs.emplace_back(names.back(), qv::columnar::column_from_f64_vec(std::move(v)));
  }
  return frame_from_store(qv::index::default_range_index(static_cast<std::int64_t>(rows)), std::nullopt,
                          column_store_from_pairs(std::move(pairs)), names, std::nullopt);
}

// Arg 1: one worker (the calling thread); arg 0: every processor.
void BM_FrameAbs64x2p17(benchmark::State& state) {
  static const DataFrame f = signed_frame(64, std::uint64_t{1} << 17);
  qv::columnar::test_hooks::set_worker_count(static_cast<std::uint64_t>(state.range(0)));
  for (auto _ : state) {
    DataFrame r = frame_abs(f);
    benchmark::DoNotOptimize(r);
  }
  state.counters["workers"] = static_cast<double>(qv::columnar::worker_pool_size());
  qv::columnar::test_hooks::set_worker_count(0);
}
BENCHMARK(BM_FrameAbs64x2p17)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
