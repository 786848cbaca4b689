// Duplicate flags and drop_duplicates of one int64 column of 10^7 rows spanning 10^6
// values: the engine against plain dense-table loops giving the same flags, and the same
// kept values and row labels.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "columnar/storage/column_build.h"
#include "frame/model/data_frame.h"
#include "index/index_build.h"
#include "frame/select/frame_duplicates.h"
#include "frame/select/row_duplicates.h"

namespace {
namespace frame_row_duplicates_local {

constexpr std::size_t kDupRows = 10'000'000;
constexpr std::int64_t kDupSpan = 1'000'000;

const std::vector<std::int64_t>& dup_span_values() {
  static std::vector<std::int64_t> values;
  if (values.empty()) {
    std::mt19937_64 rng(20261217);
    values.resize(kDupRows);
    for (std::int64_t& v : values) v = static_cast<std::int64_t>(rng() % kDupSpan) - kDupSpan / 2;
  }
  return values;
}

qv::frame::DataFrame one_int64_frame() {
  std::vector<std::pair<std::string, qv::frame::Column>> pairs;
  pairs.emplace_back("a", qv::columnar::column_from_i64_vec(dup_span_values()));
  return qv::frame::frame_from_store(qv::index::default_range_index(static_cast<std::int64_t>(kDupRows)),
                                     std::nullopt, qv::frame::column_store_from_pairs(std::move(pairs)), {"a"},
                                     std::nullopt);
}

void BM_DuplicatedFlagsOneInt64(benchmark::State& state) {
  const qv::frame::DataFrame frame = one_int64_frame();
  for (auto _ : state) {
    auto flags = qv::frame::frame_duplicated_flags(frame, std::nullopt, qv::index::DuplicateKeep::First);
    benchmark::DoNotOptimize(flags.data());
  }
  state.SetItemsProcessed(state.iterations() * kDupRows);
}
BENCHMARK(BM_DuplicatedFlagsOneInt64)->Unit(benchmark::kMillisecond);

// The same values as floats (key table) and as two columns with a text key (hashed rows).
void BM_DuplicatedFlagsKeyTableAndHashed(benchmark::State& state) {
  const auto& ints = dup_span_values();
  std::vector<double> floats(ints.begin(), ints.end());
  std::vector<std::pair<std::string, qv::frame::Column>> pairs;
  pairs.emplace_back("f", qv::columnar::column_from_f64_vec(std::move(floats)));
  qv::frame::NameList names = {"f"};
  if (state.range(0) == 1) {
    pairs.emplace_back("g", qv::columnar::column_from_f64_vec(std::vector<double>(kDupRows, 1.0)));
    names.push_back("g");
  }
  const qv::frame::DataFrame frame =
      qv::frame::frame_from_store(qv::index::default_range_index(static_cast<std::int64_t>(kDupRows)), std::nullopt,
                                  qv::frame::column_store_from_pairs(std::move(pairs)), std::move(names), std::nullopt);
  for (auto _ : state) {
    auto flags = qv::frame::frame_duplicated_flags(frame, std::nullopt, qv::index::DuplicateKeep::First);
    benchmark::DoNotOptimize(flags.data());
  }
  state.SetItemsProcessed(state.iterations() * kDupRows);
}
BENCHMARK(BM_DuplicatedFlagsKeyTableAndHashed)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_DenseTableLoop(benchmark::State& state) {
  const auto& values = dup_span_values();
  for (auto _ : state) {
    std::int64_t lo = values[0], hi = values[0];
    for (std::int64_t v : values) {
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    std::vector<std::uint8_t> seen(static_cast<std::size_t>(hi - lo + 1), 0);
    std::vector<std::uint8_t> flags(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
      std::uint8_t& s = seen[static_cast<std::size_t>(values[i] - lo)];
      flags[i] = s;
      s = 1;
    }
    benchmark::DoNotOptimize(flags.data());
  }
  state.SetItemsProcessed(state.iterations() * kDupRows);
}
BENCHMARK(BM_DenseTableLoop)->Unit(benchmark::kMillisecond);

void BM_DropDuplicatesOneInt64(benchmark::State& state) {
  const qv::frame::DataFrame frame = one_int64_frame();
  for (auto _ : state) {
    qv::frame::DataFrame out =
        qv::frame::frame_drop_duplicates(frame, std::nullopt, qv::index::DuplicateKeep::First, false);
    benchmark::DoNotOptimize(&out);
  }
  state.SetItemsProcessed(state.iterations() * kDupRows);
}
BENCHMARK(BM_DropDuplicatesOneInt64)->Unit(benchmark::kMillisecond);

// The same result by hand: kept values and their row labels.
void BM_DropDuplicatesDenseTableLoop(benchmark::State& state) {
  const auto& values = dup_span_values();
  for (auto _ : state) {
    std::int64_t lo = values[0], hi = values[0];
    for (std::int64_t v : values) {
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    std::vector<std::uint8_t> seen(static_cast<std::size_t>(hi - lo + 1), 0);
    std::vector<std::int64_t> kept_values;
    std::vector<std::int64_t> kept_labels;
    for (std::size_t i = 0; i < values.size(); ++i) {
      std::uint8_t& s = seen[static_cast<std::size_t>(values[i] - lo)];
      if (s == 0) {
        s = 1;
        kept_values.push_back(values[i]);
        kept_labels.push_back(static_cast<std::int64_t>(i));
      }
    }
    benchmark::DoNotOptimize(kept_values.data());
    benchmark::DoNotOptimize(kept_labels.data());
  }
  state.SetItemsProcessed(state.iterations() * kDupRows);
}
BENCHMARK(BM_DropDuplicatesDenseTableLoop)->Unit(benchmark::kMillisecond);

}  // namespace frame_row_duplicates_local
}  // namespace
