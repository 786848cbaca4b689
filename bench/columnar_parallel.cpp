// Chunked fan-out: speed-up of a map over 10^8 float64 against one worker, and the
// fixed cost of starting and joining workers.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <span>
#include <thread>
#include <vector>

#include "columnar/parallel/fan_out.h"
#include "columnar/parallel/worker_pool.h"

namespace {

using qv::columnar::ceil_div;
using qv::columnar::par_chunks_indexed;
using qv::columnar::par_chunks_zip;

constexpr std::size_t kValues = 100'000'000;

struct Buffers {
  std::vector<double> input = std::vector<double>(kValues);
  std::vector<double> output = std::vector<double>(kValues);
  Buffers() {
    for (std::size_t i = 0; i < kValues; ++i) input[i] = static_cast<double>(i % 1000) * 0.25;
  }
};

Buffers& buffers() {
  static Buffers b;
  return b;
}

// Memory-bound: one multiply-add per value.
void affine(std::span<double> out, std::span<const double> in) {
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = in[i] * 1.5 + 1.0;
}

// Compute-bound: a square root and a division per value.
void heavy(std::span<double> out, std::span<const double> in) {
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = std::sqrt(in[i] + 1.0) / (in[i] + 2.0);
}

template <void (*Op)(std::span<double>, std::span<const double>)>
void BM_ChunkedMap(benchmark::State& state) {
  auto& b = buffers();
  const auto workers = static_cast<std::size_t>(state.range(0));
  const std::size_t chunk = ceil_div(kValues, workers);
  for (auto _ : state) {
    par_chunks_zip(std::span<const double>(b.input), std::span<double>(b.output), chunk, Op);
    benchmark::DoNotOptimize(b.output.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kValues));
}

void WorkerArgs(benchmark::internal::Benchmark* bench) {
  const auto cores = static_cast<std::int64_t>(qv::columnar::worker_pool_size());
  for (std::int64_t w = 1; w < cores; w *= 2) bench->Arg(w);
  bench->Arg(cores);
}

BENCHMARK(BM_ChunkedMap<affine>)->Name("chunked_map_affine_1e8")->Apply(WorkerArgs)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChunkedMap<heavy>)->Name("chunked_map_sqrt_div_1e8")->Apply(WorkerArgs)->UseRealTime()->Unit(benchmark::kMillisecond);

// P empty chunks: what one fan-out costs per worker it starts.
void BM_EmptyFanOut(benchmark::State& state) {
  const auto workers = static_cast<std::size_t>(state.range(0));
  std::vector<std::uint64_t> slots(workers);
  for (auto _ : state) {
    par_chunks_indexed(std::span<std::uint64_t>(slots), 1, [](std::span<std::uint64_t>, std::uint64_t, std::uint64_t) {});
    benchmark::ClobberMemory();
  }
  state.counters["per_worker"] = benchmark::Counter(static_cast<double>(state.iterations() * workers),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EmptyFanOut)->Name("empty_fan_out")->Apply(WorkerArgs)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The operating system's share of that cost: bare threads started and joined.
void BM_BareThreads(benchmark::State& state) {
  const auto workers = static_cast<std::size_t>(state.range(0));
  std::vector<std::thread> threads;
  threads.reserve(workers);
  for (auto _ : state) {
    for (std::size_t k = 0; k < workers; ++k) threads.emplace_back([] {});
    for (auto& t : threads) t.join();
    threads.clear();
  }
  state.counters["per_worker"] = benchmark::Counter(static_cast<double>(state.iterations() * workers),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BareThreads)->Name("bare_threads")->Apply(WorkerArgs)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
