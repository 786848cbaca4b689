#include "frame/select/column_membership.h"

#include <algorithm>
#include <compare>
#include <string_view>

#include <fmt/format.h>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "frame/model/frame_error.h"
#include "frame/select/key_table.h"
#include "frame/select/row_duplicates.h"
#include "types/dtype.h"
#include "types/scalar_display.h"

namespace qv::frame {

namespace {
namespace column_membership_local {

using types::Scalar;
using types::ScalarTag;

constexpr std::uint64_t kCmLinearSearchMax = 16;

bool cm_float_listed(std::span<const double> sorted, double x) {
  if (sorted.size() <= kCmLinearSearchMax) {
    for (double m : sorted) {
      if (m == x) return true;
    }
    return false;
  }
  const auto it = std::lower_bound(sorted.begin(), sorted.end(), x);
  return it != sorted.end() && *it == x;
}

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

IsinValueSet::IsinValueSet(std::vector<types::Scalar> members) : members_(std::move(members)) {
  keys_.reserve(members_.size());
  for (const Scalar& m : members_) {
    if (m.is_missing()) {
      has_missing_ = true;
      continue;
    }
    keys_.insert(types::scalar_key(m));
    if (m.is(ScalarTag::Float64)) {
      floats_.push_back(m.as_f64() == 0.0 ? 0.0 : m.as_f64());
    } else {
      has_other_kinds_ = true;
    }
  }
  std::sort(floats_.begin(), floats_.end());
  floats_.erase(std::unique(floats_.begin(), floats_.end()), floats_.end());
}

bool IsinValueSet::contains(const types::Scalar& value) const {
  if (value.is_missing()) return has_missing_;
  return keys_.contains(types::scalar_key(value));
}

bool isin_value_set_contains(const IsinValueSet& set, const types::Scalar& value) { return set.contains(value); }

std::optional<DenseMembershipTable> int64_membership_table(std::span<const types::Scalar> values) {
  if (values.empty()) return std::nullopt;
  std::int64_t lo = 0;
  std::int64_t hi = 0;
  for (std::uint64_t i = 0; i < values.size(); ++i) {
    if (!values[i].is(ScalarTag::Int64)) return std::nullopt;
    const std::int64_t v = values[i].as_int64();
    lo = i == 0 ? v : std::min(lo, v);
    hi = i == 0 ? v : std::max(hi, v);
  }
  // M - m + 1 in unsigned form: exact for any pair, no signed overflow.
  const std::uint64_t diff = static_cast<std::uint64_t>(hi) - static_cast<std::uint64_t>(lo);
  if (diff >= kDenseMembershipMax) return std::nullopt;
  DenseMembershipTable table{lo, std::vector<std::uint8_t>(diff + 1, 0)};
  for (const Scalar& v : values) {
    table.flags[static_cast<std::uint64_t>(v.as_int64()) - static_cast<std::uint64_t>(lo)] = 1;
  }
  return table;
}

Column column_isin_mask(const IsinValueSet& set, const Column& column, const DenseMembershipTable* table) {
  const std::uint64_t n = columnar::column_len(column);
  std::vector<std::uint8_t> out(n, 0);
  if (table != nullptr) {
    if (auto ints = columnar::column_i64_slice(column)) {
      for (std::uint64_t i = 0; i < n; ++i) out[i] = table->contains((*ints)[i]) ? 1 : 0;
      return columnar::column_from_bool_vec(std::move(out));
    }
    if (auto view = columnar::column_i64_with_validity(column)) {
      const bool missing_member = set.contains(Scalar::null());
      for (std::uint64_t i = 0; i < n; ++i) {
        out[i] = columnar::validity_is_valid(*view->validity, i) ? table->contains(view->values[i]) : missing_member;
      }
      return columnar::column_from_bool_vec(std::move(out));
    }
  }
  if (auto view = columnar::column_f64_with_validity(column)) {
    const bool all_valid = columnar::validity_all_valid(*view->validity);
    if (set.has_other_kinds()) {
      for (std::uint64_t i = 0; i < n; ++i) {
        const bool valid = all_valid || columnar::validity_is_valid(*view->validity, i);
        out[i] = set.contains(valid ? Scalar::float64(view->values[i]) : Scalar::null()) ? 1 : 0;
      }
      return columnar::column_from_bool_vec(std::move(out));
    }
    const std::span<const double> floats = set.float_members();
    const bool missing_member = set.contains(Scalar::null());
    for (std::uint64_t i = 0; i < n; ++i) {
      const double x = view->values[i];
      const bool present = x == x && (all_valid || columnar::validity_is_valid(*view->validity, i));
      // == treats -0.0 as 0.0, as the member list does.
      out[i] = present ? cm_float_listed(floats, x) : missing_member;
    }
    return columnar::column_from_bool_vec(std::move(out));
  }
  const std::span<const Scalar> values = columnar::column_values(column);
  for (std::uint64_t i = 0; i < n; ++i) out[i] = set.contains(values[i]) ? 1 : 0;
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
