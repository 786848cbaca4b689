#include "python/reductions/truth_reduce.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "frame/model/column_labels.h"
#include "frame/model/frame_astype.h"
#include "frame/model/set_columns.h"
#include "frame/reductions/all_any.h"
#include "frame/select/column_take.h"
#include "python/args/arg_checks.h"
#include "python/convert/to_python.h"
#include "python/errors/py_errors.h"
#include "python/module/new_objects.h"
#include "python/module/singletons.h"
#include "python/reductions/reduction_core.h"
#include "python/reductions/series_checks.h"

namespace qv::py {

namespace {
namespace truth_reduce_local {

using types::DTypeKind;
using types::NullKind;
using types::Scalar;
using types::ScalarTag;

// Null, Bool and Utf8 columns hold None as a real value, which is false.
bool object_like(const types::DType& dtype) {
  return dtype.is(DTypeKind::Null) || dtype.is(DTypeKind::Bool) || dtype.is(DTypeKind::Utf8);
}

bool truth_of(const Scalar& v, bool none_is_false) {
  switch (v.tag()) {
    case ScalarTag::Null: return v.null_kind() == NullKind::Null ? !none_is_false : true;
    case ScalarTag::Bool: return v.as_bool();
    case ScalarTag::Int64: return v.as_int64() != 0;
    case ScalarTag::Float64: return v.as_f64() != 0.0;
    case ScalarTag::Utf8: return !v.as_utf8().empty();
    default: return true;
  }
}

// A present value that settles the answer: any wants a true one, all a false one.
bool decides(const Scalar& v, bool is_all) {
  if (v.is_missing()) return false;
  switch (v.tag()) {
    case ScalarTag::Bool: return is_all ? !v.as_bool() : v.as_bool();
    case ScalarTag::Int64: return is_all ? v.as_int64() == 0 : v.as_int64() != 0;
    case ScalarTag::Float64: return is_all ? v.as_f64() == 0.0 : v.as_f64() != 0.0;
    case ScalarTag::Utf8: return is_all ? v.as_utf8().empty() : !v.as_utf8().empty();
    default: return !is_all;
  }
}

bool is_datetime(const types::DType& dtype) { return dtype.is(DTypeKind::Datetime64); }

// Python truth of every row as a Bool column.
columnar::Column truth_column(const columnar::Column& column) {
  const std::uint64_t n = columnar::column_len(column);
  std::vector<std::uint8_t> out(n);
  for (std::uint64_t i = 0; i < n; ++i) out[i] = python_truth_at(column, i) ? 1 : 0;
  return columnar::column_from_bool_vec(std::move(out));
}

}  // namespace truth_reduce_local
}  // namespace

using namespace truth_reduce_local;

MaskedTruth masked_truth_decided(const columnar::Column& column, bool is_all) {
  if (!types::dtype_is_nullable(column.dtype())) return MaskedTruth::NotMasked;
  const auto values = columnar::column_values(column);
  const columnar::ValidityMask& validity = column.validity();
  for (std::uint64_t i = 0; i < values.size(); ++i) {
    if (!columnar::validity_is_valid(validity, i)) continue;
    if (decides(values[i], is_all)) return MaskedTruth::Decided;
  }
  return MaskedTruth::Undecided;
}

bool python_truth_at(const columnar::Column& column, std::uint64_t row) {
  const bool none_is_false = object_like(column.dtype());
  const Scalar* v = columnar::column_value_at(column, row);
  QV_CHECK(v != nullptr, "pos in bounds");
  // A masked-out row may keep any value: unless it holds a missing one, it reads as None.
  if (!columnar::validity_is_valid(column.validity(), row) && !v->is_missing()) return !none_is_false;
  return truth_of(*v, none_is_false);
}

bool column_has_missing(const columnar::Column& column) {
  if (columnar::column_has_nulls(column)) return true;
  if (column.dtype().is(DTypeKind::Float64)) {
    if (auto f = columnar::column_f64_slice(column)) {
      for (const double x : *f)
        if (std::isnan(x)) return true;
      return false;
    }
  }
  if (column.dtype().is(DTypeKind::Int64) && columnar::column_i64_slice(column)) return false;
  for (const Scalar& v : columnar::column_values(column))
    if (v.is_missing()) return true;
  return false;
}

void warn_datetime_truth(std::string_view name) {
  warn_future(fmt::format(
      "'{}' with datetime64 dtypes is deprecated and will raise in a future version. Use "
      "(obj != dizuro.Timestamp(0)).{}() instead.",
      name, name));
}

nb::object reduce_series_truth(const frame::Series& series, bool is_all, nb::handle axis, bool skipna,
                               nb::handle kwargs) {
  const std::string_view name = is_all ? "all" : "any";
  check_string_dtype_reduction(series.values, name);
  parse_series_axis(axis.is_valid() && axis.is_none() ? nb::handle() : axis);
  check_unexpected_kwargs(name, kwargs);
  if (is_datetime(series.values.dtype())) warn_datetime_truth(name);
  bool answer = false;
  if (!skipna && columnar::column_has_nulls(series.values)) {
    if (masked_truth_decided(series.values, is_all) == MaskedTruth::Undecided) return na_singleton();
    const std::uint64_t n = columnar::column_len(series.values);
    answer = is_all;
    for (std::uint64_t i = 0; i < n; ++i) {
      if (python_truth_at(series.values, i) != is_all) {
        answer = !is_all;
        break;
      }
    }
  } else {
    answer = with_engine_errors([&] { return is_all ? frame::series_all(series) : frame::series_any(series); });
  }
  return numpy_scalar_of(Scalar::boolean(answer));
}

frame::Series frame_truth_reduce(const frame::DataFrame& source, bool is_all, bool along_rows, bool bool_only,
                                 bool skipna) {
  frame::DataFrame frame = frame::frame_clone(source);
  if (bool_only) {
    std::vector<std::uint64_t> keep;
    const std::uint64_t c = frame::frame_shape(frame).second;
    for (std::uint64_t j = 0; j < c; ++j) {
      const columnar::Column* column = frame::frame_column_at(frame, j);
      if (column != nullptr && column->dtype().is(DTypeKind::Bool)) keep.push_back(j);
    }
    frame = with_engine_errors([&] { return frame::frame_take_columns(frame, keep); });
  }
  const std::uint64_t c = frame::frame_shape(frame).second;
  std::vector<types::DType> dtypes;
  dtypes.reserve(c);
  for (std::uint64_t j = 0; j < c; ++j) {
    if (const columnar::Column* column = frame::frame_column_at(frame, j)) dtypes.push_back(column->dtype());
  }
  std::uint64_t warnings = 0;
  bool naive = false;
  for (const types::DType& d : dtypes) {
    if (!is_datetime(d)) continue;
    if (d.tz()) {
      ++warnings;
    } else {
      naive = true;
    }
  }
  if (naive) ++warnings;
  for (std::uint64_t k = 0; k < warnings; ++k) warn_datetime_truth(is_all ? "all" : "any");
  if (!skipna) {
    for (std::uint64_t j = 0; j < c; ++j) {
      const columnar::Column* column = frame::frame_column_at(frame, j);
      if (column == nullptr || !column_has_missing(*column)) continue;
      if (!along_rows && masked_truth_decided(*column, is_all) == MaskedTruth::Undecided) {
        if (c == 1) raise_value_error("cannot convert float NaN to bool");
        raise_type_error("boolean value of NA is ambiguous");
      }
      columnar::Column truths = [&] {
        try {
          return truth_column(*column);
        } catch (const qv::Error& e) {
          throw column_error_to_pyerr(e);
        }
      }();
      frame = with_engine_errors([&] { return frame::frame_isetitem(frame, j, std::move(truths)); });
    }
  }
  frame::Series result = with_engine_errors([&] {
    if (along_rows) return is_all ? frame::frame_all_rows(frame) : frame::frame_any_rows(frame);
    return is_all ? frame::frame_all_columns(frame) : frame::frame_any_columns(frame);
  });
  bool any_masked = false;
  for (const types::DType& d : dtypes) any_masked = any_masked || types::dtype_is_nullable(d);
  if (any_masked) {
    return with_engine_errors([&] { return frame::series_cast_to_dtype(result, DTypeKind::BoolNullable); });
  }
  if (index::index_is_empty(result.index)) {
    return with_engine_errors([&] { return frame::series_cast_to_dtype(result, DTypeKind::Bool); });
  }
  return result;
}

nb::object reduce_frame_truth(const frame::DataFrame& frame, bool is_all, nb::handle axis, bool bool_only,
                              bool skipna, nb::handle kwargs) {
  const std::string_view name = is_all ? "all" : "any";
  check_unexpected_kwargs(name, kwargs);
  if (axis.is_valid() && axis.is_none()) {
    const std::vector<std::string> bools{"bool"};
    if (std::optional<nb::object> all_values =
            reduce_all_values(frame, name, axis, skipna, bool_only ? &bools : nullptr)) {
      return std::move(*all_values);
    }
  }
  const std::optional<int> parsed = parse_axis(axis, "DataFrame");
  const bool along_rows = parsed.value_or(0) == 1;
  return new_series_object(frame_truth_reduce(frame, is_all, along_rows, bool_only, skipna));
}

}  // namespace qv::py
