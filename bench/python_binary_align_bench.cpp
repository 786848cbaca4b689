// The sorted union of two unique int64 indexes against numpy on the same arrays
// (compare each Engine* benchmark with the Numpy* ones of its shape in one run):
// np.union1d, and the sort-based union (sort the concatenation, keep first values).
#include <Python.h>

#include <benchmark/benchmark.h>
#include <nanobind/eval.h>
#include <nanobind/nanobind.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "frame/binary/alignment.h"
#include "index/index_build.h"
#include "python_bench_support.h"

namespace {

namespace nb = nanobind;

constexpr const char* kImports = "import numpy as np";

// 10^6 distinct labels per side, half of them shared, drawn from a span far wider than
// a dense table allows, each side shuffled.
constexpr const char* kShuffledWide = R"(
rng = np.random.default_rng(7)
pool = rng.choice(10**12, 1_500_000, replace=False)
a = pool[:1_000_000].copy(); rng.shuffle(a)
b = pool[500_000:].copy(); rng.shuffle(b)
)";
// The same sizes over 0 .. 1.5 * 10^6: a dense span.
constexpr const char* kShuffledDense = R"(
rng = np.random.default_rng(7)
pool = rng.permutation(1_500_000)
a = pool[:1_000_000].copy(); rng.shuffle(a)
b = pool[500_000:].copy(); rng.shuffle(b)
)";
// Wide values, each side already ascending.
constexpr const char* kSortedWide = R"(
rng = np.random.default_rng(7)
pool = rng.choice(10**12, 1_500_000, replace=False)
a = np.sort(pool[:1_000_000])
b = np.sort(pool[500_000:])
)";

constexpr const char* kUnion1d = "np.union1d(a, b)";
constexpr const char* kSortUnion = "s = np.sort(np.concatenate((a, b)))\ns[np.concatenate(([True], s[1:] != s[:-1]))]";

// The arrays `a` and `b` that `setup` makes, copied out of the interpreter.
std::pair<std::vector<std::int64_t>, std::vector<std::int64_t>> arrays_of(const char* setup) {
  nb::dict ns;
  ns["__builtins__"] = nb::module_::import_("builtins");
  nb::exec(nb::str(kImports), ns);
  nb::exec(nb::str(setup), ns);
  const auto copy = [&](const char* name) {
    nb::bytes raw = nb::cast<nb::bytes>(ns[name].attr("astype")("int64").attr("tobytes")());
    std::vector<std::int64_t> out(raw.size() / sizeof(std::int64_t));
    std::memcpy(out.data(), raw.c_str(), out.size() * sizeof(std::int64_t));
    return out;
  };
  return {copy("a"), copy("b")};
}

void engine_union(benchmark::State& state, const char* setup) {
  auto [a, b] = arrays_of(setup);
  const qv::index::Index left = qv::index::index_from_int64_vec(std::move(a));
  const qv::index::Index right = qv::index::index_from_int64_vec(std::move(b));
  for (auto _ : state) {
    qv::index::IndexAlignment out = qv::frame::align_outer_union(left, right);
    benchmark::DoNotOptimize(out.left.data());
  }
}

void NumpyUnion1dShuffledWide(benchmark::State& s) { qv::bench::run_python(s, kImports, kShuffledWide, kUnion1d); }
void NumpySortUnionShuffledWide(benchmark::State& s) { qv::bench::run_python(s, kImports, kShuffledWide, kSortUnion); }
void EngineOuterUnionShuffledWide(benchmark::State& s) { engine_union(s, kShuffledWide); }
void NumpySortUnionShuffledDense(benchmark::State& s) { qv::bench::run_python(s, kImports, kShuffledDense, kSortUnion); }
void EngineOuterUnionShuffledDense(benchmark::State& s) { engine_union(s, kShuffledDense); }
void NumpySortUnionSortedWide(benchmark::State& s) { qv::bench::run_python(s, kImports, kSortedWide, kSortUnion); }
void EngineOuterUnionSortedWide(benchmark::State& s) { engine_union(s, kSortedWide); }

BENCHMARK(NumpyUnion1dShuffledWide)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(NumpySortUnionShuffledWide)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(EngineOuterUnionShuffledWide)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(NumpySortUnionShuffledDense)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(EngineOuterUnionShuffledDense)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(NumpySortUnionSortedWide)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(EngineOuterUnionSortedWide)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
