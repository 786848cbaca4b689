// Row takes of a wide float64 frame against a plain per-column gather loop, and a
// stride mask against the general gather of the same rows.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "columnar/parallel/worker_pool.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "frame/model/column_labels.h"
#include "frame/model/data_frame.h"
#include "frame/select/row_slices.h"
#include "frame/select/take_rows.h"
#include "index/index_build.h"

namespace {
namespace frame_take_rows_bench_local {

using namespace qv::frame;

constexpr std::uint64_t kRows = 1000000;
constexpr std::uint64_t kCols = 20;

const DataFrame& wide_frame() {
  static const DataFrame frame = [] {
    NameList names;
    std::vector<std::pair<std::string, Column>> pairs;
    for (std::uint64_t j = 0; j < kCols; ++j) {
      std::vector<double> v(kRows);
      for (std::uint64_t r = 0; r < kRows; ++r) v[r] = static_cast<double>(r * 3 + j) * 0.5;
      names.push_back("c" + std::to_string(j));
      pairs.emplace_back(names.back(), qv::columnar::column_from_f64_vec(std::move(v)));
    }
    return frame_from_store(qv::index::default_range_index(static_cast<std::int64_t>(kRows)), std::nullopt,
                            column_store_from_pairs(std::move(pairs)), names, std::nullopt);
  }();
  return frame;
}

const std::vector<std::uint64_t>& random_positions() {
  static const std::vector<std::uint64_t> positions = [] {
    std::mt19937_64 rng(42);
    std::vector<std::uint64_t> p(kRows);
    for (auto& x : p) x = rng() % kRows;
    return p;
  }();
  return positions;
}

// Reads every result column, so a deferred gather is paid for inside the timing.
void touch(const DataFrame& f) {
  for (std::uint64_t j = 0; j < kCols; ++j) benchmark::DoNotOptimize(qv::columnar::column_f64_slice(*frame_column_at(f, j)));
}

// 10^6 random rows of 20 x 10^6 float64, column-parallel.
void BM_FrameTakeRowsRandom(benchmark::State& state) {
  const DataFrame& f = wide_frame();
  const auto& p = random_positions();
  for (auto _ : state) touch(frame_take_rows(f, p));
  state.counters["workers"] = static_cast<double>(qv::columnar::worker_pool_size());
}
BENCHMARK(BM_FrameTakeRowsRandom)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: one plain gather loop per column on one thread.
void BM_PlainColumnGatherLoop(benchmark::State& state) {
  const DataFrame& f = wide_frame();
  const auto& p = random_positions();
  std::vector<std::span<const double>> sources;
  for (std::uint64_t j = 0; j < kCols; ++j) sources.push_back(*qv::columnar::column_f64_slice(*frame_column_at(f, j)));
  for (auto _ : state) {
    std::vector<std::vector<double>> out(kCols);
    for (std::uint64_t j = 0; j < kCols; ++j) {
      out[j].resize(p.size());
      for (std::size_t i = 0; i < p.size(); ++i) out[j][i] = sources[j][p[i]];
    }
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_PlainColumnGatherLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every other row: by mask, and by the general gather of the same positions.
void BM_FrameRowsByMaskEveryOther(benchmark::State& state) {
  const DataFrame& f = wide_frame();
  std::vector<std::uint8_t> mask(kRows, 0);
  for (std::uint64_t r = 0; r < kRows; r += 2) mask[r] = 1;
  for (auto _ : state) touch(frame_rows_by_mask(f, mask));
}
BENCHMARK(BM_FrameRowsByMaskEveryOther)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FrameTakeRowsEveryOther(benchmark::State& state) {
  const DataFrame& f = wide_frame();
  std::vector<std::uint64_t> p;
  for (std::uint64_t r = 0; r < kRows; r += 2) p.push_back(r);
  for (auto _ : state) touch(frame_take_rows(f, p));
}
BENCHMARK(BM_FrameTakeRowsEveryOther)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace frame_take_rows_bench_local
}  // namespace
