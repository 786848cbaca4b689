// Series values out to Python and numpy, each beside the numpy work it is measured against;
// compare the pairs of one run.
#include <Python.h>

#include <benchmark/benchmark.h>
#include <nanobind/eval.h>
#include <nanobind/nanobind.h>

namespace {

namespace nb = nanobind;

void run(benchmark::State& state, const char* setup, const char* body) {
  nb::dict ns;
  ns["__builtins__"] = nb::module_::import_("builtins");
  nb::exec("import numpy as np, quorvin as qv", ns);
  nb::exec(nb::str(setup), ns);
  nb::object code = nb::steal(Py_CompileString(body, "<bench>", Py_file_input));
  if (!code.is_valid()) throw nb::python_error();
  for (auto _ : state) {
    nb::object r = nb::steal(PyEval_EvalCode(code.ptr(), ns.ptr(), ns.ptr()));
    if (!r.is_valid()) throw nb::python_error();
  }
}

constexpr const char* kInts = "a = np.arange(10**7, dtype=np.int64)\ns = qv.Series(a)\n";

void NumpyToList1e7(benchmark::State& state) { run(state, kInts, "a.tolist()"); }
BENCHMARK(NumpyToList1e7)->Unit(benchmark::kMillisecond)->UseRealTime();

void SeriesToList1e7(benchmark::State& state) { run(state, kInts, "s.tolist()"); }
BENCHMARK(SeriesToList1e7)->Unit(benchmark::kMillisecond)->UseRealTime();

void NumpyCopy1e7(benchmark::State& state) { run(state, kInts, "a.copy()"); }
BENCHMARK(NumpyCopy1e7)->Unit(benchmark::kMillisecond)->UseRealTime();

void SeriesToNumpy1e7(benchmark::State& state) { run(state, kInts, "s.to_numpy()"); }
BENCHMARK(SeriesToNumpy1e7)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
