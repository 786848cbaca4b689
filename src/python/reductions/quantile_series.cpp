#include "python/reductions/quantile_series.h"

#include <cmath>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "columnar/cast/cast.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "frame/reductions/series_describe.h"
#include "frame/reductions/series_quantile.h"
#include "python/args/signature.h"
#include "python/convert/host_object_py.h"
#include "python/errors/py_errors.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "python/reductions/result_to_py.h"
#include "types/scalar_convert.h"

namespace qv::py {

namespace {
namespace quantile_series_local {

using types::DTypeKind;
using types::Scalar;
using types::ScalarTag;

bool is_bool_dtype(const types::DType& d) { return d.is(DTypeKind::Bool) || d.is(DTypeKind::BoolNullable); }

// None held as a Python object counts as missing here, as Python's own None does.
bool skipped_operand(const Scalar& v) {
  if (v.is_missing()) return true;
  if (v.tag() != ScalarTag::Object) return false;
  const nb::handle obj = py_object_of(v.as_object());
  return obj.is_valid() && obj.is_none();
}

bool has_missing_value(const columnar::Column& column) {
  if (columnar::column_has_nulls(column)) return true;
  if (auto slice = columnar::column_f64_slice(column)) {
    for (const double x : *slice)
      if (std::isnan(x)) return true;
    return false;
  }
  for (const Scalar& v : columnar::column_values(column))
    if (v.is_missing()) return true;
  return false;
}

bool whole_number(const Scalar& v) {
  if (v.tag() == ScalarTag::Int64) return true;
  return v.tag() == ScalarTag::Float64 && std::isfinite(v.as_f64()) && std::trunc(v.as_f64()) == v.as_f64();
}

// Nullable inputs keep nullable results: integral quantiles of an integer series with gaps
// stay integers, everything else becomes the nullable float.
frame::Series list_result_dtype(frame::Series result, const frame::Series& self) {
  const types::DType& d = self.values.dtype();
  std::optional<types::DType> target;
  if (d.is(DTypeKind::Int64Nullable)) {
    bool integral = has_missing_value(self.values);
    if (integral) {
      for (const Scalar& v : columnar::column_values(result.values)) integral = integral && whole_number(v);
    }
    target = types::DType(integral ? DTypeKind::Int64Nullable : DTypeKind::Float64Nullable);
  } else if (d.is(DTypeKind::Float64Nullable)) {
    target = types::DType(DTypeKind::Float64Nullable);
  }
  if (!target) return result;
  columnar::Column cast = [&] {
    try {
      return columnar::column_astype(result.values, *target);
    } catch (const qv::Error& e) {
      throw column_error_to_pyerr(e);
    }
  }();
  return with_engine_errors(
      [&] { return frame::series_from_parts(result.name, frame::index_clone(result.index), std::move(cast)); });
}

}  // namespace quantile_series_local
}  // namespace

void check_quantile_operands(std::span<const columnar::Column* const> columns, QuantileOperandMode mode) {
  using namespace quantile_series_local;
  bool any_bool = false;
  bool all_bool = !columns.empty();
  for (const columnar::Column* column : columns) {
    const bool b = is_bool_dtype(column->dtype());
    any_bool = any_bool || b;
    all_bool = all_bool && b;
  }
  if (mode == QuantileOperandMode::AnyColumn ? any_bool : all_bool) {
    raise_type_error(
        "numpy boolean subtract, the `-` operator, is not supported, use the bitwise_xor, the `^` operator, or the "
        "logical_xor function instead.");
  }
  for (const columnar::Column* column : columns) {
    if (!column->dtype().is(DTypeKind::Utf8)) continue;
    // Row by row without materialising the column: the first present value decides.
    const std::uint64_t n = columnar::column_len(*column);
    for (std::uint64_t r = 0; r < n; ++r) {
      if (!columnar::validity_is_valid(column->validity(), r)) continue;
      const std::optional<Scalar> v = columnar::column_scalar_at(*column, r);
      if (!v || skipped_operand(*v)) continue;
      if (v->tag() != ScalarTag::Utf8) return;
      const std::string type = types::scalar_type_name(*v);
      raise_type_error(fmt::format("unsupported operand type(s) for -: '{}' and '{}'", type, type));
    }
  }
}

QuantileFractions read_quantile_fractions(nb::handle q) {
  if (!q.is_valid() || q.is_none()) return {false, {0.5}};
  const double one = PyFloat_AsDouble(q.ptr());
  if (!(one == -1.0 && PyErr_Occurred())) return {false, {one}};
  PyErr_Clear();
  PyObject* iter = PyObject_GetIter(q.ptr());
  if (iter == nullptr) {
    PyErr_Clear();
    raise_type_error("q must be a float or sequence of floats");
  }
  nb::object it = nb::steal(iter);
  QuantileFractions out{true, {}};
  while (PyObject* raw = PyIter_Next(it.ptr())) {
    nb::object item = nb::steal(raw);
    const double x = PyFloat_AsDouble(item.ptr());
    if (x == -1.0 && PyErr_Occurred()) throw nb::python_error();
    out.values.push_back(x);
  }
  if (PyErr_Occurred()) throw nb::python_error();
  return out;
}

nb::object series_quantile_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  using namespace quantile_series_local;
  static const Signature sig("Series.quantile", {pos("q"), pos("interpolation")});
  BoundArgs a = sig.bind(args, kwargs);
  SharedRef<PySeries> ref = extract_shared<PySeries>(self);
  const frame::Series& series = ref->value;
  const std::string interpolation = a.given(1) ? std::string(arg_str(a[1], "interpolation")) : "linear";
  const columnar::Column* values = &series.values;
  check_quantile_operands(std::span<const columnar::Column* const>(&values, 1), QuantileOperandMode::AnyColumn);
  const QuantileFractions q = read_quantile_fractions(a.given(0) ? a[0] : nb::handle());
  if (!q.is_list) {
    const Scalar value = with_engine_errors([&] { return frame::series_quantile(series, interpolation, q.values[0]); });
    // float32 data interpolated linearly (or at the midpoint) answers at full width.
    if (series.values.narrow_width() == types::NarrowWidth::Float32 &&
        (interpolation == "linear" || interpolation == "midpoint") && !has_missing_value(series.values)) {
      return numpy_scalar_of_code(value, kPlainStorageCode);
    }
    return reduction_result_to_py(series, "quantile", value);
  }
  frame::Series result =
      with_engine_errors([&] { return frame::series_quantiles(series, q.values, interpolation); });
  return new_series_object(list_result_dtype(std::move(result), series));
}

}  // namespace qv::py
