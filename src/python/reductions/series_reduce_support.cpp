#include "python/reductions/series_reduce_support.h"

#include "columnar/storage/column_queries.h"
#include "frame/reductions/series_stats.h"
#include "python/errors/py_errors.h"
#include "python/reductions/result_to_py.h"

namespace qv::py {

namespace {
namespace series_reduce_support_local {

using types::DTypeKind;
using types::Scalar;
using types::ScalarTag;

bool holds_object_value(const columnar::Column& column) {
  for (const Scalar& v : columnar::column_values(column)) {
    if (v.is(ScalarTag::Object)) return true;
  }
  return false;
}

}  // namespace series_reduce_support_local
}  // namespace

namespace srs = series_reduce_support_local;

bool column_holds_objects(const columnar::Column& column) {
  const types::DType& d = column.dtype();
  switch (d.kind()) {
    case types::DTypeKind::Null:
    case types::DTypeKind::Utf8:
      break;
    case types::DTypeKind::Categorical:
    case types::DTypeKind::Period:
    case types::DTypeKind::Interval:
    case types::DTypeKind::Sparse:
      return srs::holds_object_value(column);
    default:
      return false;
  }
  if (column.utf8_flag()) return srs::holds_object_value(column);
  // An object column: texts (with or without missing values among them) stay on the engine.
  bool any_present = false;
  for (const types::Scalar& v : columnar::column_values(column)) {
    if (v.is_missing()) continue;
    if (!v.is(types::ScalarTag::Utf8)) return true;
    any_present = true;
  }
  return !any_present;
}

std::uint64_t series_present_count(const frame::Series& series) {
  return columnar::column_present_count(series.values);
}

nb::object series_sum_min_count(const frame::Series& series, std::uint64_t min_count, bool skipna) {
  if (min_count > 0 && series_present_count(series) < min_count) {
    return reduction_result_to_py(series, "sum", types::Scalar::null(types::NullKind::NaN));
  }
  types::Scalar value;
  try {
    value = skipna ? frame::series_sum(series) : frame::series_sum_noskip(series, false);
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
  return reduction_result_to_py(series, "sum", value);
}

}  // namespace qv::py
