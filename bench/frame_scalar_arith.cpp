// A frame with one scalar: the integer route, the float route (column-parallel) and
// the element-split modulo of a narrow frame; one worker against every processor.
#include <benchmark/benchmark.h>

#include "columnar/parallel/worker_pool.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/test_hooks.h"
#include "frame/binary/frame_arith.h"
#include "frame/model/data_frame.h"
#include "index/index_build.h"

namespace {
namespace frame_scalar_arith_bench {

using namespace qv::frame;
using qv::types::Scalar;

DataFrame scalar_bench_frame(std::uint64_t cols, std::uint64_t rows, bool floats) {
  NameList names;
  std::vector<std::pair<std::string, Column>> pairs;
  for (std::uint64_t j = 0; j < cols; ++j) {
    names.push_back("c" + std::to_string(j));
    if (floats) {
      std::vector<double> v(rows);
      for (std::uint64_t r = 0; r < rows; ++r) v[r] = static_cast<double>((r * 7 + j) % 1000) - 499.25;
      pairs.emplace_back(names.back(), qv::columnar::column_from_f64_vec(std::move(v)));
    } else {
      std::vector<std::int64_t> v(rows);
      for (std::uint64_t r = 0; r < rows; ++r) v[r] = static_cast<std::int64_t>((r * 7 + j) % 1000) - 499;
      pairs.emplace_back(names.back(), qv::columnar::column_from_i64_vec(std::move(v)));
    }
  }
  return frame_from_store(qv::index::default_range_index(static_cast<std::int64_t>(rows)), std::nullopt,
                          column_store_from_pairs(std::move(pairs)), names, std::nullopt);
}

template <class Run>
void timed(benchmark::State& state, const Run& run) {
  qv::columnar::test_hooks::set_worker_count(static_cast<std::uint64_t>(state.range(0)));
  for (auto _ : state) {
    DataFrame r = run();
    benchmark::DoNotOptimize(r);
  }
  state.counters["workers"] = static_cast<double>(qv::columnar::worker_pool_size());
  qv::columnar::test_hooks::set_worker_count(0);
}

// Arg 1: the calling thread only; arg 0: every processor.
void BM_FrameIntPlusInt64x2p17(benchmark::State& state) {
  static const DataFrame f = scalar_bench_frame(64, std::uint64_t{1} << 17, false);
  timed(state, [] { return frame_scalar_arith(f, Scalar::int64(3), ArithOp::add, false); });
}
void BM_FrameFloatTimesFloat64x2p17(benchmark::State& state) {
  static const DataFrame f = scalar_bench_frame(64, std::uint64_t{1} << 17, true);
  timed(state, [] { return frame_scalar_arith(f, Scalar::float64(1.5), ArithOp::mul, false); });
}
void BM_FrameFloatModFloat2x2p21(benchmark::State& state) {
  static const DataFrame f = scalar_bench_frame(2, std::uint64_t{1} << 21, true);
  timed(state, [] { return frame_scalar_arith(f, Scalar::float64(7.0), ArithOp::mod, false); });
}
void BM_FrameRsubFloat64x2p17(benchmark::State& state) {
  static const DataFrame f = scalar_bench_frame(64, std::uint64_t{1} << 17, true);
  timed(state, [] { return frame_scalar_arith(f, Scalar::float64(1.0), ArithOp::floordiv, true); });
}
BENCHMARK(BM_FrameIntPlusInt64x2p17)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameFloatTimesFloat64x2p17)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameFloatModFloat2x2p21)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameRsubFloat64x2p17)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace frame_scalar_arith_bench
}  // namespace
