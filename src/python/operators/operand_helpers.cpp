// Python operands of the Series operators turned into engine Series and scalars.
#include "python/operators/operand_helpers.h"

#include <algorithm>
#include <climits>
#include <limits>
#include <string>
#include <utility>

#include "columnar/storage/column_build.h"
#include "columnar/storage/validity.h"
#include "frame/select/series_reindex_select.h"
#include "python/convert/to_scalar.h"
#include "python/errors/py_errors.h"
#include "python/module/objects.h"
#include "python/operators/narrow_width.h"
#include "python/operators/operand_scalars.h"
#include "python/operators/operand_shapes.h"
#include "python/operators/scalar_column.h"
#include "types/dtype.h"
#include "types/error.h"

namespace qv::py {

namespace {
namespace operand_helpers_local {

bool carries_float32(const frame::Series& s) {
  return s.values.narrow_width() == types::NarrowWidth::Float32;
}

double round_to_float32(double x) { return static_cast<double>(static_cast<float>(x)); }

// An exact Python int within int64; none (error cleared) otherwise.
std::optional<std::int64_t> exact_int64(nb::handle obj) {
  int overflow = 0;
  const long long v = PyLong_AsLongLongAndOverflow(obj.ptr(), &overflow);
  if (overflow != 0 || (v == -1 && PyErr_Occurred())) {
    PyErr_Clear();
    return std::nullopt;
  }
  return static_cast<std::int64_t>(v);
}

frame::Series series_or_pyerr(const index::LabelName& name, index::Index idx, columnar::Column values) {
  try {
    return frame::series_from_parts(name, std::move(idx), std::move(values));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

}  // namespace operand_helpers_local
}  // namespace

frame::Series series_from_operand(nb::handle other, const frame::Series& self) {
  using namespace operand_helpers_local;
  if (const PySeries* s = downcast<PySeries>(other)) {
    // A busy Series must not fall through to the list-like path and be read as its rows.
    SharedRef<PySeries> ref = borrow_shared(*s);
    return frame::series_clone(ref->value);
  }
  if (std::optional<frame::Series> listlike = listlike_operand_series(other, self, false)) return std::move(*listlike);

  nb::object operand = unwrap_zero_dim_array(other);
  types::Scalar value = py_to_engine_scalar(operand);
  const types::DType& dtype = self.values.dtype();
  const bool float_operand = PyFloat_Check(operand.ptr());
  std::optional<std::string> tz;
  if (value.is(types::ScalarTag::Int64) && dtype.is(types::DTypeKind::Float64)) {
    value = types::Scalar::float64(static_cast<double>(value.as_int64()));
  }
  if (value.is(types::ScalarTag::Null) && value.null_kind() == types::NullKind::NaN &&
      dtype.is(types::DTypeKind::Timedelta64) && float_operand) {
    value = types::Scalar::float64(std::numeric_limits<double>::quiet_NaN());
  }
  if ((PyFloat_CheckExact(operand.ptr()) || PyLong_CheckExact(operand.ptr())) &&
      value.is(types::ScalarTag::Float64) && carries_float32(self)) {
    value = types::Scalar::float64(round_to_float32(value.as_f64()));
  }
  if (value.is(types::ScalarTag::Datetime64)) tz = operand_tz_name(operand);

  columnar::Column column = broadcast_scalar_column(std::move(value), index::index_len(self.index));
  if (tz) {
    try {
      column = columnar::column_with_dtype(column, types::DType::datetime64(std::move(tz)));
    } catch (const qv::Error& e) {
      throw engine_error_to_pyerr(e);
    }
  }
  return series_or_pyerr(self.name, frame::index_clone(self.index), std::move(column));
}

std::optional<types::Scalar> numeric_scalar_probe(const frame::Series& self, nb::handle other) {
  using namespace operand_helpers_local;
  const types::DType& dtype = self.values.dtype();
  PyObject* o = other.ptr();
  if (!o) return std::nullopt;
  const bool is_float = PyFloat_CheckExact(o);
  const bool is_int = PyLong_CheckExact(o);
  if (dtype.is(types::DTypeKind::Float64)) {
    double x = 0;
    if (is_float) {
      x = PyFloat_AS_DOUBLE(o);
    } else if (is_int) {
      std::optional<std::int64_t> v = exact_int64(other);
      if (!v) return std::nullopt;
      x = static_cast<double>(*v);
    } else {
      return std::nullopt;
    }
    if (carries_float32(self)) x = round_to_float32(x);
    return types::Scalar::float64(x);
  }
  if (dtype.is(types::DTypeKind::Int64)) {
    if (is_float && !self.values.narrow_width()) return types::Scalar::float64(PyFloat_AS_DOUBLE(o));
    if (is_int) {
      std::optional<std::int64_t> v = exact_int64(other);
      if (!v) return std::nullopt;
      return types::Scalar::int64(*v);
    }
  }
  return std::nullopt;
}

frame::Series fill_missing_against(const frame::Series& a, const frame::Series& b, const types::Scalar& fill) {
  using namespace operand_helpers_local;
  const std::uint64_t n = std::min(columnar::column_len(a.values), columnar::column_len(b.values));
  std::vector<types::Scalar> out;
  out.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    std::optional<types::Scalar> av = columnar::column_scalar_at(a.values, i);
    std::optional<types::Scalar> bv = columnar::column_scalar_at(b.values, i);
    // A masked row reads as missing whatever its slot holds.
    if (av && !columnar::validity_is_valid(a.values.validity(), i)) av.reset();
    const bool a_missing = !av || av->is_missing();
    const bool b_missing = !bv || bv->is_missing() || !columnar::validity_is_valid(b.values.validity(), i);
    if (a_missing && !b_missing) out.push_back(fill);
    else out.push_back(av ? std::move(*av) : types::Scalar());
  }
  columnar::Column column = [&] {
    try {
      return columnar::column_from_scalars(std::move(out));
    } catch (const qv::Error& e) {
      throw column_error_to_pyerr(e);
    }
  }();
  frame::Series result = series_or_pyerr(a.name, frame::index_clone(a.index), std::move(column));
  return restore_narrow_width(std::move(result), a.values.narrow_width());
}

frame::Series broadcast_series_to_level(const frame::Series& other, std::vector<types::IndexLabel> labels,
                                        const frame::Series& self) {
  using namespace operand_helpers_local;
  const frame::Series reindexed = [&] {
    try {
      return frame::series_reindex_labels(other, std::move(labels));
    } catch (const qv::Error& e) {
      throw engine_error_to_pyerr(e);
    }
  }();
  return series_or_pyerr(other.name, frame::index_clone(self.index), columnar::column_clone(reindexed.values));
}

}  // namespace qv::py
