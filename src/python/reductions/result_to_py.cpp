#include "python/reductions/result_to_py.h"

#include <cmath>

#include "columnar/storage/column_queries.h"
#include "frame/model/series_utils.h"
#include "python/convert/to_python.h"
#include "python/module/singletons.h"

namespace qv::py {

namespace {
namespace result_to_py_local {

using types::DTypeKind;
using types::NullKind;
using types::Scalar;
using types::ScalarTag;

// Storage codes 0 … 7 name these numpy types.
constexpr const char* kNarrowNames[] = {"int8", "int16", "int32", "uint8", "uint16", "uint32", "uint64", "float32"};

std::uint8_t storage_code_of(const columnar::Column& column) {
  const auto w = column.narrow_width();
  return w ? static_cast<std::uint8_t>(*w) : kPlainStorageCode;
}

bool is_nan_value(const Scalar& v) {
  return (v.is(ScalarTag::Float64) && std::isnan(v.as_f64())) ||
         (v.is(ScalarTag::Null) && v.null_kind() == NullKind::NaN);
}

bool name_in(std::string_view name, std::initializer_list<std::string_view> names) {
  for (std::string_view n : names) {
    if (n == name) return true;
  }
  return false;
}

// The code the plain-number rule passes on for a reduction of values stored narrower.
std::uint8_t result_code(std::uint8_t storage, std::string_view name) {
  if (storage == kPlainStorageCode) return kPlainStorageCode;
  if (name == "min" || name == "max") return storage;
  if (name == "sum" || name == "prod") {
    if (storage <= 2) return kPlainStorageCode;  // signed integers sum to int64
    if (storage <= 6) return 6;                  // unsigned integers sum to uint64
    return 7;
  }
  if (name_in(name, {"std", "var", "sem", "mean", "median", "quantile"})) {
    return storage == 7 ? 7 : kPlainStorageCode;
  }
  return kPlainStorageCode;
}

}  // namespace result_to_py_local
}  // namespace

namespace rtp = result_to_py_local;

nb::object numpy_scalar_of_code(const types::Scalar& value, std::uint8_t storage_code) {
  const char* type_name = nullptr;
  nb::object py_value;
  switch (value.tag()) {
    case types::ScalarTag::Null:
      if (value.null_kind() != types::NullKind::NaN) return engine_scalar_to_py(value);
      py_value = nb::float_(std::nan(""));
      type_name = "float64";
      break;
    case types::ScalarTag::Bool:
      py_value = nb::bool_(value.as_bool());
      type_name = "bool_";
      break;
    case types::ScalarTag::Int64:
      py_value = nb::int_(value.as_int64());
      type_name = storage_code <= 6 ? rtp::kNarrowNames[storage_code] : "int64";
      break;
    case types::ScalarTag::Float64:
      py_value = nb::float_(value.as_f64());
      type_name = "float64";
      break;
    default:
      return engine_scalar_to_py(value);
  }
  // The float32 code narrows floats only; bools never change.
  if (storage_code == 7 && type_name[0] == 'f') type_name = "float32";
  nb::module_ numpy = nb::module_::import_("numpy");
  return numpy.attr(type_name)(py_value);
}

nb::object reduction_result_to_py(const frame::Series& series, std::string_view name, const types::Scalar& value) {
  const types::DType dtype = frame::series_dtype(series);
  const bool missing = value.is_missing();
  // 1. Missing results of nullable data.
  if (missing && types::dtype_is_nullable(dtype)) return na_singleton();
  // 2. Extremes of nullable booleans come back as floats from the engine.
  if (dtype.is(rtp::DTypeKind::BoolNullable) && value.is(rtp::ScalarTag::Float64) && (name == "min" || name == "max")) {
    return numpy_scalar_of_code(types::Scalar::boolean(value.as_f64() != 0.0), kPlainStorageCode);
  }
  // 3. Whole results of nullable integers stay integers.
  if (dtype.is(rtp::DTypeKind::Int64Nullable) && value.is(rtp::ScalarTag::Float64)) {
    const double x = value.as_f64();
    if (std::fabs(x) < 9.2e18 && std::trunc(x) == x &&
        (name == "prod" || (name == "quantile" && columnar::column_any_missing(series.values)))) {
      return numpy_scalar_of_code(types::Scalar::int64(static_cast<std::int64_t>(x)), kPlainStorageCode);
    }
  }
  // 4. Instants of zone-aware data keep the zone.
  if (dtype.is(rtp::DTypeKind::Datetime64) && dtype.tz() && value.is(rtp::ScalarTag::Datetime64) &&
      value.as_datetime_ns() != types::kNaT) {
    return scalar_to_py(series.values, value);
  }
  // 5. Missing temporal results.
  if (missing && (dtype.is(rtp::DTypeKind::Timedelta64) || dtype.is(rtp::DTypeKind::Datetime64)) &&
      rtp::name_in(name, {"median", "mean", "min", "max", "std"})) {
    return nat_singleton();
  }
  // 6. NaN of a mean, or of an order statistic over no rows, is a plain float.
  if (rtp::is_nan_value(value) &&
      (name == "mean" ||
       (index::index_len(series.index) == 0 && rtp::name_in(name, {"median", "min", "max", "std", "var"})))) {
    return nb::float_(std::nan(""));
  }
  // 7. Numbers by the width the values were stored in.
  return numpy_scalar_of_code(value, rtp::result_code(rtp::storage_code_of(series.values), name));
}

}  // namespace qv::py
