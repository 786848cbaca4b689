// Timing a Python statement inside the benchmark interpreter: `imports` and `setup` run once
// in a fresh namespace, then the compiled `body` runs once per iteration.
#pragma once

#include <Python.h>

#include <benchmark/benchmark.h>
#include <nanobind/eval.h>
#include <nanobind/nanobind.h>

namespace qv::bench {

namespace nb = nanobind;

inline void run_python(benchmark::State& state, const char* imports, const char* setup, const char* body) {
  nb::dict ns;
  ns["__builtins__"] = nb::module_::import_("builtins");
  nb::exec(nb::str(imports), ns);
  nb::exec(nb::str(setup), ns);
  nb::object code = nb::steal(Py_CompileString(body, "<bench>", Py_file_input));
  if (!code.is_valid()) throw nb::python_error();
  for (auto _ : state) {
    nb::object r = nb::steal(PyEval_EvalCode(code.ptr(), ns.ptr(), ns.ptr()));
    if (!r.is_valid()) throw nb::python_error();
  }
}

}  // namespace qv::bench
