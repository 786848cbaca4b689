// Conversion of a Series to timedelta64 values.
#include "frame/datetime/series_to_timedelta.h"

#include <cmath>

#include <fmt/format.h>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "frame/datetime/unit_counts.h"
#include "frame/model/frame_error.h"
#include "types/calendar.h"
#include "types/number_basics.h"
#include "types/scalar_display.h"
#include "types/scalar_parse.h"
#include "types/timedelta_text.h"

namespace qv::frame {

namespace {
namespace series_to_timedelta_local {

using types::kNaT;
using types::Scalar;
using types::ScalarTag;

std::int64_t unit_nanos(const std::optional<std::string>& unit) {
  if (!unit || *unit == "ns") return 1;
  if (*unit == "us") return 1'000;
  if (*unit == "ms") return 1'000'000;
  if (*unit == "s") return types::kNanosPerSecond;
  if (*unit == "m") return types::kNanosPerMinute;
  if (*unit == "h") return types::kNanosPerHour;
  if (*unit == "D") return types::kNanosPerDay;
  throw FrameError::compatibility_rejected(
      fmt::format("unit must be one of 'D', 'h', 'm', 's', 'ms', 'us', 'ns', got '{}'", *unit));
}

class Converter {
 public:
  explicit Converter(const TimedeltaConvertOptions& options) : options_(options), unit_(unit_nanos(options.unit)) {}

  void missing() { nanos_.push_back(kNaT); }

  void number(std::int64_t v) {
    if (const std::optional<std::int64_t> ns = unit_count_to_ns(v, unit_)) return nanos_.push_back(*ns);
    fail(fmt::format("{}", v));
  }

  void number(double v) {
    if (std::isnan(v)) return missing();
    if (const std::optional<std::int64_t> ns = unit_count_to_ns(v, unit_)) return nanos_.push_back(*ns);
    fail(types::scalar_fmt(Scalar::float64(v)));
  }

  void text(std::string_view t) {
    // With a unit, a text holding a number counts that unit (the duration reader would take it as days).
    if (options_.unit) {
      const std::string_view trimmed = types::trim_white_space(t);
      if (const std::optional<std::int64_t> v = types::parse_decimal_int64(trimmed)) return number(*v);
      if (const std::optional<double> v = types::read_standard_float(trimmed)) return number(*v);
    }
    const types::TimedeltaParse parsed = types::try_parse_timedelta_text(t);
    if (parsed.ok()) return nanos_.push_back(parsed.ns);
    if (options_.coerce) return missing();
    throw parsed.to_error();
  }

  void value(const Scalar& v) {
    switch (v.tag()) {
      case ScalarTag::Null: return missing();
      case ScalarTag::Int64: return number(v.as_int64());
      case ScalarTag::Float64: return number(v.as_f64());
      case ScalarTag::Utf8: return text(v.as_utf8());
      case ScalarTag::Timedelta64: return nanos_.push_back(v.as_timedelta_ns());
      default: break;
    }
    if (v.is_missing() || options_.coerce) return missing();
    throw FrameError::compatibility_rejected(
        fmt::format("cannot convert {} to timedelta, at position {}", types::scalar_fmt(v), nanos_.size()));
  }

  Column finish() && {
    columnar::ValidityMask validity = nat_validity(nanos_);
    return columnar::column_from_timedelta_vec_with_validity(std::move(nanos_), std::move(validity));
  }

 private:
  void fail(const std::string& shown) {
    if (options_.coerce) return missing();
    throw FrameError::compatibility_rejected(fmt::format("cannot convert input {} with the unit '{}', at position {}",
                                                         shown, options_.unit.value_or("ns"), nanos_.size()));
  }

  const TimedeltaConvertOptions& options_;
  std::int64_t unit_;
  std::vector<std::int64_t> nanos_;
};

}  // namespace series_to_timedelta_local
}  // namespace

Series series_to_timedelta(const Series& series, const TimedeltaConvertOptions& options) {
  using namespace series_to_timedelta_local;
  const Column& column = series.values;
  if (column.dtype().is(types::DTypeKind::Timedelta64)) return series_new(series.name, series.index, column);
  Converter converter(options);
  if (!feed_number_column(column, converter)) {
    for (const Scalar& v : columnar::column_values(column)) converter.value(v);
  }
  return series_new(series.name, series.index, std::move(converter).finish());
}

}  // namespace qv::frame
