// numpy ufuncs through the Series protocol beside the same ufunc on a bare float64 array;
// compare the pairs of one run. Also clip of a Series and of a wide frame by numbers.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "columnar/storage/column_build.h"
#include "frame/elementwise/clip_ops.h"
#include "index/index_build.h"
#include "python_bench_support.h"

namespace {

constexpr const char* kImports = "import numpy as np\nimport quorvin as qv";
constexpr const char* kSetup =
    "rng = np.random.default_rng(1)\n"
    "a = rng.random(10**7)\n"
    "s = qv.Series(a)\n"
    "f = qv.DataFrame({f'c{i}': rng.random(10**6) for i in range(8)})\n";

void NumpyExp1e7(benchmark::State& state) { qv::bench::run_python(state, kImports, kSetup, "np.exp(a)"); }
BENCHMARK(NumpyExp1e7)->Unit(benchmark::kMillisecond)->UseRealTime();

void SeriesExp1e7(benchmark::State& state) { qv::bench::run_python(state, kImports, kSetup, "np.exp(s)"); }
BENCHMARK(SeriesExp1e7)->Unit(benchmark::kMillisecond)->UseRealTime();

void NumpySqrt1e7(benchmark::State& state) { qv::bench::run_python(state, kImports, kSetup, "np.sqrt(a)"); }
BENCHMARK(NumpySqrt1e7)->Unit(benchmark::kMillisecond)->UseRealTime();

void SeriesSqrt1e7(benchmark::State& state) { qv::bench::run_python(state, kImports, kSetup, "np.sqrt(s)"); }
BENCHMARK(SeriesSqrt1e7)->Unit(benchmark::kMillisecond)->UseRealTime();

void NumpyClip1e7(benchmark::State& state) { qv::bench::run_python(state, kImports, kSetup, "np.clip(a, 0.2, 0.8)"); }
BENCHMARK(NumpyClip1e7)->Unit(benchmark::kMillisecond)->UseRealTime();

void SeriesClip1e7(benchmark::State& state) { qv::bench::run_python(state, kImports, kSetup, "s.clip(0.2, 0.8)"); }
BENCHMARK(SeriesClip1e7)->Unit(benchmark::kMillisecond)->UseRealTime();

// 8 columns of 10^6: the column-parallel clip.
void FrameClip8x1e6(benchmark::State& state) { qv::bench::run_python(state, kImports, kSetup, "f.clip(0.2, 0.8)"); }
BENCHMARK(FrameClip8x1e6)->Unit(benchmark::kMillisecond)->UseRealTime();

// The engine clip alone, without the Python wrapping.
void EngineSeriesClip1e7(benchmark::State& state) {
  std::mt19937_64 rng(1);
  std::uniform_real_distribution<double> dist(0.0, 1.0);
  std::vector<double> v(10'000'000);
  for (double& x : v) x = dist(rng);
  const qv::frame::Series s = qv::frame::series_new(
      qv::index::LabelName{}, qv::index::index_from_unit_range(0, 10'000'000), qv::columnar::column_from_f64_vec(std::move(v)));
  for (auto _ : state) {
    qv::frame::Series r = qv::frame::series_clip(s, 0.2, 0.8);
    benchmark::DoNotOptimize(&r);
  }
}
BENCHMARK(EngineSeriesClip1e7)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
