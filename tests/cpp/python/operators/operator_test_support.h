// Readers shared by the operator tests that run under the embedded interpreter.
#pragma once

#include <stdexcept>
#include <string>

#include "frame/model/series.h"
#include "python/module/objects.h"
#include "python_test_support.h"

namespace qv::py::test {

// The engine Series of a Python expression that gives a Series.
inline frame::Series engine_series(const std::string& expr) {
  nb::object obj = eval(expr);
  const PySeries* s = downcast<PySeries>(obj);
  if (!s) throw std::runtime_error("not a Series: " + expr);
  return s->value;
}

// The result text or the raised error.
template <class F>
std::string result_or_error(F&& f) {
  std::string out;
  const std::string err = error_of([&] { out = f(); });
  return err.empty() ? out : err;
}

}  // namespace qv::py::test
