// Whole-frame equality and dtype selection against a plain byte comparison of the same data.
#include <benchmark/benchmark.h>

#include <cstring>

#include "columnar/storage/column_build.h"
#include "frame/binary/frame_equals.h"
#include "frame/model/column_store.h"
#include "frame/model/data_frame.h"
#include "frame/select/select_dtypes.h"
#include "index/index_build.h"

namespace {

using namespace qv::frame;

constexpr std::uint64_t kRows = 1000000;
constexpr std::uint64_t kCols = 20;

std::vector<std::vector<double>> float_data() {
  std::vector<std::vector<double>> out(kCols, std::vector<double>(kRows));
  for (std::uint64_t j = 0; j < kCols; ++j)
    for (std::uint64_t r = 0; r < kRows; ++r) out[j][r] = static_cast<double>(r * 3 + j);
  return out;
}

DataFrame frame_of(const std::vector<std::vector<double>>& data) {
  NameList names;
  std::vector<std::pair<std::string, Column>> pairs;
  for (std::uint64_t j = 0; j < data.size(); ++j) {
    names.push_back("c" + std::to_string(j));
    pairs.emplace_back(names.back(), qv::columnar::column_from_f64_vec(data[j]));
  }
  return frame_from_store(qv::index::default_range_index(static_cast<std::int64_t>(kRows)), std::nullopt,
                          column_store_from_pairs(std::move(pairs)), names, std::nullopt);
}

// 10^6 rows x 20 float64 columns, equal frames built apart (no shared buffers).
void BM_FrameEqualsFloat(benchmark::State& state) {
  const auto data = float_data();
  const DataFrame a = frame_of(data);
  const DataFrame b = frame_of(data);
  for (auto _ : state) benchmark::DoNotOptimize(frame_equals(a, b));
}
BENCHMARK(BM_FrameEqualsFloat)->Unit(benchmark::kMillisecond);

// The floor: memcmp of the same buffers.
void BM_MemcmpFloatBaseline(benchmark::State& state) {
  const auto a = float_data();
  const auto b = float_data();
  for (auto _ : state) {
    bool same = true;
    for (std::uint64_t j = 0; j < kCols; ++j) same &= std::memcmp(a[j].data(), b[j].data(), kRows * sizeof(double)) == 0;
    benchmark::DoNotOptimize(same);
  }
}
BENCHMARK(BM_MemcmpFloatBaseline)->Unit(benchmark::kMillisecond);

void BM_SelectDtypesNumber(benchmark::State& state) {
  const DataFrame a = frame_of(float_data());
  const std::vector<std::string> include{"number"};
  for (auto _ : state) benchmark::DoNotOptimize(frame_select_dtypes(a, include, {}));
}
BENCHMARK(BM_SelectDtypesNumber)->Unit(benchmark::kMicrosecond);

}  // namespace
