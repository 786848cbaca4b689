#include "python/reductions/series_checks.h"

#include <fmt/format.h>

#include <vector>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_queries.h"
#include "frame/model/series_utils.h"
#include "python/args/arg_checks.h"
#include "python/errors/py_errors.h"
#include "types/dtype.h"

namespace qv::py {

namespace {
namespace series_checks_local {

using types::DTypeKind;
using types::Scalar;
using types::ScalarTag;

bool is_nat(const Scalar& v) {
  return (v.is(ScalarTag::Datetime64) || v.is(ScalarTag::Timedelta64) || v.is(ScalarTag::Period)) && v.is_missing();
}

// An object column: Null or Utf8 without the string flag.
bool is_object_values(const columnar::Column& values) {
  const auto& d = values.dtype();
  return (d.is(DTypeKind::Null) || d.is(DTypeKind::Utf8)) && !values.utf8_flag();
}

}  // namespace series_checks_local
}  // namespace

namespace scl = series_checks_local;

void parse_series_axis(nb::handle axis) {
  // None counts as not given.
  parse_axis(axis.is_valid() && !axis.is_none() ? axis : nb::handle(), "Series");
}

void check_series_numeric_only(const frame::Series& series, std::string_view name) {
  const auto& d = series.values.dtype();
  if (d.is(types::DTypeKind::Int64) || d.is(types::DTypeKind::Float64)) return;
  if (d.is(types::DTypeKind::Bool) && !columnar::column_any_missing(series.values)) return;
  raise_type_error(fmt::format("Series.{} does not allow numeric_only=True with non-numeric dtypes.", name));
}

void check_string_dtype_reduction(const columnar::Column& values, std::string_view name) {
  if (!values.utf8_flag() || name == "min" || name == "max") return;
  if (name.substr(0, 3) == "cum") raise_not_implemented(fmt::format("cannot perform {} with type string", name));
  raise_type_error(fmt::format("Cannot perform reduction '{}' with string dtype", name));
}

void check_series_numeric_reduction(const frame::Series& series, std::string_view name) {
  check_string_dtype_reduction(series.values, name);
  const types::DType dtype = frame::series_dtype(series);
  if (types::is_numeric_kind(dtype.kind())) return;
  const char* array = nullptr;
  switch (dtype.kind()) {
    case types::DTypeKind::Timedelta64:
      array = "'TimedeltaArray' with dtype timedelta64[ns]";
      break;
    case types::DTypeKind::Datetime64:
      array = "'DatetimeArray' with dtype datetime64[ns]";
      break;
    default:
      raise_type_error(fmt::format("Could not convert non-numeric series to float for Series.{}", name));
  }
  if (name == "mean" || name == "median" || name == "std") return;
  raise_type_error(fmt::format("{} does not support reduction '{}'", array, name));
}

std::optional<frame::Series> object_series_as_numeric(const frame::Series& series) {
  if (!scl::is_object_values(series.values)) return std::nullopt;
  const auto values = columnar::column_values(series.values);
  bool any_present = false;
  for (const types::Scalar& v : values) {
    const bool number = v.is(types::ScalarTag::Int64) || v.is(types::ScalarTag::Float64);
    if (!number && !v.is(types::ScalarTag::Null) && !scl::is_nat(v)) return std::nullopt;
    any_present = any_present || !v.is_missing();
  }
  std::vector<types::Scalar> copy;
  copy.reserve(values.size());
  for (const types::Scalar& v : values) {
    // A NaT among numbers is a missing number.
    copy.push_back(scl::is_nat(v) ? types::Scalar::null(types::NullKind::NaN) : v);
  }
  try {
    columnar::Column column = any_present ? columnar::column_from_scalars(std::move(copy))
                                          : columnar::column_new(types::DType(types::DTypeKind::Float64), std::move(copy));
    return frame::series_from_parts(series.name, index::index_clone(series.index), std::move(column));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

}  // namespace qv::py
