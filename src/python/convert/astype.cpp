// astype's checked conversions: integer targets the values cannot honour are refused with
// Python's own messages, object columns of integer texts and of zone-aware datetimes are
// converted here, and the string dtype is made. Nothing is changed before an error.
#include "python/convert/astype.h"
#include "types/number_basics.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <fmt/format.h>

#include "columnar/cast/cast.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "python/convert/datetime_values.h"
#include "python/args/dtype_args.h"
#include "python/errors/py_errors.h"
#include "python/convert/to_numpy.h"
#include "types/scalar_parse.h"
#include "types/zone.h"

namespace qv::py {

namespace {

using columnar::Column;
using types::DType;
using types::DTypeKind;
using types::NarrowWidth;
using types::Scalar;
using types::ScalarTag;


// Saturating conversion; NaN is never passed in.
std::int64_t saturate_i64(double x) {
  if (x >= types::kTwoPow63) return std::numeric_limits<std::int64_t>::max();
  if (x < -types::kTwoPow63) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(x);
}

bool is_whole(double x) { return std::isfinite(x) && x == std::trunc(x); }

bool in_bounds(std::int64_t v, NarrowWidth w) {
  const IntBounds b = narrow_int_bounds(w);
  return v >= b.lo && v <= b.hi;
}

bool is_unsigned(NarrowWidth w) {
  return w == NarrowWidth::UInt8 || w == NarrowWidth::UInt16 || w == NarrowWidth::UInt32 ||
         w == NarrowWidth::UInt64;
}

struct IntTarget {
  std::string text;
  bool masked = false;
  std::optional<NarrowWidth> width;
};

// The integer target a dtype argument asks for; none for float32 and non-integer dtypes.
std::optional<IntTarget> integer_target(nb::handle dtype) {
  const NarrowArg w = dtype_arg_width(dtype);
  if (w.flavour < 2) {
    if (w.code == 7) return std::nullopt;
    const auto width = static_cast<NarrowWidth>(w.code);
    return IntTarget{std::string(narrow_width_name(width)), w.flavour == 1, width};
  }
  DType d;
  try {
    d = py_to_dtype(dtype);
  } catch (nb::python_error&) {
    PyErr_Clear();
    return std::nullopt;
  }
  if (d.is(DTypeKind::Int64)) return IntTarget{"int64", false, std::nullopt};
  if (d.is(DTypeKind::Int64Nullable)) return IntTarget{"Int64", true, std::nullopt};
  return std::nullopt;
}

// The float values with missing rows as NaN: the dense buffer when there is one, else a copy.
struct FloatValues {
  std::span<const double> view;
  std::vector<double> owned;
};
FloatValues float_values(const Column& column) {
  FloatValues out;
  if (auto s = columnar::column_f64_slice(column)) {
    out.view = *s;
    return out;
  }
  const auto values = columnar::column_values(column);
  out.owned.reserve(values.size());
  for (const Scalar& v : values)
    out.owned.push_back(v.is(ScalarTag::Float64) ? v.as_f64() : std::numeric_limits<double>::quiet_NaN());
  out.view = out.owned;
  return out;
}

// Whole scans without early exit, so the loops vectorise.
bool any_non_finite(std::span<const double> v) {
  bool any = false;
  for (double x : v) any |= !std::isfinite(x);
  return any;
}
bool any_negative(std::span<const double> v) {
  bool any = false;
  for (double x : v) any |= x < 0.0;
  return any;
}

[[noreturn]] void raise_int_arg_type_error(std::string_view missing_type) {
  raise_type_error(fmt::format(
      "int() argument must be a string, a bytes-like object or a real number, not '{}'", missing_type));
}

// Outcome of one text row of an object or string column.
enum class TextRow : std::uint8_t { Value, GiveUp };

// Reads an integer text: trims, one sign, ASCII digits with single inner underscores.
TextRow parse_int_text(const std::string& stored, const IntTarget& target, std::int64_t& out) {
  const std::string_view t = types::trim_white_space(stored);
  std::string_view body = t;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) body.remove_prefix(1);
  bool ok = !body.empty() && body.front() != '_' && body.back() != '_' &&
            body.find("__") == std::string_view::npos;
  for (char c : body) ok = ok && ((c >= '0' && c <= '9') || c == '_');
  if (!ok) raise_value_error(fmt::format("invalid literal for int() with base 10: '{}'", stored));
  std::string digits;
  digits.reserve(t.size());
  for (char c : t)
    if (c != '_') digits.push_back(c);
  const std::optional<std::int64_t> v = types::parse_decimal_int64(digits);
  if (!v) return TextRow::GiveUp;
  if (target.width && !in_bounds(*v, *target.width))
    raise_overflow_error(fmt::format("Python integer {} out of bounds for {}", *v, target.text));
  out = *v;
  return TextRow::Value;
}

std::optional<Column> object_rows_to_int(const Column& column, const IntTarget& target) {
  const bool string_col = column.utf8_flag();
  const std::string_view missing_type = string_col ? "NAType" : "NoneType";
  const auto values = columnar::column_values(column);
  std::vector<Scalar> out;
  out.reserve(values.size());
  bool gave_up = false;
  auto keep_missing = [&] {
    if (!gave_up) out.push_back(Scalar::null());
  };
  for (const Scalar& v : values) {
    switch (v.tag()) {
      case ScalarTag::Null:
        if (target.masked) {
          keep_missing();
        } else if (v.null_kind() == types::NullKind::NaN && !string_col) {
          raise_value_error("cannot convert float NaN to integer");
        } else {
          raise_int_arg_type_error(missing_type);
        }
        break;
      case ScalarTag::Float64: {
        const double x = v.as_f64();
        if (std::isinf(x)) raise_overflow_error("cannot convert float infinity to integer");
        if (std::isnan(x)) {
          if (!target.masked) raise_value_error("cannot convert float NaN to integer");
          keep_missing();
        } else if (target.masked) {
          const bool fits =
              is_whole(x) && (target.width ? in_bounds(saturate_i64(x), *target.width) : x >= -types::kTwoPow63 && x < types::kTwoPow63);
          if (!fits) raise_unsafe_cast_error("object", target.text);
          gave_up = true;
        } else {
          gave_up = true;
        }
        break;
      }
      case ScalarTag::Utf8: {
        std::int64_t parsed = 0;
        if (parse_int_text(v.as_utf8(), target, parsed) == TextRow::GiveUp) gave_up = true;
        else if (!gave_up) out.push_back(Scalar::int64(parsed));
        break;
      }
      case ScalarTag::Timedelta64:
      case ScalarTag::Datetime64:
      case ScalarTag::Period:
        if (v.is_missing()) {
          if (!target.masked) raise_int_arg_type_error(missing_type);
          keep_missing();
        } else {
          gave_up = true;
        }
        break;
      default: gave_up = true; break;
    }
  }
  if (gave_up) return std::nullopt;
  try {
    return columnar::column_new(target.masked ? DTypeKind::Int64Nullable : DTypeKind::Int64, std::move(out));
  } catch (const qv::Error& e) {
    throw column_error_to_pyerr(e);
  }
}

// The zone-aware target: naive entries localised, zoned ones keep their instant.
Column localise_entries(const std::vector<TzDatetimeEntry>& entries, const std::string& zone) {
  std::vector<std::int64_t> wall(entries.size(), types::kNaT);
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (entries[i].kind == TzDatetimeEntry::Kind::Naive) wall[i] = entries[i].ns;
  std::vector<std::int64_t> local;
  try {
    local = types::tz_localize_sequence(zone, wall, types::AmbiguousPolicy::Raise, {});
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
  std::vector<Scalar> out;
  out.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    switch (entries[i].kind) {
      case TzDatetimeEntry::Kind::Missing: out.push_back(Scalar::null(types::NullKind::NaT)); break;
      case TzDatetimeEntry::Kind::Naive: out.push_back(Scalar::datetime64(local[i])); break;
      case TzDatetimeEntry::Kind::Zoned: out.push_back(Scalar::datetime64(entries[i].ns)); break;
    }
  }
  try {
    return columnar::column_new(DType::datetime64(zone), std::move(out));
  } catch (const qv::Error& e) {
    throw column_error_to_pyerr(e);
  }
}

}  // namespace

