#include "frame/datetime/series_tz_convert.h"

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "columnar/storage/column.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/validity.h"
#include "frame/datetime/datetime_text.h"
#include "frame/model/frame_error.h"
#include "types/scalar.h"
#include "types/zone.h"

namespace qv::frame {

namespace {
namespace series_tz_convert_local {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// "+HH:MM" / "-HH:MM" with hours 00-23 and minutes 00-59.
bool is_valid_offset(std::string_view t) {
  if (t.size() != 6 || t[3] != ':') return false;
  if (!is_digit(t[1]) || !is_digit(t[2]) || !is_digit(t[4]) || !is_digit(t[5])) return false;
  const int hours = (t[1] - '0') * 10 + (t[2] - '0');
  const int minutes = (t[4] - '0') * 10 + (t[5] - '0');
  return hours <= 23 && minutes <= 59;
}

// Values of a Series that is not of instants, read as instants: text is parsed, instants
// are kept, anything else is missing.
Column instants_of_other_values(const Column& values) {
  const std::span<const types::Scalar> cells = columnar::column_values(values);
  std::vector<types::Scalar> instants;
  instants.reserve(cells.size());
  for (const types::Scalar& cell : cells) {
    std::int64_t ns = types::kNaT;
    if (cell.is(types::ScalarTag::Datetime64)) {
      ns = cell.as_datetime_ns();
    } else if (cell.is(types::ScalarTag::Utf8)) {
      if (auto read = read_datetime_text(cell.as_utf8(), DatetimeTextRule{})) ns = read->ns;
    }
    instants.push_back(ns == types::kNaT ? types::Scalar::null() : types::Scalar::datetime64(ns));
  }
  columnar::ValidityMask validity = columnar::validity_from_scalars(instants);
  std::vector<std::int64_t> nanos(instants.size(), types::kNaT);
  for (std::size_t i = 0; i < instants.size(); ++i) {
    if (instants[i].is(types::ScalarTag::Datetime64)) nanos[i] = instants[i].as_datetime_ns();
  }
  return columnar::column_from_datetime_vec_with_validity(std::move(nanos), std::move(validity));
}

}  // namespace series_tz_convert_local
}  // namespace

std::string read_zone_text(std::string_view text) {
  using namespace series_tz_convert_local;
  if (text.empty()) throw FrameError::compatibility_rejected("timezone cannot be empty");
  if (text.front() == '+' || text.front() == '-') {
    if (!is_valid_offset(text)) {
      throw FrameError::compatibility_rejected("invalid timezone offset '" + std::string(text) + "'");
    }
  }
  // Offsets, "UTC", "Z" and the zone list; an unknown name throws TzError.
  return types::canonical_zone_name(text);
}

Series series_tz_convert(const Series& series, const std::optional<std::string_view>& zone) {
  using namespace series_tz_convert_local;
  std::optional<std::string> target;
  if (zone) target = read_zone_text(*zone);
  const types::DType& dtype = series.values.dtype();
  Series out = series_clone(series);
  if (dtype.is(types::DTypeKind::Datetime64)) {
    if (!dtype.tz()) {
      throw FrameError::compatibility_rejected("Cannot convert tz-naive timestamps, use tz_localize to localize",
                                               ErrorCategory::TypeError);
    }
    // The stored values are UTC instants already: only the recorded zone changes.
    out.values = columnar::column_with_dtype(series.values, types::DType::datetime64(std::move(target)));
    return out;
  }
  const std::uint64_t rows = columnar::column_len(series.values);
  if (dtype.is(types::DTypeKind::Timedelta64)) {
    out.values = columnar::column_from_datetime_vec_with_validity(std::vector<std::int64_t>(rows, types::kNaT),
                                                                   columnar::validity_new_all_invalid(rows));
  } else {
    out.values = instants_of_other_values(series.values);
  }
  out.values = columnar::column_with_dtype(out.values, types::DType::datetime64(std::move(target)));
  out.categorical.reset();
  out.sparse.reset();
  return out;
}

}  // namespace qv::frame
