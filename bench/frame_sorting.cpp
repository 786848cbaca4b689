// Row orders and duplicate rows of frames: the single-column radix path, the ranked
// multi-column path (with missing values) and duplicate detection over two key columns.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "columnar/storage/column_build.h"
#include "frame/model/data_frame.h"
#include "frame/select/frame_duplicates.h"
#include "frame/sort/frame_sort.h"
#include "index/index_build.h"

namespace {

using namespace qv::frame;

DataFrame two_columns(std::uint64_t rows, bool with_nan) {
  std::mt19937_64 rng(11);
  std::vector<double> a(rows), b(rows);
  for (std::uint64_t r = 0; r < rows; ++r) {
    a[r] = static_cast<double>(rng() % 1000);
    b[r] = with_nan && rng() % 10 == 0 ? std::nan("") : static_cast<double>(rng() % 100000) / 7.0;
  }
  std::vector<std::pair<std::string, Column>> pairs;
  pairs.emplace_back("a", qv::columnar::column_from_f64_vec(std::move(a)));
  pairs.emplace_back("b", qv::columnar::column_from_f64_vec(std::move(b)));
  return frame_from_store(qv::index::default_range_index(static_cast<std::int64_t>(rows)), std::nullopt,
                          column_store_from_pairs(std::move(pairs)), {"a", "b"}, std::nullopt);
}

void BM_SortOneFloatColumn(benchmark::State& state) {
  const DataFrame f = two_columns(static_cast<std::uint64_t>(state.range(0)), false);
  const std::string names[] = {"b"};
  const bool up[] = {true};
  for (auto _ : state) benchmark::DoNotOptimize(frame_sort_by_columns(f, names, up, NaPosition::Last));
}
BENCHMARK(BM_SortOneFloatColumn)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_SortTwoColumnsWithMissing(benchmark::State& state) {
  const DataFrame f = two_columns(static_cast<std::uint64_t>(state.range(0)), true);
  const std::string names[] = {"a", "b"};
  const bool up[] = {true, false};
  for (auto _ : state) benchmark::DoNotOptimize(frame_sort_positions(f, names, up, NaPosition::First));
}
BENCHMARK(BM_SortTwoColumnsWithMissing)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_DuplicatedTwoColumns(benchmark::State& state) {
  const DataFrame f = two_columns(static_cast<std::uint64_t>(state.range(0)), true);
  for (auto _ : state) benchmark::DoNotOptimize(frame_duplicated_mask(f, std::nullopt, qv::index::DuplicateKeep::First));
}
BENCHMARK(BM_DuplicatedTwoColumns)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
