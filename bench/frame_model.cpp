// Frame copies and the lazy transpose.
#include <benchmark/benchmark.h>

#include "columnar/storage/column_build.h"
#include "frame/model/column_store.h"
#include "frame/model/data_frame.h"
#include "frame/model/lazy_transpose.h"
#include "index/index_build.h"

namespace {

using namespace qv::frame;

std::vector<Column> float_columns(std::uint64_t cols, std::uint64_t rows) {
  std::vector<Column> out;
  out.reserve(cols);
  for (std::uint64_t j = 0; j < cols; ++j) {
    std::vector<double> v(rows);
    for (std::uint64_t r = 0; r < rows; ++r) v[r] = static_cast<double>(r * 3 + j);
    out.push_back(qv::columnar::column_from_f64_vec(std::move(v)));
  }
  return out;
}

// 1,000 columns x 10^5 rows: a copy shares everything, so it costs the same at any size.
void BM_FrameClone(benchmark::State& state) {
  const std::uint64_t rows = 100000;
  auto cols = float_columns(1000, rows);
  NameList names;
  std::vector<std::pair<std::string, Column>> pairs;
  for (std::uint64_t j = 0; j < cols.size(); ++j) {
    names.push_back("c" + std::to_string(j));
    pairs.emplace_back(names.back(), std::move(cols[j]));
  }
  DataFrame f = frame_from_store(qv::index::default_range_index(rows), std::nullopt,
                                 column_store_from_pairs(std::move(pairs)), names, std::nullopt);
  for (auto _ : state) {
    DataFrame c = frame_clone(f);
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_FrameClone)->Unit(benchmark::kMicrosecond);

// 10^4 rows x 1,000 float64 columns transposed: one column read lazily vs every column.
PlanPtr make_plan() {
  return transpose_plan_new(qv::types::DType(qv::types::DTypeKind::Float64), float_columns(1000, 10000), 10000);
}

void BM_LazyTransposeOneColumn(benchmark::State& state) {
  auto sources = float_columns(1000, 10000);
  for (auto _ : state) {
    state.PauseTiming();
    PlanPtr plan = transpose_plan_new(qv::types::DType(qv::types::DTypeKind::Float64), sources, 10000);
    state.ResumeTiming();
    benchmark::DoNotOptimize(&transpose_plan_column(*plan, 5000));
  }
}
BENCHMARK(BM_LazyTransposeOneColumn)->Unit(benchmark::kMillisecond);

void BM_EagerTranspose(benchmark::State& state) {
  PlanPtr plan = make_plan();
  for (auto _ : state) {
    auto all = transpose_all_columns(*plan);
    benchmark::DoNotOptimize(all);
  }
}
BENCHMARK(BM_EagerTranspose)->Unit(benchmark::kMillisecond);

}  // namespace
