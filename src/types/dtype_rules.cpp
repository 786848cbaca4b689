#include "types/dtype_rules.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "types/scalar_parse.h"
#include "types/time_text.h"
#include "types/types_error.h"
#include "types/number_basics.h"

namespace qv::types {

namespace {

// Bool < Int64 < Float64, plain and nullable forms alike.
int numeric_width(DTypeKind k) {
  switch (k) {
    case DTypeKind::Bool:
    case DTypeKind::BoolNullable: return 0;
    case DTypeKind::Int64:
    case DTypeKind::Int64Nullable: return 1;
    default: return 2;
  }
}

DTypeKind numeric_kind(int width, bool nullable) {
  static constexpr DTypeKind kPlain[] = {DTypeKind::Bool, DTypeKind::Int64, DTypeKind::Float64};
  static constexpr DTypeKind kNullable[] = {DTypeKind::BoolNullable, DTypeKind::Int64Nullable,
                                            DTypeKind::Float64Nullable};
  return nullable ? kNullable[width] : kPlain[width];
}

// Nanoseconds of a number cast to a date-like dtype: truncated, NaT when out of range.
std::int64_t nanos_of_f64(double x) {
  if (!(std::fabs(x) < kTwoPow63)) return kNaT;
  return static_cast<std::int64_t>(x);
}

// The integer an Int64 cast reads from a text, if any.
std::optional<std::int64_t> int_of_text(std::string_view s) {
  if (auto v = parse_decimal_int64(s)) return v;
  auto x = read_standard_float(s);
  if (!x || !std::isfinite(*x) || std::trunc(*x) != *x || !(*x >= -kTwoPow63 && *x < kTwoPow63))
    return std::nullopt;
  return static_cast<std::int64_t>(*x);
}

Scalar cast_scalar(Scalar value, const DType& target) {
  const DType source = scalar_natural_dtype(value);
  const DTypeKind s = source.kind();
  const DTypeKind t = target.kind();
  auto invalid = [&]() -> TypesError { return TypesError::invalid_cast(source, target); };

  if (s == t || (s == DTypeKind::Bool && t == DTypeKind::BoolNullable) ||
      (s == DTypeKind::Int64 && t == DTypeKind::Int64Nullable) ||
      (s == DTypeKind::Float64 && t == DTypeKind::Float64Nullable))
    return value;
  if (t == DTypeKind::Bool) {
    if (value.is(ScalarTag::Float64) && std::isnan(value.as_f64())) return Scalar::boolean(true);
    if (value.is(ScalarTag::Timedelta64)) return Scalar::boolean(value.as_timedelta_ns() != 0);
    if (value.is(ScalarTag::Datetime64)) return Scalar::boolean(value.as_datetime_ns() != 0);
  }
  if (t == DTypeKind::Int64) {
    if (value.is(ScalarTag::Timedelta64)) return Scalar::int64(value.as_timedelta_ns());
    if (value.is(ScalarTag::Datetime64)) return Scalar::int64(value.as_datetime_ns());
  }
  if (t == DTypeKind::Utf8) return Scalar::utf8(scalar_cast_text(value));
  if (value.is_missing()) return dtype_missing_scalar(target);

  switch (t) {
    case DTypeKind::Null: return Scalar::null();
    case DTypeKind::Bool:
      if (value.is(ScalarTag::Int64)) return Scalar::boolean(value.as_int64() != 0);
      if (value.is(ScalarTag::Float64)) return Scalar::boolean(value.as_f64() != 0.0);
      throw invalid();
    case DTypeKind::BoolNullable:
      if (value.is(ScalarTag::Int64)) {
        const std::int64_t v = value.as_int64();
        if (v == 0 || v == 1) return Scalar::boolean(v == 1);
        throw TypesError::invalid_bool_int(v);
      }
      if (value.is(ScalarTag::Float64)) {
        const double x = value.as_f64();
        if (x == 0.0 || x == 1.0) return Scalar::boolean(x == 1.0);
        throw TypesError::invalid_bool_float(x);
      }
      throw invalid();
    case DTypeKind::Int64:
    case DTypeKind::Int64Nullable:
      switch (value.tag()) {
        case ScalarTag::Bool: return Scalar::int64(value.as_bool() ? 1 : 0);
        case ScalarTag::Float64: {
          const double x = value.as_f64();
          if (x >= -kTwoPow63 && x < kTwoPow63) return Scalar::int64(static_cast<std::int64_t>(x));
          throw TypesError::lossy_float_to_int(x);
        }
        case ScalarTag::Utf8:
          if (auto v = int_of_text(value.as_utf8())) return Scalar::int64(*v);
          throw invalid();
        default: throw invalid();
      }
    case DTypeKind::Float64:
    case DTypeKind::Float64Nullable:
      switch (value.tag()) {
        case ScalarTag::Bool: return Scalar::float64(value.as_bool() ? 1.0 : 0.0);
        case ScalarTag::Int64: return Scalar::float64(static_cast<double>(value.as_int64()));
        case ScalarTag::Utf8:
          if (auto x = read_standard_float(value.as_utf8())) return Scalar::float64(*x);
          throw invalid();
        default: throw invalid();
      }
    case DTypeKind::Timedelta64:
    case DTypeKind::Datetime64: {
      const bool delta = t == DTypeKind::Timedelta64;
      auto make = [&](std::int64_t ns) { return delta ? Scalar::timedelta64(ns) : Scalar::datetime64(ns); };
      switch (value.tag()) {
        case ScalarTag::Bool: return make(value.as_bool() ? 1 : 0);
        case ScalarTag::Int64: return make(value.as_int64());
        case ScalarTag::Float64: return make(nanos_of_f64(value.as_f64()));
        case ScalarTag::Utf8:
          if (delta) {
            if (auto ns = parse_timedelta_text(value.as_utf8())) return make(*ns);
          } else {
            // The target's zone is not applied and the text's zone is dropped.
            if (auto parsed = parse_datetime_zone_text(value.as_utf8())) return make(parsed->ns);
          }
          throw invalid();
        default: throw invalid();
      }
    }
    case DTypeKind::Period:
      if (value.is(ScalarTag::Int64)) return Scalar::period(value.as_int64(), kDailyFreq);
      if (value.is(ScalarTag::Utf8))
        if (auto p = try_parse_period_text(value.as_utf8())) return Scalar::period(*p);
      throw invalid();
    case DTypeKind::Interval:
      if (value.is(ScalarTag::Utf8))
        if (auto i = try_parse_interval_text(value.as_utf8())) return Scalar::interval(*i);
      throw invalid();
    case DTypeKind::Utf8:
    case DTypeKind::Categorical:
    case DTypeKind::Sparse: break;
  }
  throw invalid();
}

}  // namespace

Scalar dtype_missing_scalar(const DType& dtype) {
  switch (dtype.kind()) {
    case DTypeKind::Float64: return Scalar::null(NullKind::NaN);
    case DTypeKind::Timedelta64: return Scalar::timedelta64(kNaT);
    case DTypeKind::Datetime64: return Scalar::datetime64(kNaT);
    case DTypeKind::Period: return Scalar::period(kNaT, kDailyFreq);
    default: return Scalar::null();
  }
}

DType dtype_to_nullable(const DType& dtype) {
  switch (dtype.kind()) {
    case DTypeKind::Bool: return DTypeKind::BoolNullable;
    case DTypeKind::Int64: return DTypeKind::Int64Nullable;
    case DTypeKind::Float64: return DTypeKind::Float64Nullable;
    default: return dtype;
  }
}

DType dtype_to_non_nullable(const DType& dtype) {
  switch (dtype.kind()) {
    case DTypeKind::BoolNullable: return DTypeKind::Bool;
    case DTypeKind::Int64Nullable: return DTypeKind::Int64;
    case DTypeKind::Float64Nullable: return DTypeKind::Float64;
    default: return dtype;
  }
}

DType common_dtype(DType a, DType b) {
  if (a.kind() == b.kind()) {
    if (a.kind() != DTypeKind::Datetime64 || a.tz() == b.tz()) return a;
    throw TypesError::incompatible_dtypes(std::move(a), std::move(b));
  }
  if (a.is(DTypeKind::Null)) return b;
  if (b.is(DTypeKind::Null)) return a;
  if (is_numeric_kind(a.kind()) && is_numeric_kind(b.kind())) {
    const int width = std::max(numeric_width(a.kind()), numeric_width(b.kind()));
    return numeric_kind(width, dtype_is_nullable(a) || dtype_is_nullable(b));
  }
  throw TypesError::incompatible_dtypes(std::move(a), std::move(b));
}

DType infer_scalars_dtype(std::span<const Scalar> values) {
  DType acc = DTypeKind::Null;
  bool seen_bool = false, seen_number = false, seen_typed = false, seen_text = false;
  bool seen_timedelta = false, seen_datetime = false;
  for (const Scalar& v : values) {
    switch (v.tag()) {
      case ScalarTag::Null: continue;
      case ScalarTag::Bool:
      case ScalarTag::Int64:
      case ScalarTag::Float64:
      case ScalarTag::Period:
      case ScalarTag::Interval:
        acc = common_dtype(std::move(acc), scalar_natural_dtype(v));
        seen_bool |= v.is(ScalarTag::Bool);
        seen_number |= v.is(ScalarTag::Int64) || v.is(ScalarTag::Float64);
        seen_typed = true;
        break;
      case ScalarTag::Utf8:
      case ScalarTag::Object: seen_text = true; break;
      case ScalarTag::Timedelta64:
        seen_timedelta = true;
        if (acc.is(DTypeKind::Null)) {
          acc = DTypeKind::Timedelta64;
        } else if (!acc.is(DTypeKind::Timedelta64)) {
          throw TypesError::incompatible_dtypes(std::move(acc), DTypeKind::Timedelta64);
        }
        break;
      case ScalarTag::Datetime64:
        seen_datetime = true;
        if (acc.is(DTypeKind::Null)) {
          acc = DType::datetime64();
        } else if (!acc.is(DTypeKind::Datetime64)) {
          throw TypesError::incompatible_dtypes(std::move(acc), DType::datetime64());
        }
        break;
    }
    if ((seen_bool && seen_number) || (seen_text && seen_typed)) return DTypeKind::Utf8;
    if (seen_timedelta && seen_typed) throw TypesError::incompatible_dtypes(DTypeKind::Timedelta64, std::move(acc));
    if (seen_datetime && seen_typed) throw TypesError::incompatible_dtypes(DType::datetime64(), std::move(acc));
  }
  return seen_text ? DType(DTypeKind::Utf8) : acc;
}

DType parse_dtype_name(std::string_view text) {
  struct Name {
    std::string_view text;
    DTypeKind kind;
  };
  static constexpr Name kNames[] = {
      {"null", DTypeKind::Null},
      {"Null", DTypeKind::Null},
      {"bool", DTypeKind::Bool},
      {"|b1", DTypeKind::Bool},
      {"boolean", DTypeKind::BoolNullable},
      {"BooleanDtype", DTypeKind::BoolNullable},
      {"int64", DTypeKind::Int64},
      {"int", DTypeKind::Int64},
      {"integer", DTypeKind::Int64},
      {"i8", DTypeKind::Int64},
      {"<i8", DTypeKind::Int64},
      {"Int64", DTypeKind::Int64Nullable},
      {"Int64Dtype", DTypeKind::Int64Nullable},
      {"float64", DTypeKind::Float64},
      {"float", DTypeKind::Float64},
      {"floating", DTypeKind::Float64},
      {"f8", DTypeKind::Float64},
      {"<f8", DTypeKind::Float64},
      {"Float64", DTypeKind::Float64Nullable},
      {"Float64Dtype", DTypeKind::Float64Nullable},
      {"O", DTypeKind::Utf8},
      {"str", DTypeKind::Utf8},
      {"string", DTypeKind::Utf8},
      {"object", DTypeKind::Utf8},
      {"utf8", DTypeKind::Utf8},
      {"Utf8", DTypeKind::Utf8},
      {"|O8", DTypeKind::Utf8},
      {"category", DTypeKind::Categorical},
      {"categorical", DTypeKind::Categorical},
      {"CategoricalDtype", DTypeKind::Categorical},
      {"timedelta", DTypeKind::Timedelta64},
      {"Timedelta", DTypeKind::Timedelta64},
      {"timedelta64", DTypeKind::Timedelta64},
      {"timedelta64[ns]", DTypeKind::Timedelta64},
      {"<m8[ns]", DTypeKind::Timedelta64},
      {"period", DTypeKind::Period},
      {"Period", DTypeKind::Period},
      {"interval", DTypeKind::Interval},
      {"Interval", DTypeKind::Interval},
      {"sparse", DTypeKind::Sparse},
      {"Sparse", DTypeKind::Sparse},
  };
  static constexpr Name kPrefixes[] = {
      {"period[", DTypeKind::Period},     {"Period[", DTypeKind::Period}, {"interval[", DTypeKind::Interval},
      {"Interval[", DTypeKind::Interval}, {"sparse[", DTypeKind::Sparse}, {"Sparse[", DTypeKind::Sparse},
  };

  const std::string_view s = trim_white_space(text);
  for (const Name& n : kNames)
    if (s == n.text) return n.kind;
  for (const Name& n : kPrefixes)
    if (s.starts_with(n.text)) return n.kind;
  if (s.starts_with("datetime") || s.starts_with("<M8")) {
    const std::size_t comma = s.find(',');
    if (comma == std::string_view::npos) return DType::datetime64();
    std::string_view zone = trim_white_space(s.substr(comma + 1));
    while (zone.ends_with(']')) zone.remove_suffix(1);
    return DType::datetime64(std::string(trim_white_space(zone)));
  }
  throw TypesError::value_not_parseable(std::string(text), "DType");
}

std::string_view infer_dtype_name(std::span<const Scalar> values, bool skip_missing) {
  if (values.empty()) return "empty";
  unsigned present = 0;  // one bit per tag
  for (const Scalar& v : values) {
    if (v.is(ScalarTag::Null)) {
      if (!skip_missing) return "mixed";
      continue;
    }
    present |= 1u << static_cast<unsigned>(v.tag());
  }
  auto bit = [](ScalarTag t) { return 1u << static_cast<unsigned>(t); };
  if (present == 0) return "empty";
  if (present == bit(ScalarTag::Bool)) return "boolean";
  if (present == bit(ScalarTag::Int64)) return "integer";
  if ((present & ~(bit(ScalarTag::Float64) | bit(ScalarTag::Int64))) == 0) return "floating";
  if (present == bit(ScalarTag::Utf8)) return "string";
  if (present == bit(ScalarTag::Datetime64)) return "datetime64";
  if (present == bit(ScalarTag::Timedelta64)) return "timedelta64";
  if (present == bit(ScalarTag::Period)) return "period";
  return "mixed";
}

Scalar scalar_into_dtype(const Scalar& value, DType target) { return cast_scalar(value, target); }

std::optional<std::int64_t> text_into_int64(std::string_view text) { return int_of_text(text); }

Scalar scalar_into_dtype(Scalar&& value, DType target) { return cast_scalar(std::move(value), target); }

}  // namespace qv::types
