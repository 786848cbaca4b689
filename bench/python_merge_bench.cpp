// Merges of 10^7 left rows, called straight into the engine, beside their numpy twins over
// the same data; compare each engine benchmark with its twin in one run.
//   Keyed: left 10^7 shuffled Int64 keys over 2*10^6 values, right 10^6 unique shuffled
//   keys, one float column each; the twin is argsort + searchsorted + match test + take.
//   As-of: sorted float keys, 10^7 left and 10^6 right; the twin is
//   searchsorted(rk, lk, "right") - 1 + take.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "columnar/storage/column_build.h"
#include "frame/model/data_frame.h"
#include "index/index_build.h"
#include "join/asof_merge.h"
#include "join/merge_frames.h"
#include "python_bench_support.h"

namespace {

constexpr std::int64_t kLeftRows = 10'000'000;
constexpr std::int64_t kRightRows = 1'000'000;

qv::frame::DataFrame two_columns(const char* key, qv::columnar::Column k, const char* value, qv::columnar::Column v) {
  const std::int64_t rows = static_cast<std::int64_t>(qv::columnar::column_len(k));
  std::vector<std::pair<std::string, qv::columnar::Column>> pairs;
  pairs.emplace_back(key, std::move(k));
  pairs.emplace_back(value, std::move(v));
  return qv::frame::frame_from_store(qv::index::default_range_index(rows), std::nullopt,
                                     qv::frame::column_store_from_pairs(std::move(pairs)), {key, value}, std::nullopt);
}

std::vector<double> random_floats(std::int64_t n, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<double> out(static_cast<std::size_t>(n));
  for (double& x : out) x = u(rng);
  return out;
}

struct KeyedFrames {
  qv::frame::DataFrame left;
  qv::frame::DataFrame right;
};

// Half the left rows find a partner: left keys span twice the right keys.
const KeyedFrames& keyed_frames() {
  static const KeyedFrames frames = [] {
    std::mt19937_64 rng(11);
    std::vector<std::int64_t> rk(kRightRows);
    std::iota(rk.begin(), rk.end(), 0);
    std::shuffle(rk.begin(), rk.end(), rng);
    std::vector<std::int64_t> lk(kLeftRows);
    for (auto& k : lk) k = static_cast<std::int64_t>(rng() % (2 * kRightRows));
    return KeyedFrames{two_columns("k", qv::columnar::column_from_i64_vec(std::move(lk)), "a",
                                   qv::columnar::column_from_f64_vec(random_floats(kLeftRows, 1))),
                       two_columns("k", qv::columnar::column_from_i64_vec(std::move(rk)), "b",
                                   qv::columnar::column_from_f64_vec(random_floats(kRightRows, 2)))};
  }();
  return frames;
}

const KeyedFrames& asof_frames() {
  static const KeyedFrames frames = [] {
    std::vector<double> lk = random_floats(kLeftRows, 3);
    std::vector<double> rk = random_floats(kRightRows, 4);
    std::sort(lk.begin(), lk.end());
    std::sort(rk.begin(), rk.end());
    return KeyedFrames{two_columns("t", qv::columnar::column_from_f64_vec(std::move(lk)), "a",
                                   qv::columnar::column_from_f64_vec(random_floats(kLeftRows, 5))),
                       two_columns("t", qv::columnar::column_from_f64_vec(std::move(rk)), "b",
                                   qv::columnar::column_from_f64_vec(random_floats(kRightRows, 6)))};
  }();
  return frames;
}

void run_merge(benchmark::State& state, qv::join::MergeHow how, bool indicator) {
  const KeyedFrames& f = keyed_frames();
  qv::join::MergeRequest request;
  request.how = how;
  request.left_on = {"k"};
  request.right_on = {"k"};
  if (indicator) request.indicator = "_merge";
  for (auto _ : state) {
    qv::frame::DataFrame out = qv::join::merge_frames(f.left, f.right, request);
    benchmark::DoNotOptimize(out);
  }
}

void EngineLeftMerge(benchmark::State& state) { run_merge(state, qv::join::MergeHow::Left, false); }
BENCHMARK(EngineLeftMerge)->Unit(benchmark::kMillisecond)->UseRealTime();

void EngineInnerMergeIndicator(benchmark::State& state) { run_merge(state, qv::join::MergeHow::Inner, true); }
BENCHMARK(EngineInnerMergeIndicator)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr const char* kImports = "import numpy as np";
constexpr const char* kKeyedSetup =
    "rng = np.random.default_rng(11)\n"
    "rk = rng.permutation(10**6).astype(np.int64)\n"
    "lk = rng.integers(0, 2 * 10**6, 10**7, dtype=np.int64)\n"
    "la = rng.random(10**7)\n"
    "rb = rng.random(10**6)\n";
// The partner of each left key, its values taken, a missing partner as NaN.
constexpr const char* kKeyedJoin =
    "o = np.argsort(rk)\n"
    "s = rk[o]\n"
    "p = np.searchsorted(s, lk)\n"
    "p[p == len(s)] = 0\n"
    "hit = s[p] == lk\n"
    "b = np.where(hit, rb.take(o.take(p)), np.nan)\n";

void NumpyKeyedJoin(benchmark::State& state) { qv::bench::run_python(state, kImports, kKeyedSetup, kKeyedJoin); }
BENCHMARK(NumpyKeyedJoin)->Unit(benchmark::kMillisecond)->UseRealTime();

void EngineAsofBackward(benchmark::State& state) {
  const KeyedFrames& f = asof_frames();
  for (auto _ : state) {
    qv::frame::DataFrame out =
        qv::join::merge_asof_frames(f.left, f.right, "t", qv::join::AsofDirection::Backward, {});
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(EngineAsofBackward)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr const char* kAsofSetup =
    "rng = np.random.default_rng(3)\n"
    "lk = np.sort(rng.random(10**7))\n"
    "rk = np.sort(rng.random(10**6))\n"
    "rb = rng.random(10**6)\n";
constexpr const char* kAsofJoin =
    "p = np.searchsorted(rk, lk, 'right') - 1\n"
    "b = np.where(p >= 0, rb.take(p), np.nan)\n";

void NumpyAsofBackward(benchmark::State& state) { qv::bench::run_python(state, kImports, kAsofSetup, kAsofJoin); }
BENCHMARK(NumpyAsofBackward)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
