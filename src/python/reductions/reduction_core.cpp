#include "python/reductions/reduction_core.h"

#include <Python.h>

#include <fmt/format.h>

#include "columnar/cast/cast.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_queries.h"
#include "frame/model/column_labels.h"
#include "python/args/arg_checks.h"
#include "python/args/dtype_args.h"
#include "python/errors/py_errors.h"
#include "python/module/new_objects.h"
#include "python/reductions/frame_columns_index.h"
#include "python/reductions/reduction_small_helpers.h"

namespace qv::py {

using columnar::Column;
using types::DType;
using types::DTypeKind;

namespace {
namespace reduction_core_local {

bool is_masked(const DType& d) { return types::dtype_is_nullable(d); }

// A Bool column only counts as numeric while no cell is missing.
bool taken_under_numeric_only(const Column& c) {
  if (c.dtype().is(DTypeKind::Bool)) return !columnar::column_any_missing(c);
  return types::is_numeric_kind(c.dtype().kind());
}

template <class F>
void for_each_column(const frame::DataFrame& frame, F&& fn) {
  const std::uint64_t n = frame::column_labels_len(frame.columns);
  for (std::uint64_t p = 0; p < n; ++p) {
    if (const Column* c = frame::frame_column_at(frame, p)) fn(p, *c);
  }
}

bool is_sum_or_prod(std::string_view op) { return op == "sum" || op == "prod"; }

}  // namespace reduction_core_local
}  // namespace

std::optional<std::vector<DType>> selected_numeric_dtypes(const frame::DataFrame& frame, bool numeric_only,
                                                          bool require_masked) {
  using namespace reduction_core_local;
  std::vector<DType> out;
  bool any_masked = false;
  bool refused = false;
  for_each_column(frame, [&](std::uint64_t, const Column& c) {
    if (refused) return;
    if (numeric_only && !taken_under_numeric_only(c)) return;
    const DType& d = c.dtype();
    if (!types::is_numeric_kind(d.kind()) || (d.is(DTypeKind::Bool) && columnar::column_any_missing(c))) {
      refused = true;
      return;
    }
    any_masked = any_masked || is_masked(d);
    out.push_back(d);
  });
  // The masked question comes first: without a masked column the answer is none either way.
  if (require_masked && !any_masked) return std::nullopt;
  if (refused) return std::nullopt;
  return out;
}

bool rows_bool_mix_eligible(const frame::DataFrame& frame, int axis, bool numeric_only) {
  if (axis != 1 || index::index_is_empty(frame.index)) return false;
  const auto dtypes = selected_numeric_dtypes(frame, numeric_only, false);
  if (!dtypes) return false;
  bool any_bool = false;
  bool any_other = false;
  for (const DType& d : *dtypes) {
    if (reduction_core_local::is_masked(d)) return false;
    if (d.is(DTypeKind::Bool)) {
      any_bool = true;
    } else {
      any_other = true;
    }
  }
  return any_bool && any_other;
}

std::optional<DType> common_numeric_dtype(std::span<const DType> dtypes) {
  if (dtypes.empty()) return std::nullopt;
  bool all_equal = true;
  bool any_bool = false;
  bool all_bool = true;
  bool any_masked = false;
  bool any_float = false;
  for (const DType& d : dtypes) {
    all_equal = all_equal && d == dtypes.front();
    const bool b = d.is(DTypeKind::Bool) || d.is(DTypeKind::BoolNullable);
    any_bool = any_bool || b;
    all_bool = all_bool && b;
    any_masked = any_masked || types::dtype_is_nullable(d);
    any_float = any_float || d.is(DTypeKind::Float64) || d.is(DTypeKind::Float64Nullable);
  }
  if (all_equal) return dtypes.front();
  if (all_bool) return any_masked ? DType(DTypeKind::BoolNullable) : DType(DTypeKind::Bool);
  if (any_bool) return std::nullopt;
  if (any_float) return any_masked ? DType(DTypeKind::Float64Nullable) : DType(DTypeKind::Float64);
  return any_masked ? DType(DTypeKind::Int64Nullable) : DType(DTypeKind::Int64);
}

std::optional<DType> reduction_result_dtype_rule(const DType& dtype, std::string_view op) {
  const bool additive = reduction_core_local::is_sum_or_prod(op);
  const bool extreme = op == "min" || op == "max";
  switch (dtype.kind()) {
    case DTypeKind::Bool:
      return additive ? DType(DTypeKind::Int64) : extreme ? DType(DTypeKind::Bool) : DType(DTypeKind::Float64);
    case DTypeKind::BoolNullable:
      return additive ? DType(DTypeKind::Int64Nullable)
                      : extreme ? DType(DTypeKind::BoolNullable) : DType(DTypeKind::Float64Nullable);
    case DTypeKind::Int64: return (additive || extreme) ? DType(DTypeKind::Int64) : DType(DTypeKind::Float64);
    case DTypeKind::Int64Nullable:
      return (additive || extreme) ? DType(DTypeKind::Int64Nullable) : DType(DTypeKind::Float64Nullable);
    case DTypeKind::Float64: return DType(DTypeKind::Float64);
    case DTypeKind::Float64Nullable: return DType(DTypeKind::Float64Nullable);
    default: return std::nullopt;
  }
}

frame::Series restore_reduction_dtype(frame::Series result, const frame::DataFrame& frame, std::string_view op,
                                      int axis, bool numeric_only) {
  if (rows_bool_mix_eligible(frame, axis, numeric_only)) return series_as_object(std::move(result));
  const auto chosen = selected_numeric_dtypes(frame, numeric_only, axis == 0);
  if (!chosen) return result;
  std::vector<DType> targets;
  if (axis == 1) {
    const auto common = common_numeric_dtype(*chosen);
    if (!common) return result;
    const auto target = reduction_result_dtype_rule(*common, op);
    if (!target) return result;
    targets.push_back(*target);
  } else {
    for (const DType& d : *chosen) {
      const auto target = reduction_result_dtype_rule(d, op);
      if (!target) return result;
      targets.push_back(*target);
    }
  }
  const auto common = common_numeric_dtype(targets);
  // The cast leaves a plain Bool, Int64 or Float64 column of that very dtype as it is.
  if (common && *common == result.values.dtype() && !types::dtype_is_nullable(*common) &&
      !result.values.narrow_width())
    return result;
  const std::span<const types::Scalar> values = columnar::column_values(result.values);
  Column column = result.values;
  try {
    if (common) {
      std::vector<types::Scalar> cast;
      cast.reserve(values.size());
      for (const types::Scalar& v : values) cast.push_back(cast_scalar_to_dtype(v, *common));
      column = columnar::column_astype(columnar::column_from_scalars(std::move(cast)), *common);
    } else {
      if (axis != 0 || values.size() != targets.size()) return result;
      std::vector<types::Scalar> cast;
      cast.reserve(values.size());
      for (std::size_t i = 0; i < values.size(); ++i) cast.push_back(cast_scalar_to_dtype(values[i], targets[i]));
      column = columnar::column_from_scalars(std::move(cast));
    }
  } catch (const qv::Error& e) {
    throw column_error_to_pyerr(e);
  }
  return with_engine_errors(
      [&] { return frame::series_from_parts(result.name, frame::index_clone(result.index), std::move(column)); });
}

frame::Series series_as_object(frame::Series series) {
  std::span<const types::Scalar> values = columnar::column_values(series.values);
  Column column = columnar::column_object_from_scalars(std::vector<types::Scalar>(values.begin(), values.end()));
  return with_engine_errors(
      [&] { return frame::series_from_parts(series.name, frame::index_clone(series.index), std::move(column)); });
}

bool frame_has_non_numeric_column(const frame::DataFrame& frame) {
  bool found = false;
  const std::uint64_t n = frame::column_labels_len(frame.columns);
  for (std::uint64_t p = 0; p < n && !found; ++p) {
    const Column* c = frame::frame_column_at(frame, p);
    if (c == nullptr) continue;
    switch (c->dtype().kind()) {
      case DTypeKind::Bool: found = columnar::column_any_missing(*c); break;
      case DTypeKind::Null:
      case DTypeKind::Utf8:
      case DTypeKind::Categorical:
      case DTypeKind::Datetime64:
      case DTypeKind::Period:
      case DTypeKind::Interval:
      case DTypeKind::Sparse: found = true; break;
      default: break;
    }
  }
  return found;
}

index::Index frame_columns_as_index(const frame::DataFrame& frame) { return py_frame_columns_index(frame); }

void check_temporal_reduction(const DType& dtype, std::string_view op) {
  std::string_view kind;
  bool refused = false;
  if (dtype.is(DTypeKind::Datetime64)) {
    kind = "DatetimeArray";
    refused = op == "sum" || op == "var" || op == "sem" || op == "prod" || op == "skew" || op == "kurt";
  } else if (dtype.is(DTypeKind::Timedelta64)) {
    kind = "TimedeltaArray";
    refused = op == "var" || op == "sem" || op == "prod" || op == "skew" || op == "kurt";
  }
  if (!refused) return;
  raise_type_error(fmt::format("'{}' with dtype {} does not support reduction '{}'", kind, py::dtype_name(dtype), op));
}

void check_temporal_reductions(const frame::DataFrame& frame, std::string_view op, int axis, bool numeric_only) {
  if (axis != 0 || numeric_only) return;
  const std::uint64_t n = frame::column_labels_len(frame.columns);
  for (std::uint64_t p = 0; p < n; ++p) {
    if (const Column* c = frame::frame_column_at(frame, p)) check_temporal_reduction(c->dtype(), op);
  }
}

void check_masked_row_reduction(const frame::DataFrame& frame, std::string_view op, int axis, bool numeric_only) {
  const auto chosen = selected_numeric_dtypes(frame, numeric_only, true);
  if (!chosen || axis == 0) return;
  if (!common_numeric_dtype(*chosen) || (op == "kurt" && chosen->size() >= 2)) {
    raise_not_implemented(fmt::format(
        "DataFrame.{}(axis=1) of masked columns beside bool columns, or kurt of several is not supported by quorvin yet",
        op));
  }
}

nb::dict reduction_kwargs_dict(bool skipna, std::optional<std::pair<std::string_view, std::uint64_t>> extra) {
  nb::dict out;
  out["skipna"] = nb::bool_(skipna);
  if (extra) out[nb::str(extra->first.data(), extra->first.size())] = nb::int_(extra->second);
  return out;
}

nb::object call_method_kwargs(nb::handle obj, std::string_view method, nb::handle kwargs) {
  nb::object fn = nb::getattr(obj, nb::str(method.data(), method.size()));
  PyObject* out = PyObject_Call(fn.ptr(), nb::tuple().ptr(), kwargs.ptr());
  if (out == nullptr) throw nb::python_error();
  return nb::steal(out);
}

std::optional<nb::object> reduce_all_values(const frame::DataFrame& frame, std::string_view op, nb::handle axis,
                                            bool skipna, const std::vector<std::string>* selection) {
  if (!axis.is_valid() || !axis.is_none()) return std::nullopt;
  nb::object obj = new_dataframe_object(frame::frame_clone(frame));
  if (selection != nullptr) {
    nb::list names;
    for (const std::string& s : *selection) names.append(nb::str(s.data(), s.size()));
    obj = obj.attr("select_dtypes")(names);
  }
  nb::object flat = nb::module_::import_("numpy").attr("asarray")(obj).attr("ravel")();
  nb::object series = nb::module_::import_("quorvin").attr("Series")(flat);
  return call_method_kwargs(series, op, reduction_kwargs_dict(skipna, std::nullopt));
}

void warn_axis_none_deprecated(std::string_view op, nb::handle axis) {
  if (!axis.is_valid() || !axis.is_none()) return;
  warn_future(fmt::format(
      "The behavior of DataFrame.{} with axis=None is deprecated, in a future version this will reduce over both "
      "axes and return a scalar. To retain the old behavior, pass axis=0 (or do not pass axis)",
      op));
}

}  // namespace qv::py
