#include "io/csv_datetime_convert.h"

#include <cmath>

#include <fmt/format.h>

#include "columnar/storage/column_build.h"
#include "frame/datetime/datetime_text.h"
#include "frame/model/frame_error.h"
#include "types/scalar_display.h"

namespace qv::io {

namespace {
namespace csv_datetime_convert_local {

// The instant of one value; none when it does not convert.
std::optional<std::int64_t> value_to_datetime_ns(const types::Scalar& v) {
  switch (v.tag()) {
    case types::ScalarTag::Null: return types::kNaT;
    case types::ScalarTag::Float64:
      if (std::isnan(v.as_f64())) return types::kNaT;
      return std::nullopt;
    case types::ScalarTag::Datetime64: return v.as_datetime_ns();
    case types::ScalarTag::Utf8: {
      // A zone cannot be kept by a zone-less column, so a text with one does not convert.
      const std::optional<types::ZonedInstant> parsed = frame::read_datetime_text(v.as_utf8(), {});
      if (!parsed || parsed->zone) return std::nullopt;
      return parsed->ns;
    }
    default: return std::nullopt;
  }
}

struct Converted {
  std::vector<std::int64_t> nanos;
  std::optional<std::size_t> failed_at;
};

Converted convert_all(const std::vector<types::Scalar>& values) {
  Converted out;
  out.nanos.reserve(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::optional<std::int64_t> ns = value_to_datetime_ns(values[i]);
    if (!ns) {
      out.failed_at = i;
      return out;
    }
    out.nanos.push_back(*ns);
  }
  return out;
}

}  // namespace csv_datetime_convert_local
}  // namespace

std::vector<types::Scalar> convert_scalars_to_datetimes(const std::vector<types::Scalar>& values) {
  using namespace csv_datetime_convert_local;
  Converted converted = convert_all(values);
  if (converted.failed_at) {
    const std::size_t at = *converted.failed_at;
    const types::Scalar& bad = values[at];
    if (bad.is(types::ScalarTag::Utf8)) {
      throw frame::FrameError::compatibility_rejected(
          fmt::format("Unknown datetime string format, unable to parse: {}, at position {}", bad.as_utf8(), at));
    }
    throw frame::FrameError::compatibility_rejected(
        fmt::format("cannot convert {} to datetime, at position {}", types::scalar_fmt(bad), at));
  }
  std::vector<types::Scalar> out;
  out.reserve(values.size());
  for (const std::int64_t ns : converted.nanos) out.push_back(types::Scalar::datetime64(ns));
  return out;
}

std::optional<columnar::Column> datetime_column_from_scalars(const std::vector<types::Scalar>& values) {
  using namespace csv_datetime_convert_local;
  Converted converted = convert_all(values);
  if (converted.failed_at) return std::nullopt;
  std::vector<types::Scalar> cells;
  cells.reserve(converted.nanos.size());
  for (const std::int64_t ns : converted.nanos) cells.push_back(types::Scalar::datetime64(ns));
  return columnar::column_new(types::DType::datetime64(), std::move(cells));
}

}  // namespace qv::io
