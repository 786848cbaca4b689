#include "python/reductions/cumulative_object_paths.h"

#include <limits>
#include <span>
#include <vector>

#include <nanobind/nanobind.h>

#include "columnar/storage/column_build.h"
#include "frame/missing/shift_change_ops.h"
#include "python/convert/to_python.h"
#include "python/convert/to_scalar.h"
#include "python/errors/py_errors.h"

namespace qv::py {

namespace nb = nanobind;
using types::NullKind;
using types::Scalar;
using types::ScalarTag;

namespace {
namespace cumulative_object_paths_local {

frame::Series series_like(const frame::Series& source, columnar::Column values) {
  try {
    return frame::series_from_parts(source.name, frame::index_clone(source.index), std::move(values));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

nb::object checked(PyObject* result) {
  if (result == nullptr) throw nb::python_error();
  return nb::steal(result);
}

bool truth_of(const nb::object& value) {
  const int t = PyObject_IsTrue(value.ptr());
  if (t < 0) throw nb::python_error();
  return t != 0;
}

bool is_nat_kind(const Scalar& s) {
  return (s.is(ScalarTag::Datetime64) || s.is(ScalarTag::Period)) && s.is_missing();
}

}  // namespace cumulative_object_paths_local
}  // namespace

frame::Series object_cum_extreme(const frame::Series& series, bool is_max, bool skipna) {
  using namespace cumulative_object_paths_local;
  const columnar::Column& column = series.values;
  const auto values = columnar::column_values(column);
  const double inf = std::numeric_limits<double>::infinity();
  const nb::object sentinel = nb::float_(is_max ? -inf : inf);
  const int op = is_max ? Py_GE : Py_LE;
  std::vector<Scalar> out;
  out.reserve(values.size());
  nb::object running;
  bool running_valid = false;
  std::size_t running_row = 0;
  bool stopped = false;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const Scalar& v = values[i];
    // Without skipna a missing value ends the running extreme for good.
    if (!skipna && v.is_missing()) stopped = true;
    if (stopped) {
      out.push_back(Scalar::null(NullKind::NaN));
      continue;
    }
    const bool current_valid = !v.is_missing();
    nb::object current = current_valid ? scalar_to_py(column, v) : sentinel;
    if (!running.is_valid()) {
      running = std::move(current);
      running_valid = current_valid;
      running_row = i;
    } else if (!truth_of(checked(PyObject_RichCompare(running.ptr(), current.ptr(), op)))) {
      running = std::move(current);
      running_valid = current_valid;
      running_row = i;
    }
    out.push_back(current_valid && running_valid ? values[running_row] : Scalar::null(NullKind::NaN));
  }
  return series_like(series, columnar::column_object_from_scalars(std::move(out)));
}

void check_object_cumsum(const frame::Series& series, bool skipna) {
  using namespace cumulative_object_paths_local;
  const columnar::Column& column = series.values;
  const nb::object add = nb::module_::import_("operator").attr("add");
  nb::object running;
  for (const Scalar& v : columnar::column_values(column)) {
    nb::object current = skipna && v.is_missing() ? nb::float_(0.0) : scalar_to_py(column, v);
    running = running.is_valid() ? add(running, current) : std::move(current);
  }
}

frame::Series object_diff(const frame::Series& series, std::int64_t periods) {
  using namespace cumulative_object_paths_local;
  const columnar::Column& column = series.values;
  const auto values = columnar::column_values(column);
  const std::uint64_t n = values.size();
  std::vector<Scalar> cells(n, Scalar::null(NullKind::NaN));
  for (std::uint64_t i = 0; i < n; ++i) {
    // The partner row is found without i - periods, which overflows near INT64_MIN.
    const auto j = frame::lagged_position(i, n, periods);
    if (!j) continue;
    const nb::object a = scalar_to_py(column, values[i]);
    const nb::object b = scalar_to_py(column, values[*j]);
    const nb::object d = checked(PyNumber_Subtract(a.ptr(), b.ptr()));
    cells[i] = py_to_cell_value(d);
  }
  bool all_missing = true;
  bool durations = true;
  for (const Scalar& s : cells) {
    if (!s.is_missing()) all_missing = false;
    const bool fits = s.is(ScalarTag::Null) || (s.is(ScalarTag::Float64) && s.is_missing()) ||
                      s.is(ScalarTag::Timedelta64) || is_nat_kind(s);
    if (!fits) durations = false;
  }
  if (all_missing || !durations) return series_like(series, columnar::column_object_from_scalars(std::move(cells)));
  columnar::Column td = [&] {
    try {
      return columnar::column_new(types::DType(types::DTypeKind::Timedelta64), std::move(cells));
    } catch (const qv::Error& e) {
      throw column_error_to_pyerr(e);
    }
  }();
  return series_like(series, std::move(td));
}

frame::Series bool_pct_change(const frame::Series& series, std::int64_t periods) {
  using namespace cumulative_object_paths_local;
  const auto values = columnar::column_values(series.values);
  const std::uint64_t n = values.size();
  std::vector<Scalar> cells(n, Scalar::null(NullKind::NaN));
  for (std::uint64_t i = 0; i < n; ++i) {
    const auto j = frame::lagged_position(i, n, periods);
    if (!j || !values[i].is(ScalarTag::Bool) || !values[*j].is(ScalarTag::Bool)) continue;
    if (!values[*j].as_bool()) raise_py(PyExc_ZeroDivisionError, "division by zero");
    cells[i] = Scalar::float64(values[i].as_bool() ? 0.0 : -1.0);
  }
  return series_like(series, columnar::column_object_from_scalars(std::move(cells)));
}

}  // namespace qv::py
