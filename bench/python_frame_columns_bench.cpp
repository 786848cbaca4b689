// Setting and reading whole columns of a DataFrame through its Python members, against
// numpy's own conversion of the same data. Compare each with its `Numpy*` twin in one run.
#include <Python.h>

#include <benchmark/benchmark.h>
#include <nanobind/eval.h>
#include <nanobind/nanobind.h>

namespace {

namespace nb = nanobind;

nb::dict bench_namespace(std::int64_t n) {
  nb::dict ns;
  ns["__builtins__"] = nb::module_::import_("builtins");
  ns["n"] = n;
  nb::exec(
      "import numpy as np, quorvin as qv\n"
      "arr = np.random.default_rng(1).random(n)\n"
      "floats = arr.tolist()\n"
      "ints = list(range(n))\n"
      "df = qv.DataFrame({'a': np.arange(n)})\n",
      ns);
  return ns;
}

void run(benchmark::State& state, const char* statement) {
  nb::dict ns = bench_namespace(state.range(0));
  nb::object builtins = nb::module_::import_("builtins");
  nb::object code = builtins.attr("compile")(statement, "<bench>", "exec");
  nb::object exec = builtins.attr("exec");
  for (auto _ : state) exec(code, ns);
}

void NumpyArrayFromFloatList(benchmark::State& state) { run(state, "np.array(floats)"); }
BENCHMARK(NumpyArrayFromFloatList)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void SetColumnFromFloatList(benchmark::State& state) { run(state, "df['x'] = floats"); }
BENCHMARK(SetColumnFromFloatList)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void NumpyArrayFromIntList(benchmark::State& state) { run(state, "np.array(ints)"); }
BENCHMARK(NumpyArrayFromIntList)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void SetColumnFromIntList(benchmark::State& state) { run(state, "df['x'] = ints"); }
BENCHMARK(SetColumnFromIntList)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void NumpyCopyF64(benchmark::State& state) { run(state, "arr.copy()"); }
BENCHMARK(NumpyCopyF64)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void SetColumnFromArray(benchmark::State& state) { run(state, "df['x'] = arr"); }
BENCHMARK(SetColumnFromArray)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void AssignScalar(benchmark::State& state) { run(state, "df.assign(x=1.5)"); }
BENCHMARK(AssignScalar)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void ReadColumn(benchmark::State& state) { run(state, "df['a']"); }
BENCHMARK(ReadColumn)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

}  // namespace
