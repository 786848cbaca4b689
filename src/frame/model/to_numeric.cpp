#include "frame/model/to_numeric.h"
#include "types/number_basics.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "columnar/cast/narrow_cast.h"
#include "frame/model/debug_render.h"
#include "frame/model/frame_error.h"
#include "types/scalar_parse.h"

namespace qv::frame {

using types::DTypeKind;
using types::NarrowWidth;
using types::NullKind;
using types::Scalar;
using types::ScalarTag;

namespace {

// Digits beyond int64 read as the nearest double; the general number reader is not
// correctly rounded for long digit runs.
std::optional<double> parse_overflowing_integer(std::string_view t) {
  std::string_view digits = t;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  if (t[0] == '+') t.remove_prefix(1);
  double value = 0;
  const auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  if (ec != std::errc() || ptr != t.data() + t.size()) return std::nullopt;
  return value;
}

std::optional<double> parse_infinity(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (types::equals_ignore_ascii_case(text, "inf") || types::equals_ignore_ascii_case(text, "infinity")) {
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  return std::nullopt;
}

// A number read from text, or none when the text is not one.
std::optional<Scalar> text_to_number(const std::string& text, bool& float_mark) {
  if (text.empty()) {
    float_mark = true;
    return Scalar::null(NullKind::NaN);
  }
  const std::string_view t = types::trim_white_space(text);
  if (auto i = types::parse_decimal_int64(t)) return Scalar::int64(*i);
  if (auto big = parse_overflowing_integer(t)) {
    float_mark = true;
    return Scalar::float64(*big);
  }
  const types::NumberParse parsed = types::parse_signed_number_text(t);
  if (parsed.status == types::NumberParseStatus::Valid) {
    float_mark = true;
    return Scalar::float64(parsed.value);
  }
  if (auto inf = parse_infinity(text)) {
    float_mark = true;
    return Scalar::float64(*inf);
  }
  return std::nullopt;
}

struct Candidate {
  NarrowWidth width;
  bool is_float;
  double lo;  // inclusive
  double hi;  // exclusive
};


std::optional<std::vector<Candidate>> candidates_for(std::string_view downcast) {
  if (downcast == "integer" || downcast == "signed") {
    return std::vector<Candidate>{{NarrowWidth::Int8, false, -128.0, 128.0},
                                  {NarrowWidth::Int16, false, -32768.0, 32768.0},
                                  {NarrowWidth::Int32, false, -2147483648.0, 2147483648.0}};
  }
  if (downcast == "unsigned") {
    return std::vector<Candidate>{{NarrowWidth::UInt8, false, 0.0, 256.0},
                                  {NarrowWidth::UInt16, false, 0.0, 65536.0},
                                  {NarrowWidth::UInt32, false, 0.0, 4294967296.0},
                                  {NarrowWidth::UInt64, false, 0.0, types::kTwoPow63}};
  }
  if (downcast == "float") return std::vector<Candidate>{{NarrowWidth::Float32, true, 0.0, 0.0}};
  return std::nullopt;
}

std::uint32_t width_bytes(std::optional<NarrowWidth> tag) { return tag ? types::narrow_width_bytes(*tag) : 8; }

bool is_narrow(std::optional<NarrowWidth> tag) { return tag && *tag != NarrowWidth::UInt64; }

// Calls `fn` with every value under test as a double (a missing row as NaN when
// `missing_as_nan`, else skipped); typed buffers are read in place.
template <class Fn>
void for_each_under_test(const Column& column, bool missing_as_nan, Fn&& fn) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  auto visit = [&](auto values, const columnar::ValidityMask* validity) {
    const bool all_valid = validity == nullptr || columnar::validity_all_valid(*validity);
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (all_valid || columnar::validity_is_valid(*validity, i)) {
        fn(static_cast<double>(values[i]));
      } else if (missing_as_nan) {
        fn(kNaN);
      }
    }
  };
  if (auto f = columnar::column_f64_with_validity(column)) return visit(f->values, f->validity);
  if (auto i = columnar::column_i64_with_validity(column)) return visit(i->values, i->validity);
  for (const Scalar& v : columnar::column_values(column)) {
    if (v.is(ScalarTag::Int64)) {
      fn(static_cast<double>(v.as_int64()));
    } else if (v.is(ScalarTag::Float64)) {
      fn(v.as_f64());
    } else if (missing_as_nan) {
      fn(kNaN);
    }
  }
}

// What the integer candidates need to know of the values under test.
struct IntegerStats {
  std::uint64_t count = 0;
  bool all_finite_integral = true;
  double min = 0;
  double max = 0;
};

bool integer_fits(const Candidate& c, const IntegerStats& st) {
  return st.count == 0 || (st.all_finite_integral && st.min >= c.lo && st.max < c.hi);
}

}  // namespace

