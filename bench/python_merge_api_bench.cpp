// qv.merge of two 10^6-row tables on an Int64 key, beside the engine's merge_frames on the
// same tables: the Python layer's share of a merge (argument checks, key kinds, labels).
//   Keys: a permutation of 0 .. 10^6-1 on each side (i * 7919 mod n, the right shifted by n/2).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "columnar/storage/column_build.h"
#include "frame/model/data_frame.h"
#include "index/index_build.h"
#include "join/merge_frames.h"
#include "python_bench_support.h"

namespace {

constexpr std::int64_t kRows = 1'000'000;

qv::frame::DataFrame side(std::int64_t shift, const char* value) {
  std::vector<std::int64_t> k(kRows);
  std::vector<double> v(kRows);
  for (std::int64_t i = 0; i < kRows; ++i) {
    k[static_cast<std::size_t>(i)] = (i * 7919 + shift) % kRows;
    v[static_cast<std::size_t>(i)] = static_cast<double>(i);
  }
  std::vector<std::pair<std::string, qv::columnar::Column>> pairs;
  pairs.emplace_back("k", qv::columnar::column_from_i64_vec(std::move(k)));
  pairs.emplace_back(value, qv::columnar::column_from_f64_vec(std::move(v)));
  return qv::frame::frame_from_store(qv::index::default_range_index(kRows), std::nullopt,
                                     qv::frame::column_store_from_pairs(std::move(pairs)), {"k", value}, std::nullopt);
}

void EngineMergeFramesInt64(benchmark::State& state) {
  const qv::frame::DataFrame left = side(0, "v");
  const qv::frame::DataFrame right = side(kRows / 2, "w");
  qv::join::MergeRequest request;
  request.left_on = {"k"};
  request.right_on = {"k"};
  for (auto _ : state) {
    qv::frame::DataFrame out = qv::join::merge_frames(left, right, request);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(EngineMergeFramesInt64)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr const char* kImports = "import numpy as np\nimport quorvin as qv";
constexpr const char* kSetup =
    "n = 10**6\n"
    "i = np.arange(n, dtype=np.int64)\n"
    "left = qv.DataFrame({'k': (i * 7919) % n, 'v': i.astype(np.float64)})\n"
    "right = qv.DataFrame({'k': (i * 7919 + n // 2) % n, 'w': i.astype(np.float64)})\n";

void PythonMergeInt64(benchmark::State& state) { qv::bench::run_python(state, kImports, kSetup, "qv.merge(left, right, on='k')"); }
BENCHMARK(PythonMergeInt64)->Unit(benchmark::kMillisecond)->UseRealTime();

void PythonFrameMergeInt64(benchmark::State& state) {
  qv::bench::run_python(state, kImports, kSetup, "left.merge(right)");
}
BENCHMARK(PythonFrameMergeInt64)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
