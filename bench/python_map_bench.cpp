// DataFrame.map over 10^6 cells (int64, float64 and bool columns, 10 columns of 10^5 rows)
// beside its Python twin, [f(x) for x in a.ravel().tolist()] over the same values; compare
// each map benchmark with its list twin in one run.
#include <benchmark/benchmark.h>

#include "python_bench_support.h"

namespace {

constexpr const char* kImports = "import numpy as np\nimport quorvin as qv\n";

constexpr const char* kIntSetup =
    "a = np.arange(1_000_000, dtype=np.int64).reshape(100_000, 10) % 997\n"
    "df = qv.DataFrame(a)\n"
    "def f(x):\n    return x + 1\n";
constexpr const char* kFloatSetup =
    "a = (np.arange(1_000_000, dtype=np.float64) * 0.5).reshape(100_000, 10)\n"
    "df = qv.DataFrame(a)\n"
    "def f(x):\n    return x * 2.0\n";
constexpr const char* kBoolSetup =
    "a = (np.arange(1_000_000).reshape(100_000, 10) % 3) == 0\n"
    "df = qv.DataFrame(a)\n"
    "def f(x):\n    return not x\n";

constexpr const char* kMap = "df.map(f)\n";
constexpr const char* kList = "[f(x) for x in a.ravel().tolist()]\n";

void MapInt64(benchmark::State& state) { qv::bench::run_python(state, kImports, kIntSetup, kMap); }
void ListInt64(benchmark::State& state) { qv::bench::run_python(state, kImports, kIntSetup, kList); }
void MapFloat64(benchmark::State& state) { qv::bench::run_python(state, kImports, kFloatSetup, kMap); }
void ListFloat64(benchmark::State& state) { qv::bench::run_python(state, kImports, kFloatSetup, kList); }
void MapBool(benchmark::State& state) { qv::bench::run_python(state, kImports, kBoolSetup, kMap); }
void ListBool(benchmark::State& state) { qv::bench::run_python(state, kImports, kBoolSetup, kList); }

}  // namespace

BENCHMARK(MapInt64)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ListInt64)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MapFloat64)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ListFloat64)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MapBool)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ListBool)->Unit(benchmark::kMillisecond)->UseRealTime();