std::string_view narrow_width_name(NarrowWidth width) {
  static constexpr std::string_view kNames[] = {"int8",   "int16",  "int32",  "uint8",
                                                "uint16", "uint32", "uint64", "float32"};
  return kNames[static_cast<std::size_t>(width) & 7];
}

std::string unsafe_cast_error(std::string_view source, std::string_view target) {
  return fmt::format("cannot safely cast non-equivalent {} to {}", source, target);
}

void raise_unsafe_cast_error(std::string_view source, std::string_view target) {
  raise_type_error(unsafe_cast_error(source, target));
}

bool any_lossy_float_to_int(std::span<const double> values, std::optional<NarrowWidth> width, std::size_t& pos) {
  for (; pos < values.size(); ++pos) {
    const double x = values[pos];
    if (std::isnan(x)) continue;
    bool lossy;
    if (!width) lossy = !is_whole(x) || x < -types::kTwoPow63 || x >= types::kTwoPow63;
    else lossy = std::abs(x) > 9.3e18 || !is_whole(x) || !in_bounds(saturate_i64(x), *width);
    if (lossy) return true;
  }
  return false;
}

bool any_lossy_float_to_int(std::span<const double> values, std::optional<NarrowWidth> width) {
  std::size_t pos = 0;
  return any_lossy_float_to_int(values, width, pos);
}

