#include "python/indexing/align_args.h"

#include <cmath>
#include <string>

#include <fmt/format.h>

#include "python/errors/py_errors.h"

namespace qv::py {

namespace {
namespace align_args_local {

bool truthy(nb::handle obj) {
  const int r = PyObject_IsTrue(obj.ptr());
  if (r < 0) throw nb::python_error();
  return r == 1;
}

// A value that converts to a float and is NaN; a value without a float form is not.
bool is_nan_number(nb::handle value) {
  const double x = PyFloat_AsDouble(value.ptr());
  if (x == -1.0 && PyErr_Occurred()) {
    PyErr_Clear();
    return false;
  }
  return std::isnan(x);
}

}  // namespace align_args_local
}  // namespace

std::optional<nb::object> join_index_objects(nb::handle left, nb::handle right, std::string_view how) {
  using namespace align_args_local;
  if (truthy(left.attr("equals")(right))) return std::nullopt;
  if (how == "left") return nb::borrow(left);
  if (how == "right") return nb::borrow(right);
  if (how == "outer") return left.attr("union")(right);
  if (how == "inner") return left.attr("intersection")(right);
  raise_value_error(fmt::format("do not recognize join method {}", how));
}

nb::object reindex_to_labels(nb::handle obj, std::string_view keyword, const std::optional<nb::object>& labels,
                             nb::handle fill_value) {
  if (!labels) return nb::borrow(obj);
  nb::dict kwargs;
  kwargs[nb::str(keyword.data(), keyword.size())] = *labels;
  if (fill_value.is_valid() && !fill_value.is_none()) kwargs["fill_value"] = fill_value;
  nb::object reindex = obj.attr("reindex");
  PyObject* result = PyObject_Call(reindex.ptr(), nb::tuple().ptr(), kwargs.ptr());
  if (!result) throw nb::python_error();
  return nb::steal(result);
}

std::pair<nb::object, nb::object> fill_aligned_pair(nb::object left, nb::object right, nb::handle fill_value) {
  using namespace align_args_local;
  if (!fill_value.is_valid() || fill_value.is_none() || is_nan_number(fill_value)) {
    return {std::move(left), std::move(right)};
  }
  nb::object filled_left = left.attr("fillna")(fill_value);
  nb::object filled_right = right.attr("fillna")(fill_value);
  return {std::move(filled_left), std::move(filled_right)};
}

}  // namespace qv::py