Series series_to_numeric(const Series& series, NumericErrorMode mode) {
  const types::DType& dtype = series.values.dtype();
  if (dtype.is(DTypeKind::Int64Nullable) || dtype.is(DTypeKind::Float64Nullable)) return series_clone(series);

  const auto values = columnar::column_values(series.values);
  std::vector<Scalar> out;
  out.reserve(values.size());
  bool float_mark = false;
  for (std::size_t p = 0; p < values.size(); ++p) {
    const Scalar& v = values[p];
    std::optional<Scalar> converted;
    switch (v.tag()) {
      case ScalarTag::Null:
        float_mark = true;
        converted = Scalar::null(NullKind::NaN);
        break;
      case ScalarTag::Bool:
        converted = Scalar::int64(v.as_bool() ? 1 : 0);
        break;
      case ScalarTag::Int64:
        converted = v;
        break;
      case ScalarTag::Float64:
        float_mark = true;
        converted = v;
        break;
      case ScalarTag::Utf8:
        converted = text_to_number(v.as_utf8(), float_mark);
        break;
      default:
        break;
    }
    if (converted) {
      out.push_back(std::move(*converted));
      continue;
    }
    switch (mode) {
      case NumericErrorMode::Raise:
        if (v.is(ScalarTag::Utf8)) {
          throw FrameError::compatibility_rejected(
              fmt::format("Unable to parse string \"{}\" at position {}", v.as_utf8(), p));
        }
        throw FrameError::compatibility_rejected(
            fmt::format("Unable to parse {} as a number at position {}", scalar_debug_text(v), p));
      case NumericErrorMode::Coerce:
        float_mark = true;
        out.push_back(Scalar::null(NullKind::NaN));
        break;
      case NumericErrorMode::Ignore:
        return series_clone(series);
    }
  }
  if (float_mark) {
    for (Scalar& s : out) {
      if (s.is(ScalarTag::Int64)) s = Scalar::float64(static_cast<double>(s.as_int64()));
    }
  }
  Column column = columnar::column_from_scalars(std::move(out));
  return series_from_parts(series.name, index_clone(series.index), std::move(column));
}

Series series_downcast(const Series& series, std::string_view downcast) {
  const auto candidates = candidates_for(downcast);
  if (!candidates) throw FrameError::compatibility_rejected("invalid downcasting method provided");
  const bool to_float = downcast == "float";

  const Column& column = series.values;
  const types::DType& dtype = column.dtype();
  const bool from_nullable_int = dtype.is(DTypeKind::Int64Nullable);
  bool missing_as_nan = true;
  if (from_nullable_int) {
    if (to_float) return series_clone(series);
    missing_as_nan = false;
  } else if (dtype.is(DTypeKind::Int64) || dtype.is(DTypeKind::Float64)) {
    if (!to_float && columnar::column_has_nulls(column)) return series_clone(series);
  } else {
    return series_clone(series);
  }

  IntegerStats stats;
  bool any_negative = false;
  bool float32_fits = true;
  for_each_under_test(column, missing_as_nan, [&](double x) {
    if (x < 0) any_negative = true;
    if (!std::isnan(x) &&
        (!std::isfinite(x) || std::fabs(x) > std::numeric_limits<float>::max() ||
         std::fabs(static_cast<double>(static_cast<float>(x)) - x) > 0.0005)) {
      float32_fits = false;
    }
    if (!std::isfinite(x) || std::trunc(x) != x) stats.all_finite_integral = false;
    if (stats.count == 0 || x < stats.min) stats.min = x;
    if (stats.count == 0 || x > stats.max) stats.max = x;
    ++stats.count;
  });
  if (downcast == "unsigned" && any_negative) return series_clone(series);

  const std::optional<NarrowWidth> tag = column.narrow_width();
  const std::uint32_t current = width_bytes(tag);
  std::optional<NarrowWidth> chosen;
  for (const Candidate& c : *candidates) {
    if (width_bytes(c.width) > current) continue;
    if (c.width == NarrowWidth::UInt64 && is_narrow(tag)) continue;
    if (c.is_float ? float32_fits : integer_fits(c, stats)) {
      chosen = c.width;
      break;
    }
  }
  if (!chosen || chosen == tag) return series_clone(series);
  Column narrowed = columnar::column_cast_narrow(column, *chosen, from_nullable_int);
  return series_from_parts(series.name, index_clone(series.index), std::move(narrowed));
}

}  // namespace qv::frame
