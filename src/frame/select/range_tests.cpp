#include "frame/select/range_tests.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "frame/model/frame_error.h"
#include "frame/select/column_membership.h"
#include "frame/select/membership.h"
#include "types/dtype.h"
#include "types/error.h"

namespace qv::frame {

namespace {
namespace range_tests_local {

using types::DTypeKind;
using types::Scalar;
using types::ScalarTag;

// One loop per mode: the mode test stays out of the row loop.
template <class T, class V, class Convert>
std::vector<std::uint8_t> rt_compare_rows(std::span<const V> values, T lo, T hi, BetweenInclusive mode,
                                          const Convert& convert) {
  std::vector<std::uint8_t> out(values.size(), 0);
  const auto run = [&](auto test) {
    for (std::uint64_t i = 0; i < values.size(); ++i) out[i] = test(convert(values[i])) ? 1 : 0;
  };
  switch (mode) {
    case BetweenInclusive::Both: run([&](T v) { return lo <= v && v <= hi; }); break;
    case BetweenInclusive::Neither: run([&](T v) { return lo < v && v < hi; }); break;
    case BetweenInclusive::Left: run([&](T v) { return lo <= v && v < hi; }); break;
    case BetweenInclusive::Right: run([&](T v) { return lo < v && v <= hi; }); break;
  }
  return out;
}

std::optional<double> rt_number(const Scalar& v) {
  if (v.is(ScalarTag::Bool)) return v.as_bool() ? 1.0 : 0.0;
  if (v.is(ScalarTag::Int64)) return static_cast<double>(v.as_int64());
  if (v.is(ScalarTag::Float64)) return v.as_f64();
  return std::nullopt;
}

constexpr auto rt_same = [](auto v) { return v; };
constexpr auto rt_as_double = [](std::int64_t v) { return static_cast<double>(v); };

// Integers against two Int64 bounds compare exactly; other numeric bounds as floats.
std::vector<std::uint8_t> rt_int_rows(std::span<const std::int64_t> values, const Scalar& left, const Scalar& right,
                                      double lo, double hi, BetweenInclusive mode) {
  if (left.is(ScalarTag::Int64) && right.is(ScalarTag::Int64)) {
    return rt_compare_rows(values, left.as_int64(), right.as_int64(), mode, rt_same);
  }
  return rt_compare_rows(values, lo, hi, mode, rt_as_double);
}

// The numeric representations of the column, first match; none for the general path.
std::optional<std::vector<std::uint8_t>> rt_numeric_rows(const columnar::Column& column, const Scalar& left,
                                                         const Scalar& right, BetweenInclusive mode) {
  const std::optional<double> lo = rt_number(left);
  const std::optional<double> hi = rt_number(right);
  if (!lo || !hi) return std::nullopt;
  if (const auto floats = columnar::column_f64_slice(column)) {
    return rt_compare_rows(*floats, *lo, *hi, mode, rt_same);
  }
  if (const auto ints = columnar::column_i64_slice(column)) return rt_int_rows(*ints, left, right, *lo, *hi, mode);
  if (const auto view = columnar::column_f64_with_validity(column)) {
    std::vector<std::uint8_t> out = rt_compare_rows(view->values, *lo, *hi, mode, rt_same);
    clear_missing_rows(*view->validity, out);
    return out;
  }
  if (const auto view = columnar::column_i64_with_validity(column)) {
    std::vector<std::uint8_t> out = rt_int_rows(view->values, left, right, *lo, *hi, mode);
    clear_missing_rows(*view->validity, out);
    return out;
  }
  return std::nullopt;
}

// Instants or durations held as integers, both bounds of the same kind and present.
std::optional<std::vector<std::uint8_t>> rt_time_rows(const columnar::Column& column, const Scalar& left,
                                                      const Scalar& right, BetweenInclusive mode) {
  const types::DType& dtype = column.dtype();
  std::optional<std::span<const std::int64_t>> values;
  std::int64_t lo = 0;
  std::int64_t hi = 0;
  if (dtype.is(DTypeKind::Timedelta64) && left.is(ScalarTag::Timedelta64) && right.is(ScalarTag::Timedelta64)) {
    lo = left.as_timedelta_ns();
    hi = right.as_timedelta_ns();
    values = columnar::column_timedelta_i64_slice(column);
  } else if (dtype.is(DTypeKind::Datetime64) && left.is(ScalarTag::Datetime64) && right.is(ScalarTag::Datetime64)) {
    lo = left.as_datetime_ns();
    hi = right.as_datetime_ns();
    values = columnar::column_datetime_i64_slice(column);
  } else {
    return std::nullopt;
  }
  if (!values || lo == types::kNaT || hi == types::kNaT || !columnar::validity_all_valid(column.validity())) {
    return std::nullopt;
  }
  return rt_compare_rows(*values, lo, hi, mode, rt_same);
}

}  // namespace range_tests_local
}  // namespace

using namespace range_tests_local;

BetweenInclusive between_inclusive_from_text(std::string_view text) {
  if (text == "both") return BetweenInclusive::Both;
  if (text == "neither") return BetweenInclusive::Neither;
  if (text == "left") return BetweenInclusive::Left;
  if (text == "right") return BetweenInclusive::Right;
  throw FrameError::compatibility_rejected(
      fmt::format("between: inclusive must be one of 'both', 'neither', 'left', or 'right', got {}", text));
}

bool between_value_step(const types::Scalar& value, const types::Scalar& left, const types::Scalar& right,
                        BetweenInclusive mode) {
  if (value.is_missing()) return false;
  const BetweenOrder to_left = between_compare(value, left);
  const BetweenOrder to_right = between_compare(value, right);
  const bool above_left = to_left == BetweenOrder::Greater;
  const bool at_left = to_left == BetweenOrder::Equal;
  const bool below_right = to_right == BetweenOrder::Less;
  const bool at_right = to_right == BetweenOrder::Equal;
  switch (mode) {
    case BetweenInclusive::Both: return (above_left || at_left) && (below_right || at_right);
    case BetweenInclusive::Neither: return above_left && below_right;
    case BetweenInclusive::Left: return (above_left || at_left) && below_right;
    case BetweenInclusive::Right: return above_left && (below_right || at_right);
  }
  return false;
}

std::vector<std::uint8_t> between_values_general(std::span<const types::Scalar> values, const types::Scalar& left,
                                                 const types::Scalar& right, BetweenInclusive mode) {
  std::vector<std::uint8_t> out(values.size(), 0);
  for (std::uint64_t i = 0; i < values.size(); ++i) out[i] = between_value_step(values[i], left, right, mode) ? 1 : 0;
  return out;
}

void clear_missing_rows(const columnar::ValidityMask& validity, std::span<std::uint8_t> flags) {
  if (validity.is_all_valid_form()) return;
  QV_CHECK(validity.len() == flags.size(), "validity length matches the column");
  if (validity.has_runs()) {
    for (const columnar::NullRun& run : *validity.null_runs()) {
      QV_CHECK(run.start <= flags.size() && run.length <= flags.size() - run.start, "missing run in bounds");
      std::memset(flags.data() + run.start, 0, run.length);
    }
    return;
  }
  const columnar::WordVec& words = validity.words();
  const std::uint64_t n = flags.size();
  QV_CHECK(words.size() >= columnar::word_count_for(n), "validity words cover the column");
  for (std::uint64_t base = 0; base < n; base += 64) {
    const std::uint64_t word = words[base >> 6];
    if (word == ~std::uint64_t{0}) continue;
    const std::uint64_t end = std::min<std::uint64_t>(n, base + 64);
    if (word == 0) {
      std::memset(flags.data() + base, 0, end - base);
      continue;
    }
    for (std::uint64_t i = base; i < end; ++i) {
      if (((word >> (i - base)) & 1) == 0) flags[i] = 0;
    }
  }
}

Series series_between(const Series& series, const types::Scalar& left, const types::Scalar& right,
                      std::string_view inclusive) {
  const BetweenInclusive mode = between_inclusive_from_text(inclusive);
  std::optional<std::vector<std::uint8_t>> flags = rt_time_rows(series.values, left, right, mode);
  if (!flags) flags = rt_numeric_rows(series.values, left, right, mode);
  if (!flags) flags = between_values_general(columnar::column_values(series.values), left, right, mode);
  Series result = series_new(index::label_name_clone(series.name), index_clone(series.index),
                             columnar::column_from_bool_vec(std::move(*flags)));
  return nullable_bool_result(series, std::move(result), true);
}

}  // namespace qv::frame
