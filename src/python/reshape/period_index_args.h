// The row-index conversions behind tz_localize, tz_convert, to_period and to_timestamp of
// Series and DataFrame: each returns a new Index and raises Python errors.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"
#include "python/args/tz_args.h"

namespace qv::py {

namespace nb = nanobind;

// The frame's row DatetimeIndex as periods at `freq` (index_to_period over the row index).
index::Index to_period_index(const frame::DataFrame& frame, std::optional<std::string_view> freq);

// A DatetimeIndex as periods: `freq`, else the index's own frequency mapped to a period
// frequency; TypeError "unsupported Type {}" naming the class of any other index.
index::Index index_to_period(const index::Index& index, std::optional<std::string_view> freq);
// A PeriodIndex as the start or end instants of its periods (`how`); `freq` (an invalid handle
// or None when absent) is refused.
index::Index index_to_timestamp(const index::Index& index, nb::handle freq, std::string_view how);
// The period frequency a DatetimeIndex frequency maps to ("ME" -> "M", "QS-FEB" -> "Q-JAN").
std::string period_freq_of_datetime_freq(std::string_view freq);
// The month code before `code` ("JAN" -> "DEC"); "DEC" for none or an unknown code.
std::string_view previous_month_code(std::optional<std::string_view> code);

// The row index moved to another zone (`options` absent) or localized under the policies.
// `axis_given_as_value` is false only for axis=None; `axis_value` is 0 when not given.
index::Index axis_tz_localize_convert(const index::Index& index, nb::handle tz,
                                      const std::optional<TzLocalizeOptions>& options, bool axis_given_as_value,
                                      std::int64_t axis_value, bool level_given);
// A datetime index localized to `zone` under the policies.
index::Index index_tz_localize_with_options(const index::Index& index, const std::optional<std::string>& zone,
                                            const TzLocalizeOptions& options);
// The instants of a Datetime64 column, NaT for missing cells.
std::vector<std::int64_t> datetime_column_ns(const columnar::Column& column);
// A naive datetime Series localized to `zone` under the policies.
frame::Series series_tz_localize(const frame::Series& series, const std::optional<std::string>& zone,
                                 const TzLocalizeOptions& options);

}  // namespace qv::py
