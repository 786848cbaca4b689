// MultiIndex flattening of 10^6 rows x 3 levels (int, text, int) by worker count; the
// "speedup" counter is the one-worker time over this run's time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "columnar/storage/test_hooks.h"
#include "columnar/parallel/worker_pool.h"
#include "index/multi_flatten.h"

namespace index_multi_flatten_bench {

namespace {

using qv::index::MultiIndex;
using qv::types::IndexLabel;

constexpr std::int64_t kRows = 1'000'000;

const MultiIndex& record() {
  static const MultiIndex mi = [] {
    qv::index::LabelVec a, b, c;
    a.reserve(kRows);
    b.reserve(kRows);
    c.reserve(kRows);
    for (std::int64_t r = 0; r < kRows; ++r) {
      a.push_back(IndexLabel::int64(r / 1000));
      b.push_back(IndexLabel::utf8("key_" + std::to_string(r % 137)));
      c.push_back(IndexLabel::int64(r * 7919 - 5'000'000'000));
    }
    return qv::index::multiindex_from_arrays({std::move(a), std::move(b), std::move(c)});
  }();
  return mi;
}

double seconds_of_one_flatten() {
  const auto t0 = std::chrono::steady_clock::now();
  const qv::index::Index flat = qv::index::multiindex_to_flat_index(record(), ", ");
  benchmark::DoNotOptimize(flat);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double serial_seconds() {
  static const double best = [] {
    qv::columnar::test_hooks::set_worker_count(1);
    double t = seconds_of_one_flatten();
    for (int i = 0; i < 4; ++i) t = std::min(t, seconds_of_one_flatten());
    qv::columnar::test_hooks::set_worker_count(0);
    return t;
  }();
  return best;
}

void BM_Flatten(benchmark::State& state) {
  const auto workers = static_cast<std::uint64_t>(state.range(0));
  record();
  const double serial = serial_seconds();
  qv::columnar::test_hooks::set_worker_count(workers);
  const auto chunks = qv::index::multiindex_flatten_plan(kRows).chunks;
  double total = 0;
  for (auto _ : state) total += seconds_of_one_flatten();
  qv::columnar::test_hooks::set_worker_count(0);
  state.counters["chunks"] = static_cast<double>(chunks);
  state.counters["speedup"] = serial / (total / static_cast<double>(state.iterations()));
  state.SetItemsProcessed(state.iterations() * kRows);
}

void WorkerArgs(benchmark::internal::Benchmark* bench) {
  const auto cores = static_cast<std::int64_t>(std::min<std::uint64_t>(16, qv::columnar::worker_pool_size()));
  for (std::int64_t w = 1; w < cores; w *= 2) bench->Arg(w);
  bench->Arg(cores);
}

BENCHMARK(BM_Flatten)->Name("multiindex_flatten_1e6x3")->Apply(WorkerArgs)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace index_multi_flatten_bench
