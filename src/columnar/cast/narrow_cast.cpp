// column_cast_narrow and column_round_to_f32.
#include "columnar/cast/narrow_cast.h"
#include "types/calendar.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "columnar/cast/cast.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_error.h"
#include "columnar/storage/column_queries.h"
#include "columnar/storage/column_storage.h"
#include "columnar/storage/column_views.h"
#include "columnar/gather/gather.h"
#include "dot_kernel/cpu_features.h"
#include "dot_kernel/elementwise.h"
#include "dot_kernel/output_buffer.h"
#include "types/error.h"

namespace qv::columnar {

namespace {

using types::DType;
using types::DTypeKind;
using types::PeriodFreq;
using types::PeriodFreqKind;
using types::Scalar;
using types::ScalarTag;

struct WidthInfo {
  const char* numpy_name;
  const char* nullable_name;
  unsigned bits;  // integer widths below 64 only
  bool is_signed;
};

constexpr WidthInfo kWidths[] = {
    {"int8", "Int8", 8, true},       {"int16", "Int16", 16, true},    {"int32", "Int32", 32, true},
    {"uint8", "UInt8", 8, false},    {"uint16", "UInt16", 16, false}, {"uint32", "UInt32", 32, false},
    {"uint64", "UInt64", 64, false}, {"float32", "Float32", 0, false},
};

const WidthInfo& width_info(NarrowWidth width) {
  const auto code = static_cast<std::size_t>(width);
  QV_CHECK(code < std::size(kWidths), "narrow width code is 0..7");
  return kWidths[code];
}

// Low w bits of a value, sign-extended (signed widths) or zero-extended, in wrapping
// 64-bit arithmetic: ((v AND mask) XOR sign) - sign.
struct WrapMasks {
  std::uint64_t mask;
  std::uint64_t sign;
};

WrapMasks wrap_masks(NarrowWidth width) {
  const WidthInfo& info = width_info(width);
  QV_CHECK(info.bits > 0 && info.bits < 64, "wrapping needs an integer width below 64 bits");
  const std::uint64_t mask = (std::uint64_t{1} << info.bits) - 1;
  return {mask, info.is_signed ? std::uint64_t{1} << (info.bits - 1) : 0};
}

std::int64_t wrap_value(std::int64_t v, WrapMasks m) {
  return static_cast<std::int64_t>(((static_cast<std::uint64_t>(v) & m.mask) ^ m.sign) - m.sign);
}

// UInt64 holds 0 .. 2^63 - 1 only; a negative value stands for one at or above 2^63.
void check_uint64(std::int64_t v) {
  if (v < 0) throw ColumnError::uint64_out_of_range(static_cast<std::uint64_t>(v));
}

Column with_width(Column column, NarrowWidth width) {
  ColumnParts parts = std::move(column).into_parts();
  parts.narrow_width = width;
  return Column(std::move(parts));
}

DType carrier_dtype(NarrowWidth width, bool nullable) {
  if (width == NarrowWidth::Float32) return nullable ? DTypeKind::Float64Nullable : DTypeKind::Float64;
  return nullable ? DTypeKind::Int64Nullable : DTypeKind::Int64;
}

std::string period_freq_code(PeriodFreq freq) {
  switch (freq.kind) {
    case PeriodFreqKind::Annual: return std::string("Y-").append(types::kMonthCodes[(freq.anchor + 11) % 12]);
    case PeriodFreqKind::Quarterly: return std::string("Q-").append(types::kMonthCodes[(freq.anchor + 11) % 12]);
    case PeriodFreqKind::Monthly: return "M";
    case PeriodFreqKind::Weekly: return std::string("W-").append(types::kWeekdayCodes[freq.anchor % 7]);
    case PeriodFreqKind::Daily: return "D";
    case PeriodFreqKind::Business: return "B";
    case PeriodFreqKind::Hourly: return "h";
    case PeriodFreqKind::Minutely: return "min";
    case PeriodFreqKind::Secondly: return "s";
    case PeriodFreqKind::Milliseconds: return "ms";
    case PeriodFreqKind::Microseconds: return "us";
    case PeriodFreqKind::Nanoseconds: return "ns";
  }
  QV_PANIC("period frequency kind is 0..11");
}

// "period[Q-MAR]" from the first present Period value; "period" when there is none.
std::string period_dtype_text(const Column& column) {
  if (auto typed = column_period_ordinals(column)) {
    const bool any_present = std::any_of(typed->ordinals.begin(), typed->ordinals.end(),
                                         [](std::int64_t o) { return o != types::kNaT; });
    return any_present ? "period[" + period_freq_code(typed->freq) + "]" : "period";
  }
  for (const Scalar& v : column_values(column)) {
    if (v.is(ScalarTag::Period) && !v.is_missing()) return "period[" + period_freq_code(v.as_period().freq) + "]";
  }
  return "period";
}

// Date-like sources cannot become narrow numbers: the message names the source array
// and the requested dtype.
[[noreturn]] void refuse_date_like(const Column& column, NarrowWidth width, bool nullable) {
  const DTypeKind kind = column.dtype().kind();
  const char* array_name = "";
  std::string dtype_text;
  switch (kind) {
    case DTypeKind::Timedelta64: array_name = "TimedeltaArray"; dtype_text = "timedelta64[ns]"; break;
    case DTypeKind::Datetime64: array_name = "DatetimeArray"; dtype_text = "datetime64[ns]"; break;
    case DTypeKind::Period: array_name = "PeriodArray"; dtype_text = period_dtype_text(column); break;
    case DTypeKind::Interval: array_name = "IntervalArray"; dtype_text = "interval"; break;
    default: QV_PANIC("refused cast has a date-like source");
  }
  const WidthInfo& info = width_info(width);
  const char* name = nullable ? info.nullable_name : info.numpy_name;
  if (width == NarrowWidth::Float32 || kind == DTypeKind::Interval)
    throw ColumnError::unsupported_cast(fmt::format("Cannot cast {} to dtype {}", array_name, name));
  if (nullable) throw ColumnError::unsupported_cast(fmt::format("{} cannot be converted to IntegerDtype", dtype_text));
  throw ColumnError::unsupported_cast(fmt::format(
      "Converting from {} to {} is not supported. Do obj.astype('int64').astype(dtype) instead", dtype_text, name));
}

bool is_date_like(DTypeKind kind) {
  return kind == DTypeKind::Timedelta64 || kind == DTypeKind::Datetime64 || kind == DTypeKind::Period ||
         kind == DTypeKind::Interval;
}

bool any_infinite(std::span<const double> values) {
  return std::any_of(values.begin(), values.end(), [](double x) { return std::isinf(x); });
}

// A non-nullable integer width cannot hold missing or infinite values.
void require_finite_present(const Column& column) {
  const DType& dtype = column.dtype();
  if (auto floats = column_f64_slice(column)) {
    if (any_infinite(*floats)) throw ColumnError::int_casting_nan();
    return;  // every row valid
  }
  const ValidityMask& mask = column.validity();
  const bool all_valid = validity_count_valid(mask) >= mask.len();
  if (dtype.is(DTypeKind::Float64) || dtype.is(DTypeKind::Float64Nullable)) {
    if (!all_valid) throw ColumnError::int_casting_nan();
    // Every row valid: the typed values are the materialised ones.
    if (auto typed = column_f64_with_validity(column)) {
      if (any_infinite(typed->values)) throw ColumnError::int_casting_nan();
    } else {
      for (const Scalar& v : column_values(column))
        if (v.is(ScalarTag::Float64) && std::isinf(v.as_f64())) throw ColumnError::int_casting_nan();
    }
  }
  if (!all_valid) throw ColumnError::int_casting_nan();
}

double round_f32(double x) { return static_cast<double>(static_cast<float>(x)); }

std::vector<double> rounded_f32(std::span<const double> values) {
  std::vector<double> out(values.size());
  std::transform(values.begin(), values.end(), out.begin(), round_f32);
  return out;
}

bool any_nan(std::span<const double> values) {
  return std::any_of(values.begin(), values.end(), [](double x) { return std::isnan(x); });
}

// Integer widths over a carrier column C.
Column wrap_integers(Column c, NarrowWidth width, const DType& carrier) {
  const bool to_uint64 = width == NarrowWidth::UInt64;
  if (auto ints = column_i64_slice(c)) {
    std::vector<std::int64_t> out;
    if (to_uint64) {
      for (const std::int64_t v : *ints) check_uint64(v);
      out = dot::mapped_vector<std::int64_t>(*ints, [](std::int64_t v) { return v; });
    } else {
      const WrapMasks m = wrap_masks(width);
      out = dot::mapped_vector<std::int64_t>(*ints, [m](std::int64_t v) { return wrap_value(v, m); });
    }
    return with_width(column_retag_like(column_from_i64_vec(std::move(out)), carrier), width);
  }
  // Missing rows: through the values, keeping everything that is not an Int64.
  const auto values = column_values(c);
  std::vector<Scalar> out;
  out.reserve(values.size());
  const std::optional<WrapMasks> m = to_uint64 ? std::nullopt : std::optional(wrap_masks(width));
  for (const Scalar& v : values) {
    if (!v.is(ScalarTag::Int64)) {
      out.push_back(v);
    } else if (to_uint64) {
      check_uint64(v.as_int64());
      out.push_back(v);
    } else {
      out.push_back(Scalar::int64(wrap_value(v.as_int64(), *m)));
    }
  }
  return with_width(column_new(carrier, std::move(out)), width);
}

}  // namespace

Column column_cast_narrow(const Column& column, NarrowWidth width, bool nullable) {
  if (is_date_like(column.dtype().kind())) refuse_date_like(column, width, nullable);
  const DType carrier = carrier_dtype(width, nullable);

  if (!nullable && width != NarrowWidth::Float32) {
    if (width != NarrowWidth::UInt64 && dot::avx2_enabled()) {
      if (auto floats = column_f64_slice(column)) {
        const WrapMasks m = wrap_masks(width);
        // Gives up on NaN and magnitudes from 2^51 on; the general road then decides.
        if (auto wrapped = dot::trunc_f64_to_int_collect(*floats, m.mask, m.sign))
          return with_width(column_retag_like(column_from_i64_vec(std::move(*wrapped)), carrier), width);
      }
    }
    require_finite_present(column);
  }

  Column c = !column.narrow_width() && column.dtype() == carrier ? column_clone(column)
                                                                   : column_astype(column, carrier);
  if (width == NarrowWidth::Float32) {
    if (auto rounded = column_round_to_f32(c))
      return with_width(column_retag_like(std::move(*rounded), carrier), NarrowWidth::Float32);
    return column_storage_code_rebuild(with_width(std::move(c), NarrowWidth::Float32));
  }
  return wrap_integers(std::move(c), width, carrier);
}

std::optional<Column> column_round_to_f32(const Column& column) {
  const auto source = column_f64_with_validity(column);
  if (!source) return std::nullopt;
  const DType float64(DTypeKind::Float64);

  const F64Buffer* buffer = column.storage().get_if<F64Buffer>();
  if (buffer && buffer->nan_free == 1) {
    // Rounding keeps the column NaN-free; the finite flag is left to be computed.
    StoragePtr storage = f64_buffer_storage(share_vec(rounded_f32(source->values)), FiniteHint::Unknown);
    return Column(float64, std::move(storage), column.validity());
  }
  if (auto all_valid = column_f64_slice(column)) {
    std::vector<double> rounded = rounded_f32(*all_valid);
    const bool all_finite = std::all_of(rounded.begin(), rounded.end(), [](double x) { return std::isfinite(x); });
    if (all_finite) return column_from_f64_vec_flagged(std::move(rounded), false, true);
    const bool nan = any_nan(rounded);
    return column_from_f64_vec_flagged(std::move(rounded), nan, false);
  }
  std::vector<double> rounded = rounded_f32(source->values);
  // NaN rows become missing rows.
  ValidityMask validity = any_nan(source->values)
                              ? validity_and(*source->validity, validity_from_f64_not_nan(source->values))
                              : *source->validity;
  return column_from_f64_vec_with_validity(std::move(rounded), std::move(validity));
}

}  // namespace qv::columnar