std::optional<double> any_not_nan(std::span<const double> values) {
  for (double x : values)
    if (!std::isnan(x)) return x;
  return std::nullopt;
}

std::optional<Column> checked_integer_astype(const Column& column, nb::handle dtype) {
  const std::optional<IntTarget> target = integer_target(dtype);
  if (!target || column.categories()) return std::nullopt;
  switch (column.dtype().kind()) {
    case DTypeKind::BoolNullable:
    case DTypeKind::Int64Nullable:
    case DTypeKind::Float64Nullable:
      if (!target->masked && columnar::column_has_nulls(column)) raise_value_error("cannot convert NA to integer");
      return std::nullopt;
    case DTypeKind::Float64: {
      const FloatValues fv = float_values(column);
      if (!target->masked) {
        if (any_non_finite(fv.view))
          raise_py(ExcClass::IntCastingNaNError, "Cannot convert non-finite values (NA or inf) to integer");
        if (target->width && is_unsigned(*target->width) && any_negative(fv.view))
          raise_value_error(fmt::format("Cannot losslessly cast from float64 to {}", target->text));
        return std::nullopt;
      }
      const std::optional<double> first = any_not_nan(fv.view);
      if (!first) return std::nullopt;
      if (*first == std::numeric_limits<double>::infinity())
        raise_overflow_error("cannot convert float infinity to integer");
      if (any_lossy_float_to_int(fv.view, target->width))
        raise_unsafe_cast_error(is_whole(*first) ? "float64" : "object", target->text);
      return std::nullopt;
    }
    case DTypeKind::Utf8: return object_rows_to_int(column, *target);
    default: return std::nullopt;
  }
}

std::optional<Column> astype_column_to_dtype(const Column& column, const DType& target) {
  if (!target.is(DTypeKind::Datetime64)) return std::nullopt;
  const std::optional<std::vector<TzDatetimeEntry>> entries = object_column_tz_datetimes(column);
  if (!entries) return std::nullopt;
  if (target.tz()) return localise_entries(*entries, *target.tz());
  std::vector<const std::string*> zones;  // null: a naive entry
  for (const TzDatetimeEntry& e : *entries) {
    if (e.kind == TzDatetimeEntry::Kind::Zoned) zones.push_back(&e.zone);
    else if (e.kind == TzDatetimeEntry::Kind::Naive) zones.push_back(nullptr);
  }
  bool all_equal = true;
  for (const std::string* z : zones) {
    const std::string* f = zones.front();
    all_equal = all_equal && ((z == nullptr) == (f == nullptr)) && (z == nullptr || *z == *f);
  }
  if (zones.size() < 2 || all_equal)
    raise_value_error(fmt::format("cannot supply both a tz and a timezone-naive dtype (i.e. {})", py::dtype_name(target)));
  std::vector<PyDatetimeItem> items;
  items.reserve(entries->size());
  for (const TzDatetimeEntry& e : *entries) {
    switch (e.kind) {
      case TzDatetimeEntry::Kind::Missing: items.push_back(PyDatetimeItem::missing()); break;
      case TzDatetimeEntry::Kind::Naive: items.push_back(PyDatetimeItem::naive(e.ns)); break;
      case TzDatetimeEntry::Kind::Zoned: items.push_back(PyDatetimeItem::aware(e.zone, e.ns)); break;
    }
  }
  return py_datetimes_to_column(items, false, false);
}

Column column_to_string_dtype(const Column& column) {
  Column cast = [&] {
    try {
      return columnar::column_astype(column, DTypeKind::Utf8);
    } catch (const qv::Error& e) {
      throw column_error_to_pyerr(e);
    }
  }();
  const auto source = columnar::column_values(column);
  const auto texts = columnar::column_values(cast);
  std::vector<Scalar> out;
  out.reserve(source.size());
  for (std::size_t i = 0; i < source.size(); ++i) {
    const Scalar& s = source[i];
    const bool missing = s.is(ScalarTag::Null) || (s.is(ScalarTag::Float64) && std::isnan(s.as_f64()));
    out.push_back(missing || i >= texts.size() ? Scalar::null() : texts[i]);
  }
  try {
    return columnar::column_with_utf8_flag(columnar::column_new(DTypeKind::Utf8, std::move(out)));
  } catch (const qv::Error& e) {
    throw column_error_to_pyerr(e);
  }
}

}  // namespace qv::py
