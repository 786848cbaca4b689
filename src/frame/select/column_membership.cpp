#include "frame/select/column_membership.h"

#include <algorithm>
#include <compare>
#include <string_view>

#include <fmt/format.h>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "frame/model/frame_error.h"
#include "frame/select/isin_kernels.h"
#include "frame/select/key_table.h"
#include "frame/select/needle_set.h"
#include "frame/select/row_duplicates.h"
#include "types/dtype.h"
#include "types/error.h"
#include "types/scalar_display.h"

namespace qv::frame {

namespace {
namespace column_membership_local {

using types::Scalar;
using types::ScalarTag;

bool cm_is_number(const Scalar& v) {
  return v.is(ScalarTag::Bool) || v.is(ScalarTag::Int64) || v.is(ScalarTag::Float64);
}

double cm_number(const Scalar& v) {
  if (v.is(ScalarTag::Bool)) return v.as_bool() ? 1.0 : 0.0;
  if (v.is(ScalarTag::Int64)) return static_cast<double>(v.as_int64());
  return v.as_f64();
}

template <class T>
BetweenOrder cm_order(const T& a, const T& b) {
  if (a < b) return BetweenOrder::Less;
  if (b < a) return BetweenOrder::Greater;
  return BetweenOrder::Equal;
}

}  // namespace column_membership_local
}  // namespace

using namespace column_membership_local;

std::optional<DenseInt64Needles> dense_int64_needles(std::span<const types::Scalar> needles) {
  if (needles.empty()) return std::nullopt;
  std::int64_t lo = 0;
  std::int64_t hi = 0;
  for (std::uint64_t i = 0; i < needles.size(); ++i) {
    if (!needles[i].is(ScalarTag::Int64)) return std::nullopt;
    const std::int64_t v = needles[i].as_int64();
    lo = i == 0 ? v : std::min(lo, v);
    hi = i == 0 ? v : std::max(hi, v);
  }
  // M - m + 1 in unsigned form: exact for any pair, no signed overflow.
  const std::uint64_t diff = static_cast<std::uint64_t>(hi) - static_cast<std::uint64_t>(lo);
  if (diff >= kDenseNeedleSpanMax) return std::nullopt;
  DenseInt64Needles dense{lo, std::vector<std::uint8_t>(diff + 1, 0)};
  for (const Scalar& v : needles) {
    dense.flags[static_cast<std::uint64_t>(v.as_int64()) - static_cast<std::uint64_t>(lo)] = 1;
  }
  return dense;
}

Column column_isin(const Column& column, const NeedleSet& set, const DenseInt64Needles* dense) {
  const std::uint64_t n = columnar::column_len(column);
  std::vector<std::uint8_t> out(n, 0);
  if (dense != nullptr) {
    if (auto ints = columnar::column_i64_slice(column)) {
      isin_dense_int64_rows(*ints, *dense, out);
      return columnar::column_from_bool_vec(std::move(out));
    }
    if (auto view = columnar::column_i64_with_validity(column)) {
      isin_dense_int64_rows_with_validity(view->values, *view->validity, *dense, set, column, out);
      return columnar::column_from_bool_vec(std::move(out));
    }
  }
  if (auto view = columnar::column_f64_with_validity(column)) {
    if (!set.int64.empty() || !set.bools.empty()) {
      isin_float64_rows_general(view->values, *view->validity, set, column, out);
    } else if (set.float64.size() > kLinearFloatNeedles) {
      isin_float64_rows_hashed(view->values, *view->validity, set, column, out);
    } else {
      const std::vector<std::uint64_t> patterns(set.float64.begin(), set.float64.end());
      isin_float64_rows_linear(view->values, *view->validity, patterns, set, column, out);
    }
    return columnar::column_from_bool_vec(std::move(out));
  }
  const std::span<const Scalar> values = columnar::column_values(column);
  QV_CHECK(values.size() == n, "one value per row");
  for (std::uint64_t i = 0; i < n; ++i) out[i] = needle_set_contains(set, values[i]) ? 1 : 0;
  return columnar::column_from_bool_vec(std::move(out));
}

bool column_is_all_text(const Column& column) {
  return column.dtype().is(types::DTypeKind::Utf8) && columnar::validity_all_valid(column.validity()) &&
         !columnar::column_utf8_has_non_text(column);
}

std::vector<std::uint8_t> f64_duplicated_marks(std::span<const double> values, std::uint64_t n,
                                               const columnar::ValidityMask& validity, index::DuplicateKeep keep) {
  const std::uint64_t rows = std::min<std::uint64_t>(n, values.size());
  const bool all_valid = columnar::validity_all_valid(validity);
  // The NaN key is the missing group: no present value has it.
  std::vector<std::uint64_t> keys(rows);
  for (std::uint64_t i = 0; i < rows; ++i) {
    keys[i] = all_valid || columnar::validity_is_valid(validity, i) ? canonical_f64_key(values[i]) : kCanonicalNanKey;
  }
  return duplicated_flags_from_keys(keys, keep);
}

BetweenOrder between_compare(const types::Scalar& value, const types::Scalar& bound) {
  if (value.is(ScalarTag::Int64) && bound.is(ScalarTag::Int64)) {
    // Exact: above 2^53 distinct integers can share one float.
    return cm_order(value.as_int64(), bound.as_int64());
  }
  if (cm_is_number(value) && cm_is_number(bound)) {
    const double a = cm_number(value);
    const double b = cm_number(bound);
    if (a != a || b != b) return BetweenOrder::Less;
    return cm_order(a, b);
  }
  if (value.is(ScalarTag::Utf8) && bound.is(ScalarTag::Utf8)) {
    return cm_order(std::string_view(value.as_utf8()), std::string_view(bound.as_utf8()));
  }
  if (value.is(ScalarTag::Timedelta64) && bound.is(ScalarTag::Timedelta64)) {
    return cm_order(value.as_timedelta_ns(), bound.as_timedelta_ns());
  }
  if (value.is(ScalarTag::Datetime64) && bound.is(ScalarTag::Datetime64)) {
    return cm_order(value.as_datetime_ns(), bound.as_datetime_ns());
  }
  if (value.is(ScalarTag::Object) && bound.is(ScalarTag::Object)) {
    const std::partial_ordering o = types::object_value_partial_cmp(value.as_object(), bound.as_object());
    if (o == std::partial_ordering::less) return BetweenOrder::Less;
    if (o == std::partial_ordering::greater) return BetweenOrder::Greater;
    if (o == std::partial_ordering::equivalent) return BetweenOrder::Equal;
    throw qv::Error(ErrorCategory::ValueError, types::object_cell_display(value.as_object()));
  }
  throw FrameError::compatibility_rejected(fmt::format("between: cannot compare {} value with {} bound",
                                                       types::dtype_debug(types::scalar_natural_dtype(value)),
                                                       types::dtype_debug(types::scalar_natural_dtype(bound))));
}

}  // namespace qv::frame
