// Group numbering of 10^7 rows by one key column, called straight into the engine, beside
// numpy's np.unique(k, return_inverse=True) over the same kind of key; compare each
// engine benchmark with its numpy twin in one run.
//   Int64 key: 10^3 distinct values, shuffled.   Text key: 10^4 distinct 8-byte texts.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "columnar/storage/column_build.h"
#include "frame/groupby/group_keys.h"
#include "frame/groupby/positional_ops.h"
#include "frame/model/data_frame.h"
#include "index/index_build.h"
#include "python_bench_support.h"

namespace {

constexpr std::int64_t kRows = 10'000'000;

qv::frame::DataFrame key_frame(qv::columnar::Column key) {
  std::vector<std::pair<std::string, qv::columnar::Column>> pairs;
  pairs.emplace_back("k", std::move(key));
  return qv::frame::frame_from_store(qv::index::default_range_index(kRows), std::nullopt,
                                     qv::frame::column_store_from_pairs(std::move(pairs)), {"k"}, std::nullopt);
}

const qv::frame::DataFrame& int_key_frame() {
  static const qv::frame::DataFrame frame = [] {
    std::vector<std::int64_t> k(kRows);
    for (std::int64_t i = 0; i < kRows; ++i) k[static_cast<std::size_t>(i)] = i % 1000;
    std::shuffle(k.begin(), k.end(), std::mt19937_64(7));
    return key_frame(qv::columnar::column_from_i64_vec(std::move(k)));
  }();
  return frame;
}

const qv::frame::DataFrame& text_key_frame() {
  static const qv::frame::DataFrame frame = [] {
    std::mt19937_64 rng(7);
    std::vector<char> bytes;
    bytes.reserve(static_cast<std::size_t>(kRows) * 8);
    std::vector<std::uint64_t> offsets{0};
    offsets.reserve(static_cast<std::size_t>(kRows) + 1);
    for (std::int64_t i = 0; i < kRows; ++i) {
      const std::string t = fmt::format("{:08d}", rng() % 10'000);
      bytes.insert(bytes.end(), t.begin(), t.end());
      offsets.push_back(bytes.size());
    }
    return key_frame(qv::columnar::column_from_utf8_buffer(std::move(bytes), std::move(offsets)));
  }();
  return frame;
}

void run_ngroup(benchmark::State& state, const qv::frame::DataFrame& frame) {
  const qv::frame::FrameGrouping grouping = qv::frame::frame_groupby(frame, {"k"}, true, true, true);
  for (auto _ : state) {
    qv::frame::Series s = qv::frame::frame_groupby_ngroup(grouping, true);
    benchmark::DoNotOptimize(s);
  }
}

constexpr const char* kImports = "import numpy as np";
constexpr const char* kIntSetup =
    "rng = np.random.default_rng(7)\n"
    "k = np.arange(10**7, dtype=np.int64) % 1000\n"
    "rng.shuffle(k)\n";
constexpr const char* kTextSetup =
    "rng = np.random.default_rng(7)\n"
    "k = np.char.zfill(rng.integers(0, 10**4, 10**7).astype('U8'), 8)\n";
constexpr const char* kUnique = "np.unique(k, return_inverse=True)";

void EngineNgroupInt64(benchmark::State& state) { run_ngroup(state, int_key_frame()); }
BENCHMARK(EngineNgroupInt64)->Unit(benchmark::kMillisecond)->UseRealTime();

void NumpyUniqueInt64(benchmark::State& state) { qv::bench::run_python(state, kImports, kIntSetup, kUnique); }
BENCHMARK(NumpyUniqueInt64)->Unit(benchmark::kMillisecond)->UseRealTime();

void EngineNgroupText(benchmark::State& state) { run_ngroup(state, text_key_frame()); }
BENCHMARK(EngineNgroupText)->Unit(benchmark::kMillisecond)->UseRealTime();

void NumpyUniqueText(benchmark::State& state) { qv::bench::run_python(state, kImports, kTextSetup, kUnique); }
BENCHMARK(NumpyUniqueText)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
