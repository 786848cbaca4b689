// The six comparison kernels of Series with any Python operand. Each runs its steps in a
// fixed order; a step answers (a Series), declines (none) so that the next one runs, or
// raises the Python error at once.
#include "python/operators/series_compare_kernels.h"

#include <Python.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nanobind/stl/string.h>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/constant_columns.h"
#include "columnar/storage/typed_buffers.h"
#include "columnar/storage/validity.h"
#include "frame/binary/categorical_compare.h"
#include "frame/binary/series_compare.h"
#include "index/index_meta.h"
#include "index/period_index.h"
#include "python/args/dtype_args.h"
#include "python/convert/datetime_values.h"
#include "python/convert/to_scalar.h"
#include "python/errors/py_errors.h"
#include "python/module/objects.h"
#include "python/operators/operand_helpers.h"
#include "python/operators/operand_scalars.h"
#include "python/operators/operand_shapes.h"
#include "python/operators/scalar_column.h"
#include "types/error.h"
#include "types/scalar_parse.h"
#include "types/zone.h"

namespace qv::py {

void check_identically_labeled(const frame::Series& self, nb::handle other) {
  const PySeries* s = downcast<PySeries>(other);
  if (s == nullptr) return;
  SharedRef<PySeries> ref = borrow_shared(*s);
  const index::Index& a = self.index;
  const index::Index& b = ref->value.index;
  if (index::index_equals(a, b)) return;
  if (index::index_len(a) == index::index_len(b)) {
    const auto la = index::index_values_slice(a);
    const auto lb = index::index_values_slice(b);
    bool same = true;
    for (std::size_t i = 0; same && i < la.size(); ++i) same = types::label_eq(la[i], lb[i]);
    if (same) return;
  }
  raise_value_error("Can only compare identically-labeled Series objects");
}

std::optional<types::Scalar> comparison_scalar_for_dtype(nb::handle operand, const types::DType& dtype) {
  types::Scalar value = py_to_cell_value(operand);
  if (!value.is(types::ScalarTag::Utf8)) return value;
  const std::string& text = value.as_utf8();
  if (dtype.is(types::DTypeKind::Timedelta64)) {
    const std::optional<std::int64_t> ns = types::parse_timedelta_text(text);
    if (!ns) return std::nullopt;
    return types::Scalar::timedelta64(*ns);
  }
  if (dtype.is(types::DTypeKind::Datetime64)) {
    const std::optional<types::ZonedInstant> instant = types::parse_datetime_zone_text(text);
    if (!instant) return std::nullopt;
    if (instant->zone || !dtype.tz()) return types::Scalar::datetime64(instant->ns);
    // A naive text is a wall time of the values' zone.
    try {
      return types::Scalar::datetime64(types::tz_localize_default(*dtype.tz(), instant->ns));
    } catch (const qv::Error& e) {
      throw tz_error_to_pyerr(e);
    }
  }
  return value;
}

namespace {
namespace series_compare_kernels_local {

using columnar::CompareOp;
using frame::Series;
using types::DTypeKind;
using types::Scalar;
using types::ScalarTag;

bool holds(const Series& s, DTypeKind kind) { return s.values.dtype().is(kind); }

bool temporal(const Series& s) { return holds(s, DTypeKind::Datetime64) || holds(s, DTypeKind::Timedelta64); }

// Whether a three-way ordering (-1, 0, 1) satisfies the operator.
bool ordering_satisfies(int cmp, CompareOp op) {
  switch (op) {
    case CompareOp::Eq: return cmp == 0;
    case CompareOp::Ne: return cmp != 0;
    case CompareOp::Lt: return cmp < 0;
    case CompareOp::Le: return cmp <= 0;
    case CompareOp::Gt: return cmp > 0;
    case CompareOp::Ge: return cmp >= 0;
  }
  QV_PANIC("invalid compareop");
}

// Same kind, and the same anchor where the kind has one.
bool same_period_freq(types::PeriodFreq a, types::PeriodFreq b) { return a == b; }

Series series_or_pyerr(const index::LabelName& name, const index::Index& idx, columnar::Column values) {
  try {
    return frame::series_from_parts(name, index::index_clone(idx), std::move(values));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

// The frequency of the first Period value; none without one.
std::optional<types::PeriodFreq> first_period_freq(const Series& self) {
  if (const auto ordinals = columnar::column_period_ordinals(self.values)) return ordinals->freq;
  for (const Scalar& v : columnar::column_values(self.values))
    if (v.is(ScalarTag::Period)) return v.as_period().freq;
  return std::nullopt;
}

[[noreturn]] void raise_categorical_ndarray(CompareOp op) { raise_type_error(frame::categorical_op_message(op)); }

// A Series operand read under a shared borrow; a busy one raises.
std::optional<Series> series_operand_copy(nb::handle other) {
  const PySeries* s = downcast<PySeries>(other);
  if (s == nullptr) return std::nullopt;
  SharedRef<PySeries> ref = borrow_shared(*s);
  return frame::series_clone(ref->value);
}

Series engine_compare_series(const Series& left, const Series& right, CompareOp op) {
  try {
    return frame::series_compare_series(left, right, op);
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

Series engine_compare_scalar(const Series& left, const Scalar& right, CompareOp op) {
  try {
    return frame::series_compare_op(left, right, op);
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

std::optional<Series> period_series_compare(const Series& self, nb::handle other, CompareOp op) {
  const bool period_operand = downcast<PyPeriod>(other) != nullptr;
  if (!period_operand && !PyUnicode_Check(other.ptr())) return std::nullopt;
  // Object values may hold periods too, but only a Period object sends them here: a text
  // against texts is an ordinary text comparison.
  const bool object_values = holds(self, DTypeKind::Null) || holds(self, DTypeKind::Utf8);
  if (!holds(self, DTypeKind::Period) && !(period_operand && object_values)) return std::nullopt;
  const std::optional<types::PeriodFreq> freq = first_period_freq(self);
  if (!freq) return std::nullopt;

  types::PeriodValue operand{};
  if (period_operand) {
    SharedRef<PyPeriod> ref = borrow_shared(*downcast<PyPeriod>(other));
    operand = types::PeriodValue{ref->ordinal, ref->freq};
  } else {
    const std::string text = nb::cast<std::string>(nb::str(other));
    operand = period_from_text(text, index::period_freq_name(*freq));
  }
  if (!same_period_freq(*freq, operand.freq) && operand.ordinal != types::kNaT) {
    raise_value_error(fmt::format("Invalid comparison between dtype=period[{}] and Period", index::period_freq_name(*freq)));
  }

  const bool missing = op == CompareOp::Ne;
  const std::uint64_t n = columnar::column_len(self.values);
  std::vector<std::uint8_t> out(n, missing);
  if (operand.ordinal != types::kNaT) {
    const columnar::ValidityMask& mask = self.values.validity();
    if (const auto typed = columnar::column_period_ordinals(self.values)) {
      for (std::uint64_t i = 0; i < n && i < typed->ordinals.size(); ++i) {
        const std::int64_t v = typed->ordinals[i];
        if (v == types::kNaT || !columnar::validity_is_valid(mask, i)) continue;
        out[i] = ordering_satisfies(v < operand.ordinal ? -1 : (v > operand.ordinal ? 1 : 0), op);
      }
    } else {
      const auto values = columnar::column_values(self.values);
      for (std::uint64_t i = 0; i < n && i < values.size(); ++i) {
        if (!values[i].is(ScalarTag::Period) || !columnar::validity_is_valid(mask, i)) continue;
        const std::int64_t v = values[i].as_period().ordinal;
        if (v == types::kNaT) continue;
        out[i] = ordering_satisfies(v < operand.ordinal ? -1 : (v > operand.ordinal ? 1 : 0), op);
      }
    }
  }
  return series_or_pyerr(self.name, self.index, columnar::column_from_bool_vec(std::move(out)));
}

std::optional<Series> ordering_compare_prelude(const Series& self, nb::handle other, CompareOp op) {
  const std::optional<Series> other_series = series_operand_copy(other);
  const bool self_cat = self.categorical.has_value();
  const bool other_cat = other_series && other_series->categorical.has_value();
  if (!self_cat && !other_cat) return std::nullopt;
  check_identically_labeled(self, other);
  if (!self_cat) {
    // The operand is the categorical side: the message names the mirrored operator.
    if (other_series->categorical->ordered) raise_categorical_ndarray(columnar::compare_op_swapped(op));
    return std::nullopt;
  }
  const bool ordered = self.categorical->ordered;
  if (other_series) {
    if (ordered && !other_cat) raise_categorical_ndarray(op);
    return std::nullopt;
  }
  if (listlike_operand_series(other, self, true)) {
    if (ordered) raise_categorical_ndarray(op);
    return std::nullopt;
  }
  nb::object operand = unwrap_zero_dim_array(other);
  const std::optional<Scalar> value = comparison_scalar_for_dtype(operand, self.values.dtype());
  if (!value) return std::nullopt;
  return engine_compare_scalar(self, *value, op);
}

std::optional<Series> series_compare_number(const Series& self, nb::handle other, CompareOp op) {
  const auto width = self.values.narrow_width();
  if (width && *width != types::NarrowWidth::Float32) return std::nullopt;
  const std::optional<Scalar> number = numeric_scalar_probe(self, other);
  if (!number) return std::nullopt;
  return engine_compare_scalar(self, *number, op);
}

std::optional<Series> comparison_operand_series(const Series& self, nb::handle other) {
  if (std::optional<Series> s = series_operand_copy(other)) return s;
  if (std::optional<Series> listlike = listlike_operand_series(other, self, true)) return listlike;

  nb::object operand = unwrap_zero_dim_array(other);
  const types::DType& dtype = self.values.dtype();
  std::optional<Scalar> value = comparison_scalar_for_dtype(operand, dtype);
  if (!value) return std::nullopt;
  const bool number = value->is(ScalarTag::Bool) || value->is(ScalarTag::Int64) || value->is(ScalarTag::Float64);
  if (number && temporal(self)) return std::nullopt;
  // A Python object only object values can hold: not comparable with typed values.
  const bool object_values = dtype.is(DTypeKind::Null) || (dtype.is(DTypeKind::Utf8) && !self.values.utf8_flag());
  if (value->is(ScalarTag::Object) && !object_values) return std::nullopt;

  const bool zoned_self = dtype.is(DTypeKind::Datetime64) && dtype.tz().has_value();
  if (zoned_self && value->is(ScalarTag::Datetime64)) {
    // Zoned instants are held in UTC; a naive operand is a wall time of the Series' zone.
    std::optional<std::string> zone = operand_tz_name(operand);
    if (!zone && !PyUnicode_Check(operand.ptr())) {
      try {
        value = Scalar::datetime64(types::tz_localize_default(*dtype.tz(), value->as_datetime_ns()));
      } catch (const qv::Error& e) {
        throw tz_error_to_pyerr(e);
      }
    }
  }
  columnar::Column column = broadcast_scalar_column(std::move(*value), index::index_len(self.index));
  if (zoned_self && column.dtype().is(DTypeKind::Datetime64)) {
    try {
      column = columnar::column_with_dtype(column, dtype);
    } catch (const qv::Error& e) {
      throw engine_error_to_pyerr(e);
    }
  }
  return series_or_pyerr(self.name, self.index, std::move(column));
}

Series mark_string_missing(const Series& self, Series result) {
  if (!self.values.utf8_flag()) return result;
  const std::uint64_t n = columnar::column_len(self.values);
  if (columnar::column_len(result.values) != n) return result;
  columnar::ValidityMask mask = columnar::column_validity_nan_missing(self.values);
  if (columnar::validity_all_valid(mask) && result.values.dtype().is(DTypeKind::BoolNullable)) return result;

  std::vector<std::uint8_t> bools(n, 0);
  if (const auto b = columnar::column_bool_slice(result.values)) {
    for (std::uint64_t i = 0; i < n && i < b->size(); ++i) bools[i] = (*b)[i] != 0;
  } else {
    const auto values = columnar::column_values(result.values);
    for (std::uint64_t i = 0; i < n && i < values.size(); ++i)
      bools[i] = values[i].is(ScalarTag::Bool) && values[i].as_bool();
  }
  // Rows the comparison itself left missing stay missing as well.
  mask = columnar::validity_and(mask, result.values.validity());
  // A Null slot in object storage is missing whatever its mask says.
  if (!columnar::column_utf8_view(self.values)) {
    const auto values = columnar::column_values(self.values);
    for (std::uint64_t i = 0; i < n && i < values.size(); ++i)
      if (values[i].is_missing()) columnar::validity_set(mask, i, false);
  }
  columnar::ColumnParts parts =
      columnar::column_from_bool_vec_with_validity(std::move(bools), std::move(mask)).into_parts();
  parts.dtype = types::DType(DTypeKind::BoolNullable);
  return series_or_pyerr(result.name, result.index, columnar::Column(std::move(parts)));
}

// Values stored as category codes take None, numbers and texts straight to the codes.
bool code_scalar_operand(const Series& self, nb::handle other) {
  if (self.values.categories() == nullptr) return false;
  PyObject* o = other.ptr();
  return other.is_none() || PyFloat_Check(o) || PyLong_Check(o) || PyUnicode_Check(o);
}

// All False (all True for !=) on the rows and name of `self`.
Series constant_result(const Series& self, bool value) {
  try {
    return frame::series_from_parts(self.name, index::index_clone(self.index),
                                    columnar::column_from_constant_bool(value, index::index_len(self.index)));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

Series compare_equality_fallback(const Series& self, nb::handle other, CompareOp op) {
  check_identically_labeled(self, other);
  if (code_scalar_operand(self, other)) return engine_compare_scalar(self, py_to_engine_scalar(other), op);
  if (std::optional<Series> right = comparison_operand_series(self, other)) return engine_compare_series(self, *right, op);
  return constant_result(self, op == CompareOp::Ne);
}

[[noreturn]] void raise_invalid_comparison(const Series& self, std::string_view operand_type) {
  raise_type_error(fmt::format("Invalid comparison between dtype={} and {}", narrow_dtype_name(self.values), operand_type));
}

Series compare_order_fallback(const Series& self, nb::handle other, CompareOp op) {
  check_identically_labeled(self, other);
  const types::DType& dtype = self.values.dtype();
  if (other.is_none() && (dtype.is(DTypeKind::Datetime64) || dtype.is(DTypeKind::Timedelta64)))
    raise_invalid_comparison(self, "NoneType");
  if (std::optional<Series> right = comparison_operand_series(self, other)) return engine_compare_series(self, *right, op);
  raise_invalid_comparison(self, py_type_name(other));
}

Series equality_kernel(const Series& self, nb::handle other, CompareOp op) {
  if (std::optional<Series> r = period_series_compare(self, other, op)) return std::move(*r);
  if (std::optional<Series> r = series_compare_number(self, other, op)) return std::move(*r);
  return mark_string_missing(self, compare_equality_fallback(self, other, op));
}

Series ordering_kernel(const Series& self, nb::handle other, CompareOp op) {
  if (std::optional<Series> r = period_series_compare(self, other, op)) return std::move(*r);
  if (std::optional<Series> r = ordering_compare_prelude(self, other, op)) return std::move(*r);
  if (std::optional<Series> r = series_compare_number(self, other, op)) return std::move(*r);
  return mark_string_missing(self, compare_order_fallback(self, other, op));
}

}  // namespace series_compare_kernels_local
}  // namespace

namespace sck = series_compare_kernels_local;

frame::Series series_richcmp_eq(const frame::Series& self, nb::handle other) {
  return sck::equality_kernel(self, other, columnar::CompareOp::Eq);
}
frame::Series series_richcmp_ne(const frame::Series& self, nb::handle other) {
  return sck::equality_kernel(self, other, columnar::CompareOp::Ne);
}
frame::Series series_richcmp_lt(const frame::Series& self, nb::handle other) {
  return sck::ordering_kernel(self, other, columnar::CompareOp::Lt);
}
frame::Series series_richcmp_le(const frame::Series& self, nb::handle other) {
  return sck::ordering_kernel(self, other, columnar::CompareOp::Le);
}
frame::Series series_richcmp_gt(const frame::Series& self, nb::handle other) {
  return sck::ordering_kernel(self, other, columnar::CompareOp::Gt);
}
frame::Series series_richcmp_ge(const frame::Series& self, nb::handle other) {
  return sck::ordering_kernel(self, other, columnar::CompareOp::Ge);
}

frame::Series series_compare_kernel(const frame::Series& self, nb::handle other, columnar::CompareOp op) {
  switch (op) {
    case columnar::CompareOp::Eq:
    case columnar::CompareOp::Ne: return sck::equality_kernel(self, other, op);
    case columnar::CompareOp::Gt:
    case columnar::CompareOp::Lt:
    case columnar::CompareOp::Ge:
    case columnar::CompareOp::Le: return sck::ordering_kernel(self, other, op);
  }
  QV_PANIC("invalid compareop");
}

}  // namespace qv::py