// Timing a Python statement inside the benchmark interpreter: `imports` and `setup` run once
// in a fresh namespace, then the compiled `body` runs once per iteration.
#pragma once

#include <Python.h>

#include <benchmark/benchmark.h>
#include <nanobind/eval.h>
#include <nanobind/nanobind.h>

namespace qv::bench {

namespace nb = nanobind;

// Leaves in `text` a 10^6-row CSV of int, float, text, bool and partly empty columns (about
// 34 MB); needs numpy imported as np.
#define QV_BENCH_MIXED_CSV_SETUP \
    "rng = np.random.default_rng(12)\n" \
    "n = 10**6\n" \
    "i = rng.integers(-10**6, 10**6, size=n)\n" \
    "f = np.round(rng.standard_normal(n) * 1000, 4)\n" \
    "words = np.array(['alpha', 'beta', 'gamma', 'delta', 'epsilon'])[rng.integers(0, 5, size=n)]\n" \
    "b = np.where(rng.integers(0, 2, size=n) == 1, 'True', 'False')\n" \
    "e = rng.integers(0, 1000, size=n).astype(str)\n" \
    "e[rng.random(n) < 0.1] = ''\n" \
    "lines = [f'{a},{x},{w}{a % 97},{t},{m}' for a, x, w, t, m in zip(i.tolist(), f.tolist(), words.tolist(),\n" \
    "         b.tolist(), e.tolist())]\n" \
    "text = 'i,f,s,b,e\\n' + '\\n'.join(lines) + '\\n'\n"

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
