#include "python/operators/integer_powers.h"

#include <Python.h>

#include <cmath>
#include <string>
#include <vector>

#include "columnar/cast/narrow_cast.h"
#include "columnar/cast/cast.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "frame/binary/series_arith.h"
#include "frame/model/series_utils.h"
#include "index/alignment.h"
#include "index/index.h"
#include "index/index_meta.h"
#include "python/convert/to_scalar.h"
#include "python/errors/py_errors.h"
#include "python/module/objects.h"
#include "types/scalar_convert.h"

namespace qv::py {

namespace {
namespace integer_powers_local {

using columnar::Column;
using frame::Series;
using types::DType;
using types::DTypeKind;
using types::Scalar;
using types::ScalarTag;

bool is_bool_dtype(const DType& d) { return d.is(DTypeKind::Bool) || d.is(DTypeKind::BoolNullable); }

// numpy's table for two booleans: only False ** True is 0; held as int8.
Series bool_pow(const Series& base, const Series& exponent) {
  auto [b, e] = index::index_labels_equal(base.index, exponent.index)
                    ? std::pair<Series, Series>{frame::series_clone(base), frame::series_clone(exponent)}
                    : frame::align_series_pair(base, exponent, index::JoinHow::Outer);
  const auto bs = columnar::column_bool_slice(b.values);
  const auto es = columnar::column_bool_slice(e.values);
  const std::size_t n = index::index_len(b.index);
  const bool all_valid = bs && es && columnar::validity_all_valid(b.values.validity()) &&
                         columnar::validity_all_valid(e.values.validity());
  Column values = [&] {
    if (all_valid) {
      std::vector<std::int64_t> out(n);
      for (std::size_t i = 0; i < n; ++i) out[i] = ((*bs)[i] || !(*es)[i]) ? 1 : 0;
      return columnar::column_cast_narrow(columnar::column_from_i64_vec(std::move(out)), types::NarrowWidth::Int8,
                                          false);
    }
    // Rows missing on one side after alignment: numpy would compute in floats.
    const auto bv = columnar::column_values(b.values);
    const auto ev = columnar::column_values(e.values);
    std::vector<double> out(n);
    for (std::size_t i = 0; i < n; ++i) {
      const bool ok = bv[i].is(ScalarTag::Bool) && ev[i].is(ScalarTag::Bool) &&
                      columnar::validity_is_valid(b.values.validity(), i) &&
                      columnar::validity_is_valid(e.values.validity(), i);
      out[i] = ok ? ((bv[i].as_bool() || !ev[i].as_bool()) ? 1.0 : 0.0) : std::nan("");
    }
    return columnar::column_from_f64_vec_nan_scan(std::move(out));
  }();
  return frame::series_new(frame::binary_result_name(b, e), index::index_clone(b.index), std::move(values));
}

// The number a present value stands for; none for texts and values without one.
std::optional<double> number_of(const Scalar& v) {
  if (v.is_missing()) return std::nullopt;
  return types::scalar_to_number(v);
}

bool row_present(const Column& c, std::span<const Scalar> values, std::size_t i) {
  return columnar::validity_is_valid(c.validity(), i) && !values[i].is_missing();
}

}  // namespace integer_powers_local
}  // namespace

bool operand_is_boolean(nb::handle operand) {
  using namespace integer_powers_local;
  if (Py_IS_TYPE(operand.ptr(), &PyBool_Type)) return true;
  if (const auto name = try_type_name(operand); name && *name == "bool") return true;
  const auto dtype_is_bool =
      quiet_read<PySeries>(operand, [](const PySeries& s) { return is_bool_dtype(frame::series_dtype(s.value)); });
  return dtype_is_bool.value_or(false);
}

std::uint8_t bool_mod_result_code(const frame::Series& self, nb::handle operand) {
  using namespace integer_powers_local;
  return is_bool_dtype(frame::series_dtype(self)) && operand_is_boolean(operand) ? 0 : 2;
}

std::optional<std::int64_t> integer_exponent(nb::handle operand) {
  PyObject* o = operand.ptr();
  if (Py_IS_TYPE(o, &PyBool_Type)) return std::nullopt;
  auto read = [&]() -> std::optional<std::int64_t> {
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(o, &overflow);
    if (v == -1 && PyErr_Occurred()) {
      PyErr_Clear();
      return std::nullopt;
    }
    if (overflow != 0) return std::nullopt;
    return static_cast<std::int64_t>(v);
  };
  if (PyLong_Check(o)) return read();
  const auto name = try_type_name(operand);
  if (!name) return std::nullopt;
  const bool int_name = name->size() >= 3 && name->compare(0, 3, "int") == 0;
  const bool uint_name = name->size() >= 4 && name->compare(0, 4, "uint") == 0;
  if (!int_name && !uint_name) return std::nullopt;
  // numpy integer scalars read through __index__.
  nb::object as_int = nb::steal(PyNumber_Index(o));
  if (!as_int.is_valid()) {
    PyErr_Clear();
    return std::nullopt;
  }
  o = as_int.ptr();
  return read();
}

std::uint8_t pow_result_code(const frame::Series& self, nb::handle operand, bool reflected) {
  using namespace integer_powers_local;
  if (!is_bool_dtype(frame::series_dtype(self))) return 2;
  const std::optional<std::int64_t> n = integer_exponent(operand);
  if (!n) return 2;
  if (reflected) return 1;
  if (*n < 0) raise_value_error("Integers to negative integer powers are not allowed.");
  return *n == 2 ? 0 : 1;
}

frame::Series series_pow_dispatch(const frame::Series& base, const frame::Series& exponent) {
  using namespace integer_powers_local;
  if (frame::series_dtype(base).is(DTypeKind::Bool) && frame::series_dtype(exponent).is(DTypeKind::Bool)) {
    return bool_pow(base, exponent);
  }
  return frame::series_pow_core(base, exponent);
}

frame::Series pow_identity_fixup(const frame::Series& base, const frame::Series& exponent, frame::Series result) {
  using namespace integer_powers_local;
  const DType& dtype = result.values.dtype();
  if (!types::dtype_is_nullable(dtype)) return result;
  if (!index::index_labels_equal(base.index, result.index) || !index::index_labels_equal(exponent.index, result.index)) return result;

  const Scalar one = dtype.is(DTypeKind::Float64Nullable) ? Scalar::float64(1.0) : Scalar::int64(1);
  const auto rv = columnar::column_values(result.values);
  const auto bv = columnar::column_values(base.values);
  const auto ev = columnar::column_values(exponent.values);
  std::vector<Scalar> out;
  bool changed = false;
  for (std::size_t i = 0; i < rv.size(); ++i) {
    if (row_present(result.values, rv, i)) continue;
    const bool zero_exponent = row_present(exponent.values, ev, i) && number_of(ev[i]) == 0.0;
    const bool unit_base = row_present(base.values, bv, i) && number_of(bv[i]) == 1.0;
    if (!zero_exponent && !unit_base) continue;
    if (!changed) {
      out.reserve(rv.size());
      for (std::size_t j = 0; j < rv.size(); ++j) {
        out.push_back(row_present(result.values, rv, j) ? rv[j] : Scalar::null());
      }
      changed = true;
    }
    out[i] = one;
  }
  if (!changed) return result;
  Column values = [&] {
    try {
      return columnar::column_new(dtype, std::move(out));
    } catch (const qv::Error& e) {
      throw column_error_to_pyerr(e);
    }
  }();
  try {
    return frame::series_from_parts(result.name, std::move(result.index), std::move(values));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

frame::Series recast_integer_result(frame::Series result, std::uint8_t code) {
  if (code != 0 && code != 1) return result;
  Column values = integer_column(code == 1, result.values);
  try {
    return frame::series_from_parts(result.name, std::move(result.index), std::move(values));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

columnar::Column integer_column(bool to_int64, const columnar::Column& column) {
  const bool nullable = types::dtype_is_nullable(column.dtype());
  try {
    if (to_int64) {
      return columnar::column_astype(column, types::DType(nullable ? types::DTypeKind::Int64Nullable : types::DTypeKind::Int64));
    }
    return columnar::column_cast_narrow(column, types::NarrowWidth::Int8, nullable);
  } catch (const qv::Error& e) {
    throw column_error_to_pyerr(e);
  }
}

}  // namespace qv::py
