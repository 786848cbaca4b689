// A frame to numpy and through pickle, each beside the numpy or plain-Python work it is
// measured against; compare the pairs of one run.
#include <benchmark/benchmark.h>

#include "python_bench_support.h"

namespace {

void run(benchmark::State& state, const char* setup, const char* body) {
  qv::bench::run_python(state, "import pickle, numpy as np, quorvin as qv", setup, body);
}

constexpr const char* kWide = "a = np.random.default_rng(1).random((10**6, 20))\ndf = qv.DataFrame(a)\n";

void NumpyCopy1e6x20(benchmark::State& state) { run(state, kWide, "a.copy()"); }
BENCHMARK(NumpyCopy1e6x20)->Unit(benchmark::kMillisecond)->UseRealTime();

void FrameToNumpy1e6x20(benchmark::State& state) { run(state, kWide, "df.to_numpy()"); }
BENCHMARK(FrameToNumpy1e6x20)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr const char* kFive =
    "a = np.random.default_rng(2).random((10**6, 5))\n"
    "lists = {f'c{i}': a[:, i].tolist() for i in range(5)}\n"
    "df = qv.DataFrame(lists)\n";

void PickleDictOfLists1e6x5(benchmark::State& state) {
  run(state, kFive, "pickle.loads(pickle.dumps(lists, protocol=5))");
}
BENCHMARK(PickleDictOfLists1e6x5)->Unit(benchmark::kMillisecond)->UseRealTime();

// The frame's own reduction and restore around the pickled payload. The row index object
// goes in as None (the default range it stands for): index objects do not pickle yet.
void PickleFrame1e6x5(benchmark::State& state) {
  run(state, kFive,
      "fn, (kind, p) = df.__reduce__()\n"
      "blob = pickle.dumps((fn, (kind, (p[0], None, p[2], p[3]))), protocol=5)\n"
      "fn2, args = pickle.loads(blob)\n"
      "fn2(*args)\n");
}
BENCHMARK(PickleFrame1e6x5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
