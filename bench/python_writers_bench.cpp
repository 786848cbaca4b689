// to_csv of a wide float frame beside Python's csv.writer writing the same rows to a
// StringIO; compare the pair of one run.
#include <Python.h>

#include <benchmark/benchmark.h>
#include <nanobind/eval.h>
#include <nanobind/nanobind.h>

namespace {

namespace nb = nanobind;

void run(benchmark::State& state, const char* setup, const char* body) {
  nb::dict ns;
  ns["__builtins__"] = nb::module_::import_("builtins");
  nb::exec("import csv, io, numpy as np, quorvin as qv", ns);
  nb::exec(nb::str(setup), ns);
  nb::object code = nb::steal(Py_CompileString(body, "<bench>", Py_file_input));
  if (!code.is_valid()) throw nb::python_error();
  for (auto _ : state) {
    nb::object r = nb::steal(PyEval_EvalCode(code.ptr(), ns.ptr(), ns.ptr()));
    if (!r.is_valid()) throw nb::python_error();
  }
}

constexpr const char* kFloats =
    "a = np.random.default_rng(3).standard_normal((10**6, 10))\n"
    "df = qv.DataFrame({f'c{i}': a[:, i] for i in range(10)})\n";

void CsvWriterTolist1e6x10(benchmark::State& state) {
  run(state, kFloats, "buf = io.StringIO()\ncsv.writer(buf).writerows(a.tolist())\n");
}
BENCHMARK(CsvWriterTolist1e6x10)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void FrameToCsv1e6x10(benchmark::State& state) { run(state, kFloats, "df.to_csv()"); }
BENCHMARK(FrameToCsv1e6x10)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void FrameToJsonRecords1e6x10(benchmark::State& state) { run(state, kFloats, "df.to_json(orient='records')"); }
BENCHMARK(FrameToJsonRecords1e6x10)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
