// Helpers for tests that run Python code in the embedded interpreter.
#pragma once

#include <string>

#include <nanobind/eval.h>
#include <nanobind/nanobind.h>

namespace qv::py::test {

namespace nb = nanobind;

// Evaluates one Python expression in a namespace holding quorvin (as qv), numpy (as np),
// datetime, decimal and math; raises nb::python_error on failure.
// The repr() text of a Python object.
inline std::string repr_of(nb::handle o) { return nb::repr(o).c_str(); }

inline nb::object eval(const std::string& expr) {
  static nb::dict ns = [] {
    nb::dict d;
    d["__builtins__"] = nb::module_::import_("builtins");
    nb::exec("import quorvin as qv, numpy as np, datetime, decimal, math", d);
    return d;
  }();
  return nb::eval(nb::str(expr.c_str()), ns);
}

// Runs statements that bind `result` (with builtins only) and gives it.
inline nb::object make(const std::string& code) {
  nb::dict ns;
  ns["__builtins__"] = nb::module_::import_("builtins");
  nb::exec(nb::str(code.c_str()), ns);
  return ns["result"];
}

// The message of the Python error that `f` raises ("" when it raises none); the error class
// name goes first: "ValueError: ...".
template <class F>
std::string error_of(F&& f) {
  try {
    f();
  } catch (nb::python_error& e) {
    std::string out = nb::borrow<nb::str>(nb::handle(e.type()).attr("__name__")).c_str();
    out += ": ";
    out += nb::str(e.value()).c_str();
    return out;
  }
  return "";
}

}  // namespace qv::py::test
