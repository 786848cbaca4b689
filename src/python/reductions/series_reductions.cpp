#include "python/reductions/series_reductions.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <string>

#include "columnar/compare/column_stats.h"
#include "columnar/storage/column_queries.h"
#include "columnar/storage/column_views.h"
#include "frame/model/series_utils.h"
#include "frame/reductions/series_stats.h"
#include "python/args/arg_checks.h"
#include "python/errors/py_errors.h"
#include "python/reductions/object_values.h"
#include "python/reductions/result_to_py.h"
#include "python/reductions/series_checks.h"
#include "python/reductions/series_reduce_support.h"

namespace qv::py {

namespace {
namespace series_reductions_local {

using types::DTypeKind;
using types::Scalar;
using types::ScalarTag;

bool is_object_values(const columnar::Column& values) {
  const auto& d = values.dtype();
  return (d.is(DTypeKind::Null) || d.is(DTypeKind::Utf8)) && !values.utf8_flag();
}

std::uint64_t row_count(const frame::Series& s) { return index::index_len(s.index); }

nb::object plain_nan() { return nb::float_(std::numeric_limits<double>::quiet_NaN()); }

template <class F>
Scalar engine(F&& f) {
  try {
    return f();
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

// An object column whose texts mix with missing values folds through Python, where the
// missing values meet the texts as numbers.
bool texts_with_missing(const columnar::Column& values) {
  if (!is_object_values(values) || !columnar::column_any_missing(values)) return false;
  for (const Scalar& v : columnar::column_values(values)) {
    if (v.is(ScalarTag::Utf8)) return true;
  }
  return false;
}

// Every present value is text (and at least one is present): the texts joined in row order.
std::optional<std::string> joined_texts(const columnar::Column& values) {
  if (!is_object_values(values) || columnar::column_present_count(values) == 0) return std::nullopt;
  std::string out;
  for (const Scalar& v : columnar::column_values(values)) {
    if (v.is_missing()) continue;
    if (!v.is(ScalarTag::Utf8)) return std::nullopt;
    out += v.as_utf8();
  }
  return out;
}

nb::object extreme(const frame::Series& s, bool is_max, nb::handle axis, bool skipna, bool numeric_only,
                   nb::handle kwargs) {
  const std::string_view name = is_max ? "max" : "min";
  check_unexpected_kwargs(name, kwargs);
  parse_series_axis(axis);
  if (numeric_only) check_series_numeric_only(s, name);
  const columnar::Column& values = s.values;
  if (columnar::column_utf8_has_non_text(values) ||
      (values.dtype().is(DTypeKind::Utf8) && !values.utf8_flag() && columnar::column_has_nulls(values))) {
    auto found = object_extreme_by_comparison(s, is_max, false, skipna);
    return found ? std::move(found->second) : plain_nan();
  }
  const Scalar value = engine([&] {
    if (skipna) return is_max ? frame::series_max(s) : frame::series_min(s);
    return is_max ? frame::series_max_noskip(s, false) : frame::series_min_noskip(s, false);
  });
  return reduction_result_to_py(s, name, value);
}

nb::object std_or_var(const frame::Series& s, bool is_std, nb::handle axis, bool skipna,
                      std::optional<std::uint64_t> ddof, bool numeric_only, nb::handle kwargs) {
  const std::string_view name = is_std ? "std" : "var";
  check_unexpected_kwargs(name, kwargs);
  check_string_dtype_reduction(s.values, name);
  parse_series_axis(axis);
  if (numeric_only) {
    check_series_numeric_only(s, name);
  } else {
    check_series_numeric_reduction(s, name);
  }
  const std::uint64_t d = ddof.value_or(1);
  const Scalar value = is_std ? columnar::column_std(s.values, d, skipna) : columnar::column_var(s.values, d, skipna);
  return reduction_result_to_py(s, name, value);
}

nb::object moment(const frame::Series& s, bool is_skew, nb::handle axis, bool skipna, bool numeric_only) {
  const std::string_view name = is_skew ? "skew" : "kurt";
  parse_series_axis(axis);
  if (numeric_only) {
    check_series_numeric_only(s, name);
  } else {
    check_series_numeric_reduction(s, name);
  }
  const std::uint64_t present = series_present_count(s);
  if (!skipna && present < row_count(s)) return numpy_scalar_of_code(Scalar::float64(std::nan("")), kPlainStorageCode);
  const Scalar value = engine([&] { return Scalar::float64(is_skew ? frame::series_skew(s) : frame::series_kurt(s)); });
  if (present <= (is_skew ? 2U : 3U)) return plain_nan();
  return numpy_scalar_of_code(value, kPlainStorageCode);
}

}  // namespace series_reductions_local
}  // namespace

namespace srl = series_reductions_local;

nb::object reduce_series_max(const frame::Series& s, nb::handle axis, bool skipna, bool numeric_only,
                             nb::handle kwargs) {
  return srl::extreme(s, true, axis, skipna, numeric_only, kwargs);
}

nb::object reduce_series_min(const frame::Series& s, nb::handle axis, bool skipna, bool numeric_only,
                             nb::handle kwargs) {
  return srl::extreme(s, false, axis, skipna, numeric_only, kwargs);
}

nb::object reduce_series_sum(const frame::Series& s, nb::handle axis, bool skipna, bool numeric_only,
                             std::uint64_t min_count, nb::handle kwargs) {
  check_unexpected_kwargs("sum", kwargs);
  check_string_dtype_reduction(s.values, "sum");
  parse_series_axis(axis);
  if (numeric_only) check_series_numeric_only(s, "sum");
  if (column_holds_objects(s.values) || srl::texts_with_missing(s.values)) {
    return object_fold_by_operator(s, "add", skipna, min_count);
  }
  if (frame::series_dtype(s).is(types::DTypeKind::Datetime64)) {
    raise_type_error("'DatetimeArray' with dtype datetime64[ns] does not support reduction 'sum'");
  }
  return series_sum_min_count(s, min_count, skipna);
}

nb::object reduce_series_prod(const frame::Series& s, nb::handle axis, bool skipna, bool numeric_only,
                              std::optional<std::uint64_t> min_count, nb::handle kwargs) {
  check_unexpected_kwargs("prod", kwargs);
  check_string_dtype_reduction(s.values, "prod");
  parse_series_axis(axis);
  if (numeric_only) {
    check_series_numeric_only(s, "prod");
  } else {
    if (column_holds_objects(s.values) || srl::texts_with_missing(s.values)) {
      return object_fold_by_operator(s, "mul", skipna, min_count.value_or(0));
    }
    check_series_numeric_reduction(s, "prod");
  }
  if (min_count && series_present_count(s) < *min_count) {
    return reduction_result_to_py(s, "prod", types::Scalar::null(types::NullKind::NaN));
  }
  const types::Scalar value =
      srl::engine([&] { return skipna ? frame::series_prod(s) : frame::series_prod_noskip(s, false); });
  return reduction_result_to_py(s, "prod", value);
}

nb::object reduce_series_mean(const frame::Series& s, nb::handle axis, bool skipna, bool numeric_only,
                              nb::handle kwargs) {
  check_unexpected_kwargs("mean", kwargs);
  parse_series_axis(axis);
  if (numeric_only) {
    check_series_numeric_only(s, "mean");
  } else {
    if (auto numeric = object_series_as_numeric(s)) return reduce_series_mean(*numeric, axis, skipna, false, kwargs);
    if (auto texts = srl::joined_texts(s.values)) {
      raise_type_error(fmt::format("Could not convert string '{}' to numeric", *texts));
    }
    check_series_numeric_reduction(s, "mean");
  }
  const types::Scalar value =
      srl::engine([&] { return skipna ? frame::series_mean(s) : frame::series_mean_noskip(s, false); });
  if (value.is(types::ScalarTag::Float64) && std::isnan(value.as_f64()) &&
      !types::dtype_is_nullable(frame::series_dtype(s))) {
    const bool holds_data = skipna ? series_present_count(s) > 0 : srl::row_count(s) > 0;
    if (holds_data) return numpy_scalar_of_code(value, kPlainStorageCode);
  }
  return reduction_result_to_py(s, "mean", value);
}

nb::object reduce_series_median(const frame::Series& s, nb::handle axis, bool skipna, bool numeric_only,
                                nb::handle kwargs) {
  check_unexpected_kwargs("median", kwargs);
  check_string_dtype_reduction(s.values, "median");
  parse_series_axis(axis);
  if (numeric_only) {
    check_series_numeric_only(s, "median");
  } else {
    if (auto numeric = object_series_as_numeric(s)) return reduce_series_median(*numeric, axis, skipna, false, kwargs);
    check_series_numeric_reduction(s, "median");
  }
  const types::Scalar value =
      srl::engine([&] { return skipna ? frame::series_median(s) : frame::series_median_noskip(s, false); });
  if (!skipna && series_present_count(s) < srl::row_count(s) && !types::dtype_is_nullable(frame::series_dtype(s))) {
    return srl::plain_nan();
  }
  return reduction_result_to_py(s, "median", value);
}

nb::object reduce_series_std(const frame::Series& s, nb::handle axis, bool skipna, std::optional<std::uint64_t> ddof,
                             bool numeric_only, nb::handle kwargs) {
  return srl::std_or_var(s, true, axis, skipna, ddof, numeric_only, kwargs);
}

nb::object reduce_series_var(const frame::Series& s, nb::handle axis, bool skipna, std::optional<std::uint64_t> ddof,
                             bool numeric_only, nb::handle kwargs) {
  return srl::std_or_var(s, false, axis, skipna, ddof, numeric_only, kwargs);
}

nb::object reduce_series_sem(const frame::Series& s, nb::handle axis, bool skipna, std::optional<std::uint64_t> ddof,
                             bool numeric_only) {
  parse_series_axis(axis);
  if (numeric_only) {
    check_series_numeric_only(s, "sem");
  } else {
    check_series_numeric_reduction(s, "sem");
  }
  const std::uint64_t d = ddof.value_or(1);
  if (s.values.narrow_width() == columnar::NarrowWidth::Float32) {
    // Single precision throughout, as the values were stored.
    const types::Scalar var = columnar::column_var(s.values, d, skipna);
    if (var.is(types::ScalarTag::Float64) && !std::isnan(var.as_f64())) {
      const float n = static_cast<float>(series_present_count(s));
      const float q = std::sqrt(static_cast<float>(var.as_f64())) / std::sqrt(n);
      return numpy_scalar_of_code(types::Scalar::float64(static_cast<double>(q)), 7);
    }
  }
  return reduction_result_to_py(s, "sem", columnar::column_sem(s.values, d, skipna));
}

nb::object reduce_series_skew(const frame::Series& s, nb::handle axis, bool skipna, bool numeric_only) {
  return srl::moment(s, true, axis, skipna, numeric_only);
}

nb::object reduce_series_kurt(const frame::Series& s, nb::handle axis, bool skipna, bool numeric_only) {
  return srl::moment(s, false, axis, skipna, numeric_only);
}

}  // namespace qv::py
