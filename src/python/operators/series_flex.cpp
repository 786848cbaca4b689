// The flexible operator methods of Series: level spreading, fill and alignment of the
// operand, then the operator's own kernel.
#include "python/operators/series_flex.h"

#include <Python.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "frame/binary/series_arith.h"
#include "index/alignment.h"
#include "index/index_meta.h"
#include "index/multi_index.h"
#include "python/args/arg_checks.h"
#include "python/convert/py_str.h"
#include "python/convert/to_scalar.h"
#include "python/errors/py_errors.h"
#include "python/indexing/level_args.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "python/operators/operand_helpers.h"
#include "python/operators/series_arith_kernels.h"
#include "python/operators/series_compare_kernels.h"
#include "types/index_label.h"

namespace qv::py {

namespace {
namespace series_flex_local {

using frame::Series;

bool given(nb::handle h) { return h.is_valid() && !h.is_none(); }

// The operand after the level step: a Series spread over the chosen level of a row
// MultiIndex, anything else unchanged.
nb::object apply_level(const Series& self, nb::handle other, nb::handle level) {
  std::optional<std::vector<types::IndexLabel>> labels =
      resolve_flat_level(level, self.index, self.index.row_multiindex().get());
  if (!labels) return nb::borrow(other);
  const PySeries* s = downcast<PySeries>(other);
  if (s == nullptr) return nb::borrow(other);
  // A busy Series is refused rather than read as something else.
  SharedRef<PySeries> ref = borrow_shared(*s);
  return new_series_object(broadcast_series_to_level(ref->value, std::move(*labels), self));
}

std::pair<Series, Series> align_outer(const Series& left, const Series& right) {
  try {
    return frame::align_series_pair(left, right, index::JoinHow::Outer);
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

// A str is never list-like; anything else with __len__ is.
bool listlike_for_fill(nb::handle other) {
  if (PyUnicode_Check(other.ptr())) return false;
  PyObject* attr = PyObject_GetAttrString(other.ptr(), "__len__");
  if (attr != nullptr) {
    Py_DECREF(attr);
    return true;
  }
  if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw nb::python_error();
  PyErr_Clear();
  return false;
}

Series flex_with_fill(const Series& self, nb::handle other, const types::Scalar& fill, nb::handle fill_obj,
                      const SeriesFlexKernel& kernel) {
  if (downcast<PySeries>(other) != nullptr || listlike_for_fill(other)) {
    Series operand = series_from_operand(other, self);
    auto [left, right] = index::index_labels_equal(self.index, operand.index)
                             ? std::pair<Series, Series>(frame::series_clone(self), std::move(operand))
                             : align_outer(self, operand);
    // Both sides filled against the other as it was before filling.
    Series left_filled = fill_missing_against(left, right, fill);
    Series right_filled = fill_missing_against(right, left, fill);
    nb::object right_obj = new_series_object(std::move(right_filled));
    return run_series_flex_kernel(kernel, left_filled, right_obj);
  }
  const types::Scalar value = py_to_engine_scalar(other);
  if (value.is_missing()) return run_series_flex_kernel(kernel, self, fill_obj);
  const Series filled = [&] {
    try {
      return frame::series_fillna_scalar(self, fill);
    } catch (const qv::Error& e) {
      throw engine_error_to_pyerr(e);
    }
  }();
  return run_series_flex_kernel(kernel, filled, other);
}

Series flex_without_fill(const Series& self, nb::handle other, const SeriesFlexKernel& kernel) {
  if (numeric_scalar_probe(self, other)) return run_series_flex_kernel(kernel, self, other);
  Series operand = series_from_operand(other, self);
  if (index::index_labels_equal(self.index, operand.index)) return run_series_flex_kernel(kernel, self, other);
  auto [left, right] = align_outer(self, operand);
  nb::object right_obj = new_series_object(std::move(right));
  return run_series_flex_kernel(kernel, left, right_obj);
}

}  // namespace series_flex_local
}  // namespace

frame::Series run_series_flex_kernel(const SeriesFlexKernel& kernel, const frame::Series& self, nb::handle operand) {
  if (kernel.compare) return series_compare_kernel(self, operand, kernel.cmp);
  return series_op_kernel_dispatch(self, operand, kernel.arith, kernel.reflected);
}

frame::Series series_flex_op(const frame::Series& self, nb::handle other, nb::handle level, nb::handle fill_value,
                             nb::handle axis, const SeriesFlexKernel& kernel) {
  using namespace series_flex_local;
  // The axis is only validated: a Series has just its rows.
  if (given(axis)) parse_axis(axis, "Series");
  nb::object operand = given(level) ? apply_level(self, other, level) : nb::borrow(other);
  if (given(fill_value)) {
    const types::Scalar fill = py_to_engine_scalar(fill_value);
    return flex_with_fill(self, operand, fill, fill_value, kernel);
  }
  return flex_without_fill(self, operand, kernel);
}

}  // namespace qv::py
