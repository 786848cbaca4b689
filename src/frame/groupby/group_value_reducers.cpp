#include "frame/groupby/group_value_reducers.h"

#include <absl/container/flat_hash_set.h>
#include <fmt/format.h>

#include <cmath>
#include <compare>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "frame/groupby/group_aggregate.h"
#include "frame/model/column_store.h"
#include "frame/model/frame_error.h"
#include "types/scalar.h"
#include "types/scalar_reductions.h"

namespace qv::frame {

namespace {
namespace group_value_reducers_local {

using types::DTypeKind;
using types::NullKind;
using types::Scalar;
using types::ScalarTag;
using i128 = __int128;

constexpr i128 kI64Min = std::numeric_limits<std::int64_t>::min();
constexpr i128 kI64Max = std::numeric_limits<std::int64_t>::max();

bool fits_i64(i128 v) { return v >= kI64Min && v <= kI64Max; }

bool is_nan_float(const Scalar& v) { return v.is(ScalarTag::Float64) && std::isnan(v.as_f64()); }

// Bool true counted; Null and NaN skipped; none once another kind shows up.
std::optional<Scalar> bool_group_sum(std::span<const Scalar> values) {
  std::int64_t n = 0;
  for (const Scalar& v : values) {
    if (v.is(ScalarTag::Null) || is_nan_float(v)) continue;
    if (!v.is(ScalarTag::Bool)) return std::nullopt;
    n += v.as_bool() ? 1 : 0;
  }
  return Scalar::int64(n);
}

std::optional<Scalar> int_group_sum(std::span<const Scalar> values) {
  i128 total = 0;
  for (const Scalar& v : values) {
    if (v.is(ScalarTag::Null) || is_nan_float(v)) continue;
    if (!v.is(ScalarTag::Int64)) return std::nullopt;
    total += v.as_int64();
  }
  if (fits_i64(total)) return Scalar::int64(static_cast<std::int64_t>(total));
  return Scalar::float64(static_cast<double>(total));
}

std::optional<Scalar> duration_group_sum(std::span<const Scalar> values) {
  i128 total = 0;
  for (const Scalar& v : values) {
    if (v.is(ScalarTag::Null)) continue;
    if (!v.is(ScalarTag::Timedelta64)) return std::nullopt;
    if (v.as_timedelta_ns() == types::kNaT) continue;
    total += v.as_timedelta_ns();
  }
  // NaT is the smallest payload, so a sum landing on it is out of range too.
  if (fits_i64(total) && total != kI64Min) return Scalar::timedelta64(static_cast<std::int64_t>(total));
  return Scalar::float64(static_cast<double>(total));
}

// The sum of one group of an object (text-typed) column: texts are joined and numbers
// added. A group mixing the two, or holding a value the engine cannot add (a list, a
// foreign object, a date), is refused: skipping those cells would answer a wrong sum.
Scalar object_group_sum(std::span<const Scalar> values) {
  bool text = false;
  bool number = false;
  bool fraction = false;
  for (const Scalar& v : values) {
    if (v.is(ScalarTag::Null) || is_nan_float(v)) continue;
    if (v.is(ScalarTag::Utf8)) {
      text = true;
    } else if (v.is(ScalarTag::Int64) || v.is(ScalarTag::Bool)) {
      number = true;
    } else if (v.is(ScalarTag::Float64)) {
      number = fraction = true;
    } else {
      throw FrameError::compatibility_rejected("agg function failed [how->sum,dtype->object]",
                                               ErrorCategory::TypeError);
    }
  }
  if (text && number) {
    throw FrameError::compatibility_rejected("agg function failed [how->sum,dtype->object]",
                                             ErrorCategory::TypeError);
  }
  if (!number) return concat_utf8_scalars(values);
  if (fraction) return types::scalar_values_sum(values);
  i128 total = 0;
  for (const Scalar& v : values) {
    if (v.is(ScalarTag::Int64)) total += v.as_int64();
    if (v.is(ScalarTag::Bool)) total += v.as_bool() ? 1 : 0;
  }
  if (fits_i64(total)) return Scalar::int64(static_cast<std::int64_t>(total));
  return Scalar::float64(static_cast<double>(total));
}

// The smallest (largest) cell of one group of an object (text-typed) column, compared as
// Python compares them; the first of equal cells is kept. Cells that do not compare (a
// text against a number, ...) are refused rather than answered with a missing value.
Scalar object_group_extreme(std::span<const Scalar> values, bool want_max) {
  const Scalar* best = nullptr;
  for (const Scalar& v : values) {
    if (v.is_missing()) continue;
    if (best == nullptr) {
      best = &v;
      continue;
    }
    const std::partial_ordering c = types::scalar_partial_order(v, *best);
    if (c == std::partial_ordering::unordered) {
      throw FrameError::compatibility_rejected(
          fmt::format("agg function failed [how->{},dtype->object]", want_max ? "max" : "min"),
          ErrorCategory::TypeError);
    }
    if (want_max ? c > 0 : c < 0) best = &v;
  }
  if (best == nullptr) return want_max ? types::scalar_values_max(values) : types::scalar_values_min(values);
  return *best;
}

Scalar first_present(std::span<const Scalar> values, bool from_front) {
  const std::size_t n = values.size();
  for (std::size_t k = 0; k < n; ++k) {
    const Scalar& v = values[from_front ? k : n - 1 - k];
    if (!is_missing_for_first_last(v)) return v;
  }
  return Scalar::null(NullKind::NaN);
}

std::string leading_text_in_column(const Column& column) {
  if (auto view = columnar::column_utf8_view(column); view && view->rows() > 0) {
    const auto from = view->offsets[0];
    const auto to = view->offsets[1];
    return std::string(view->bytes.data() + from, to - from);
  }
  for (const Scalar& v : columnar::column_values(column)) {
    if (v.is(ScalarTag::Utf8)) return v.as_utf8();
  }
  return {};
}

bool column_holds_any_text(const Column& column) {
  if (auto view = columnar::column_utf8_view(column)) return view->rows() > 0;
  for (const Scalar& v : columnar::column_values(column)) {
    if (v.is(ScalarTag::Utf8)) return true;
  }
  return false;
}

}  // namespace group_value_reducers_local
}  // namespace

using namespace group_value_reducers_local;

Scalar concat_utf8_scalars(std::span<const Scalar> values) { return types::scalar_values_concat_text(values); }

Scalar group_scalars_prod(std::span<const Scalar> values) {
  std::int64_t exact = 1;
  bool integral = true;
  double product = 1.0;
  for (const Scalar& v : values) {
    if (v.is_missing()) continue;
    std::int64_t whole = 0;
    if (v.is(ScalarTag::Int64)) {
      whole = v.as_int64();
    } else if (v.is(ScalarTag::Bool)) {
      whole = v.as_bool() ? 1 : 0;
    } else if (v.is(ScalarTag::Float64)) {
      integral = false;
      product *= v.as_f64();
      continue;
    } else {
      continue;
    }
    product *= static_cast<double>(whole);
    if (integral && __builtin_mul_overflow(exact, whole, &exact)) integral = false;
  }
  return integral ? Scalar::int64(exact) : Scalar::float64(product);
}

Column column_from_group_scalars(std::string_view name, const Column& source, std::vector<Scalar> values) {
  const DTypeKind kind = source.dtype().kind();
  if (name == "sum" && (kind == DTypeKind::Utf8 || kind == DTypeKind::Null)) {
    return columnar::column_object_from_scalars(std::move(values));
  }
  return columnar::column_from_scalars(std::move(values));
}

void reject_numeric_agg_on_strings(std::string_view name, const Column& column) {
  if (!column.dtype().is(DTypeKind::Utf8)) return;
  if (name == "var" || name == "mean" || name == "prod" || name == "median") {
    throw FrameError::compatibility_rejected(fmt::format("agg function failed [how->{},dtype->object]", name));
  }
  if ((name == "std" || name == "sem" || name == "skew") && column_holds_any_text(column)) {
    throw FrameError::compatibility_rejected(
        fmt::format("could not convert string to float: '{}'", leading_text_in_column(column)));
  }
}

DataFrame cast_null_columns_to_float64(const DataFrame& frame) {
  DataFrame out = frame_clone(frame);
  const EagerParts& view = column_store_eager_view(out.store);
  bool any = false;
  for (const StoreEntry& e : *view.entries) any = any || e.column.dtype().is(DTypeKind::Null);
  if (!any) return out;
  EagerParts& parts = column_store_materialize(out.store);
  for (StoreEntry& e : column_store_entries_mut(parts)) {
    if (!e.column.dtype().is(DTypeKind::Null)) continue;
    const auto cells = columnar::column_values(e.column);
    e.column = columnar::column_new(types::DType(DTypeKind::Float64), std::vector<Scalar>(cells.begin(), cells.end()));
  }
  return out;
}

Scalar scalar_values_nunique(std::span<const Scalar> values) {
  absl::flat_hash_set<types::ScalarKey, types::ScalarKeyHash> seen;
  for (const Scalar& v : values) {
    if (!v.is_missing()) seen.insert(types::scalar_key(v));
  }
  return Scalar::int64(static_cast<std::int64_t>(seen.size()));
}

bool is_missing_for_first_last(const Scalar& v) {
  switch (v.tag()) {
    case ScalarTag::Null: return true;
    case ScalarTag::Float64: return std::isnan(v.as_f64());
    case ScalarTag::Timedelta64: return v.as_timedelta_ns() == types::kNaT;
    case ScalarTag::Datetime64: return v.as_datetime_ns() == types::kNaT;
    case ScalarTag::Period: return v.as_period().ordinal == types::kNaT;
    default: return false;
  }
}

Scalar scalar_group_sum(const types::DType& dtype, std::span<const Scalar> values) {
  std::optional<Scalar> typed;
  switch (dtype.kind()) {
    case DTypeKind::Null:
    case DTypeKind::Utf8: return object_group_sum(values);
    case DTypeKind::Bool: typed = bool_group_sum(values); break;
    case DTypeKind::Int64: typed = int_group_sum(values); break;
    case DTypeKind::Timedelta64: typed = duration_group_sum(values); break;
    default: break;
  }
  return typed ? std::move(*typed) : types::scalar_values_sum(values);
}

Scalar aggregate_group_values(std::string_view name, std::span<const Scalar> values, const types::DType& dtype) {
  if (name == "sum") return scalar_group_sum(dtype, values);
  const bool object_cells = dtype.is(DTypeKind::Utf8) || dtype.is(DTypeKind::Null);
  if (name == "min") return object_cells ? object_group_extreme(values, false) : types::scalar_values_min(values);
  if (name == "max") return object_cells ? object_group_extreme(values, true) : types::scalar_values_max(values);
  if (name == "std") return types::scalar_values_std(values, 1);
  if (name == "var") return types::scalar_values_var(values, 1);
  if (name == "sem") return types::scalar_values_sem(values, 1);
  if (name == "mean") return types::scalar_values_mean(values);
  if (name == "size") return Scalar::int64(static_cast<std::int64_t>(values.size()));
  if (name == "last") return first_present(values, false);
  if (name == "prod") return types::scalar_values_prod(values);
  if (name == "skew") return types::scalar_values_skew(values);
  if (name == "kurt" || name == "kurtosis") return types::scalar_values_kurt(values);
  if (name == "count") return types::scalar_values_count(values);
  if (name == "first") return first_present(values, true);
  if (name == "median") return types::scalar_values_median(values);
  if (name == "nunique") return scalar_values_nunique(values);
  throw FrameError::compatibility_rejected(fmt::format("unsupported groupby aggregation: '{}'", name));
}

}  // namespace qv::frame
