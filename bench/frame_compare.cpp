// Frame and Series comparisons and the categorical cast, against plain loops over the
// same data.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "columnar/storage/column_build.h"
#include "frame/binary/categorical_fill.h"
#include "frame/binary/frame_compare.h"
#include "frame/binary/series_compare.h"
#include "frame/model/column_store.h"
#include "frame/model/data_frame.h"
#include "index/index_build.h"

namespace {
namespace frame_compare_bench_local {

using namespace qv::frame;
using qv::types::Scalar;

constexpr std::uint64_t kRows = 1000000;
constexpr std::uint64_t kCols = 8;

std::vector<std::int64_t> int_values(std::uint64_t j) {
  std::vector<std::int64_t> v(kRows);
  for (std::uint64_t r = 0; r < kRows; ++r) v[r] = static_cast<std::int64_t>((r * 7 + j) % 1000);
  return v;
}

DataFrame int_frame() {
  NameList names;
  std::vector<std::pair<std::string, Column>> pairs;
  for (std::uint64_t j = 0; j < kCols; ++j) {
    names.push_back("c" + std::to_string(j));
    pairs.emplace_back(names.back(), qv::columnar::column_from_i64_vec(int_values(j)));
  }
  return frame_from_store(qv::index::default_range_index(static_cast<std::int64_t>(kRows)), std::nullopt,
                          column_store_from_pairs(std::move(pairs)), names, std::nullopt);
}

// 10^6 rows x 8 Int64 columns against 499.5 (the exact integer path).
void BM_FrameCompareScalarInt64(benchmark::State& state) {
  const DataFrame f = int_frame();
  for (auto _ : state) benchmark::DoNotOptimize(frame_compare_scalar(f, Scalar::float64(499.5), CompareOp::Lt));
}
BENCHMARK(BM_FrameCompareScalarInt64)->Unit(benchmark::kMillisecond);

// The floor: one byte per value from a plain loop.
void BM_Int64LessThanBaseline(benchmark::State& state) {
  std::vector<std::vector<std::int64_t>> data;
  for (std::uint64_t j = 0; j < kCols; ++j) data.push_back(int_values(j));
  for (auto _ : state) {
    for (const auto& v : data) {
      std::vector<std::uint8_t> out(v.size());
      for (std::size_t i = 0; i < v.size(); ++i) out[i] = v[i] < 500;
      benchmark::DoNotOptimize(out.data());
    }
  }
}
BENCHMARK(BM_Int64LessThanBaseline)->Unit(benchmark::kMillisecond);

// Two frames with the same rows and columns: column-parallel.
void BM_FrameCompareFrameSameShape(benchmark::State& state) {
  const DataFrame a = int_frame();
  const DataFrame b = int_frame();
  for (auto _ : state) benchmark::DoNotOptimize(frame_ge(a, b));
}
BENCHMARK(BM_FrameCompareFrameSameShape)->Unit(benchmark::kMillisecond)->UseRealTime();

Series categorical_series() {
  std::vector<std::int32_t> codes(kRows);
  for (std::uint64_t r = 0; r < kRows; ++r) codes[r] = static_cast<std::int32_t>((r * 13) % 100);
  std::vector<Scalar> cats;
  for (int k = 0; k < 100; ++k) cats.push_back(Scalar::utf8("category-" + std::to_string(k)));
  Column c = qv::columnar::column_from_codes_and_categories(std::move(codes), CategoricalMeta{std::move(cats), false});
  return series_new(LabelName{"s", std::nullopt}, qv::index::default_range_index(static_cast<std::int64_t>(kRows)),
                    std::move(c));
}

// Equality with one category: each row is one code comparison.
void BM_SeriesCompareCategoricalCodes(benchmark::State& state) {
  const Series s = categorical_series();
  const Scalar x = Scalar::utf8("category-42");
  for (auto _ : state) benchmark::DoNotOptimize(series_compare_op(s, x, CompareOp::Eq));
}
BENCHMARK(BM_SeriesCompareCategoricalCodes)->Unit(benchmark::kMillisecond);

// astype("category") of 10^6 integers with 1000 distinct values.
void BM_SeriesToCategoricalInt64(benchmark::State& state) {
  const Column values = qv::columnar::column_from_i64_vec(int_values(0));
  const auto index = qv::index::default_range_index(static_cast<std::int64_t>(kRows));
  const LabelName name{"v", std::nullopt};
  for (auto _ : state) benchmark::DoNotOptimize(series_to_categorical(index, name, values));
}
BENCHMARK(BM_SeriesToCategoricalInt64)->Unit(benchmark::kMillisecond);

}  // namespace frame_compare_bench_local
}  // namespace
