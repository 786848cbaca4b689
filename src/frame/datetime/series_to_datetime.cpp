// Conversion of a Series to datetime64 values.
#include "frame/datetime/series_to_datetime.h"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "frame/datetime/datetime_text.h"
#include "frame/datetime/unit_counts.h"
#include "frame/model/frame_error.h"
#include "types/calendar.h"
#include "types/number_basics.h"
#include "types/scalar_display.h"

namespace qv::frame {

namespace {
namespace series_to_datetime_local {

using types::kNaT;
using types::Scalar;
using types::ScalarTag;

std::int64_t unit_nanos(const std::optional<std::string>& unit) {
  if (!unit || *unit == "ns") return 1;
  if (*unit == "us") return 1'000;
  if (*unit == "ms") return 1'000'000;
  if (*unit == "s") return types::kNanosPerSecond;
  if (*unit == "D") return types::kNanosPerDay;
  throw FrameError::compatibility_rejected(
      fmt::format("unit must be one of 'D', 's', 'ms', 'us', 'ns', got '{}'", *unit));
}

// The values converted so far, the zone they agree on, and the failure rules.
class Converter {
 public:
  Converter(const DatetimeConvertOptions& options, std::uint64_t rows)
      : options_(options), unit_(unit_nanos(options.unit)) {
    if (options.format) format_.emplace(*options.format);
    rule_.format = format_ ? &*format_ : nullptr;
    rule_.dayfirst = !format_ && options.dayfirst;
    nanos_.reserve(rows);
  }

  void missing() { nanos_.push_back(kNaT); }

  void number(std::int64_t v) {
    if (const std::optional<std::int64_t> ns = unit_count_to_ns(v, unit_)) return accept(*ns, std::nullopt);
    fail_number(fmt::format("{}", v));
  }

  void number(double v) {
    if (std::isnan(v)) return missing();
    if (const std::optional<std::int64_t> ns = unit_count_to_ns(v, unit_)) return accept(*ns, std::nullopt);
    fail_number(types::scalar_fmt(Scalar::float64(v)));
  }

  void instant(std::int64_t ns, const std::optional<std::string>& zone) {
    if (ns == kNaT) return missing();
    accept(ns, zone);
  }

  void text(std::string_view t) {
    if (std::optional<types::ZonedInstant> read = read_datetime_text(t, rule_)) {
      if (read->ns == kNaT) return missing();
      return accept(read->ns, read->zone);
    }
    // With a unit, a text holding a number counts that unit.
    if (options_.unit && !format_) {
      const std::string_view trimmed = types::trim_white_space(t);
      if (const std::optional<std::int64_t> v = types::parse_decimal_int64(trimmed)) return number(*v);
      if (const std::optional<double> v = types::read_standard_float(trimmed)) return number(*v);
    }
    if (options_.coerce) return missing();
    const std::size_t at = nanos_.size();
    if (format_) {
      throw FrameError::compatibility_rejected(
          fmt::format("time data \"{}\" doesn't match format \"{}\", at position {}", t, format_->text(), at));
    }
    throw FrameError::compatibility_rejected(
        fmt::format("Unknown datetime string format, unable to parse: {}, at position {}", t, at));
  }

  void value(const Scalar& v) {
    switch (v.tag()) {
      case ScalarTag::Null: return missing();
      case ScalarTag::Int64: return number(v.as_int64());
      case ScalarTag::Float64: return number(v.as_f64());
      case ScalarTag::Utf8: return text(v.as_utf8());
      case ScalarTag::Datetime64: return instant(v.as_datetime_ns(), std::nullopt);
      default: break;
    }
    if (v.is_missing()) return missing();
    if (options_.coerce) return missing();
    throw FrameError::compatibility_rejected(
        fmt::format("cannot convert {} to datetime, at position {}", types::scalar_fmt(v), nanos_.size()));
  }

  Column finish() && {
    columnar::ValidityMask validity = nat_validity(nanos_);
    Column column = columnar::column_from_datetime_vec_with_validity(std::move(nanos_), std::move(validity));
    std::optional<std::string> zone = options_.utc ? std::optional<std::string>("UTC") : zone_.value_or(std::nullopt);
    if (!zone) return column;
    return columnar::column_with_dtype(column, types::DType::datetime64(std::move(zone)));
  }

 private:
  void accept(std::int64_t ns, const std::optional<std::string>& zone) {
    if (!options_.utc) {
      if (!zone_) {
        zone_ = zone;
      } else if (*zone_ != zone) {
        throw FrameError::compatibility_rejected(fmt::format(
            "cannot combine datetimes of different time zones without utc=True, at position {}", nanos_.size()));
      }
    }
    nanos_.push_back(ns);
  }

  void fail_number(const std::string& shown) {
    if (options_.coerce) return missing();
    throw FrameError::compatibility_rejected(fmt::format("cannot convert input {} with the unit '{}', at position {}",
                                                         shown, options_.unit.value_or("ns"), nanos_.size()));
  }

  const DatetimeConvertOptions& options_;
  std::optional<DatetimeFormat> format_;
  DatetimeTextRule rule_;
  std::int64_t unit_;
  std::vector<std::int64_t> nanos_;
  // Set by the first instant: the zone every later one must share (none: zone-less).
  std::optional<std::optional<std::string>> zone_;
};

Column convert_column(const Column& column, const DatetimeConvertOptions& options) {
  const std::uint64_t rows = columnar::column_len(column);
  if (column.dtype().is(types::DTypeKind::Datetime64)) {
    // Already instants: only the zone can change.
    if (!options.utc || column.dtype().tz() == std::optional<std::string>("UTC")) return column;
    return columnar::column_with_dtype(column, types::DType::datetime64("UTC"));
  }
  Converter converter(options, rows);
  if (feed_number_column(column, converter)) return std::move(converter).finish();
  if (const std::optional<columnar::Utf8View> texts = columnar::column_utf8_view(column)) {
    for (std::uint64_t i = 0; i < texts->rows(); ++i) {
      const std::uint64_t from = texts->offsets[i];
      const std::uint64_t to = texts->offsets[i + 1];
      converter.text(std::string_view(texts->bytes.data() + from, to - from));
    }
  } else {
    for (const Scalar& v : columnar::column_values(column)) converter.value(v);
  }
  return std::move(converter).finish();
}

}  // namespace series_to_datetime_local
}  // namespace

Series series_to_datetime(const Series& series, const DatetimeConvertOptions& options) {
  Column converted = series_to_datetime_local::convert_column(series.values, options);
  return series_new(series.name, series.index, std::move(converted));
}

}  // namespace qv::frame
