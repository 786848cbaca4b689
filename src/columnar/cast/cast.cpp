// column_astype: copies, the typed fast paths and the value-by-value cast.
#include "columnar/cast/cast.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "columnar/cast/cast_paths.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "dot_kernel/cpu_features.h"
#include "dot_kernel/elementwise.h"
#include "types/dtype_rules.h"
#include "types/scalar_display.h"
#include "types/time_text.h"

namespace qv::columnar {

namespace {

using types::DType;
using types::DTypeKind;
using types::Scalar;
using types::ScalarTag;
using cast_paths::kTwoPow63;

Column without_cast_flags(Column column) {
  if (!column.utf8_flag() && !column.narrow_width()) return column;
  ColumnParts parts = std::move(column).into_parts();
  parts.utf8_flag = false;
  parts.narrow_width.reset();
  return Column(std::move(parts));
}

// Each value through scalar_into_dtype in row order; the first refusal ends the cast
// with its own error.
Column per_value_cast(const Column& column, const DType& target) {
  const auto values = column_values(column);
  std::vector<Scalar> out;
  out.reserve(values.size());
  for (const Scalar& v : values) out.push_back(types::scalar_into_dtype(v, target));
  return column_new(target, std::move(out));
}

// Truncation toward zero; none when a value is NaN or outside [-2^63, 2^63).
std::optional<std::vector<std::int64_t>> truncate_to_i64(std::span<const double> values) {
  if (dot::avx2_enabled()) {
    // Gives up on NaN and magnitudes from 2^51 on; the checked loop then decides.
    if (auto fast = dot::trunc_f64_to_int_collect(values, ~std::uint64_t{0}, 0)) return fast;
  }
  std::vector<std::int64_t> out;
  out.reserve(values.size());
  for (const double x : values) {
    if (!(x >= -kTwoPow63 && x < kTwoPow63)) return std::nullopt;
    out.push_back(static_cast<std::int64_t>(x));
  }
  return out;
}

bool text_or_missing(const Scalar& v) { return v.is(ScalarTag::Utf8) || v.is_missing(); }

// Utf8 to Utf8: a copy when the column holds only text, a rebuild when some value is
// not text; none sends the column on to the target table.
std::optional<Column> utf8_to_utf8(const Column& column) {
  const bool has_view = column_utf8_view(column).has_value();
  const ValidityMask& mask = column.validity();
  const bool all_valid = mask.len() <= validity_count_valid(mask);
  if (all_valid && has_view) return column_clone(column);
  if (has_view) return std::nullopt;

  const auto values = column_values(column);
  const auto first_other = std::find_if_not(values.begin(), values.end(), text_or_missing);
  if (first_other == values.end()) {
    if (all_valid) return column_clone(column);
    return std::nullopt;
  }
  std::vector<Scalar> mapped;
  mapped.reserve(values.size());
  for (const Scalar& v : values) {
    if (v.is(ScalarTag::Utf8)) {
      mapped.push_back(v);
    } else if (v.is(ScalarTag::Object)) {
      std::string text;
      types::object_value_fmt(text, v.as_object());
      mapped.push_back(Scalar::utf8(std::move(text)));
    } else {
      // What scalar_into_dtype gives for every other value; it cannot refuse them.
      mapped.push_back(Scalar::utf8(types::scalar_cast_text(v)));
    }
  }
  return column_new(DType(DTypeKind::Utf8), std::move(mapped));
}

// The typed fast paths by target, in the order they are tried, then the value-by-value
// cast.
Column cast_by_target(const Column& column, const DType& target) {
  const DType& source = column.dtype();
  switch (target.kind()) {
    case DTypeKind::Float64: {
      if (auto ints = column_i64_slice(column)) {
        std::vector<double> out(ints->size());
        std::transform(ints->begin(), ints->end(), out.begin(), [](std::int64_t v) { return static_cast<double>(v); });
        return column_from_f64_vec_hinted(std::move(out), false);
      }
      if (auto view = column_utf8_view(column)) {
        if (auto parsed = cast_paths::f64_from_utf8(*view)) return column_from_f64_vec_hinted(std::move(*parsed), false);
      }
      break;
    }
    case DTypeKind::Categorical: {
      const auto values = column_values(column);
      return column_new(target, std::vector<Scalar>(values.begin(), values.end()));
    }
    case DTypeKind::Int64: {
      if (auto floats = column_f64_slice(column)) {
        if (auto ints = truncate_to_i64(*floats)) return column_from_i64_vec(std::move(*ints));
      }
      if (auto view = column_utf8_view(column)) {
        if (auto parsed = cast_paths::i64_from_utf8(*view)) return column_from_i64_vec(std::move(*parsed));
      }
      break;
    }
    case DTypeKind::Utf8: {
      if (auto ints = column_i64_slice(column)) return cast_paths::utf8_from_i64(*ints);
      if (auto bools = column_bool_slice(column)) return cast_paths::utf8_from_bool(*bools);
      if (auto floats = column_f64_slice(column)) return cast_paths::utf8_from_f64(*floats);
      if (source.is(DTypeKind::Datetime64) && source.tz())
        return cast_paths::utf8_from_zoned_datetime(column, *source.tz());
      if (source.is(DTypeKind::Timedelta64)) return cast_paths::utf8_from_timedelta(column);
      if (source.is(DTypeKind::Datetime64)) return cast_paths::utf8_from_naive_datetime(column);
      break;
    }
    default:
      break;
  }
  return per_value_cast(column, target);
}

Column cast_body(const Column& column, const DType& target) {
  const DType& source = column.dtype();
  if (target.is(DTypeKind::Utf8) && source.is(DTypeKind::Float64) &&
      column.narrow_width() == NarrowWidth::Float32)
    return cast_paths::utf8_from_float32_width(column);

  if (source.kind() == target.kind()) {
    switch (source.kind()) {
      case DTypeKind::Datetime64:
        // A change of zone is a value-by-value cast.
        if (source.tz() == target.tz()) return column_clone(column);
        break;
      case DTypeKind::Utf8:
        if (auto done = utf8_to_utf8(column)) return std::move(*done);
        break;
      default:
        return column_clone(column);
    }
  }
  return cast_by_target(column, target);
}

}  // namespace

Column column_astype(const Column& column, types::DType target) {
  return without_cast_flags(cast_body(column, target));
}

}  // namespace qv::columnar
