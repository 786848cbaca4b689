// Frequency arguments and date offsets: DateOffset values built from canonical frequency
// texts, fixed-length frequencies in nanoseconds, `freq=` arguments, and the application of
// an offset to an instant.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nanobind/nanobind.h>

#include "python/module/class_values.h"

namespace qv::py {

namespace nb = nanobind;

// The offset of a canonical frequency text ("3h", "-2ME", "W-MON", "QE-DEC", "SME-15");
// none when the text names no kind built here. Builder errors are raised (ValueError).
std::optional<PyDateOffset> offset_from_freq_text(std::string_view text);

// ---- offset value builders (`n` first) ----
PyDateOffset day_offset(std::int64_t n);
PyDateOffset hour_offset(std::int64_t n);
PyDateOffset minute_offset(std::int64_t n);
PyDateOffset second_offset(std::int64_t n);
PyDateOffset milli_offset(std::int64_t n);
PyDateOffset micro_offset(std::int64_t n);
PyDateOffset nano_offset(std::int64_t n);
PyDateOffset business_day_offset(std::int64_t n);
PyDateOffset month_end_offset(std::int64_t n);
PyDateOffset month_begin_offset(std::int64_t n);
PyDateOffset business_month_end_offset(std::int64_t n);
PyDateOffset business_month_begin_offset(std::int64_t n);
// ValueError "Day must be 0<=day<=6, got {}" for a weekday above 6.
PyDateOffset week_offset(std::int64_t n, bool normalize, std::optional<std::int64_t> weekday);
// ValueError "day_of_month must be 2<=day_of_month<=27, got {}".
PyDateOffset semi_month_offset(std::string_view kind_name, std::string_view alias, std::int64_t n,
                               bool normalize, std::int64_t day_of_month);
// Quarter and year kinds; ValueError "Month must go from 1 to 12".
PyDateOffset anchored_month_offset(std::string_view kind_name, std::string_view alias, std::int64_t n,
                                   bool normalize, std::string_view keyword, std::int64_t month);

// Nanoseconds of a fixed-length frequency text ("5", " 2 min ", "3h"); ValueError otherwise.
std::int64_t tick_freq_nanos(std::string_view text);

// A `freq` argument (a str, or a DateOffset with a frequency text) as a frequency text;
// `op_name` names the caller in the NotImplementedError of an offset without one.
std::string freq_arg_text(nb::handle obj, std::string_view op_name);

// The frequency text of a DatetimeIndex or TimedeltaIndex argument; none otherwise.
std::optional<std::string> index_arg_freq(nb::handle obj);

// ---- applying an offset ----

// The instant `t` moved by the offset `k` times (NaT stays NaT). OverflowError "offset
// overflow" on any overflow; calendar errors as their Python exceptions.
std::int64_t apply_date_offset(const PyDateOffset& offset, std::int64_t t, std::int64_t k);
// A field as an unsigned 32-bit value; "offset overflow" when negative or 2^32 or more.
std::uint32_t offset_field_u32(std::int64_t value);
// OverflowError "offset overflow": `throw offset_overflow_error();`.
nb::python_error offset_overflow_error();

// The calendar steps offsets rest on (engine errors thrown as qv::Error):
// `t` moved by whole months, the day clipped to the month's end, the time of day kept.
std::int64_t calendar_month_step(std::int64_t t, std::int64_t months);
// `t` rolled `steps` anchored steps of an anchored frequency text ("ME", "W-MON", "QE-DEC",
// "SME-15", "B" …); IndexEngineError InvalidArgument for a text that is no anchored kind.
std::int64_t roll_to_anchored_offset(std::int64_t t, std::string_view anchor, std::int64_t steps);

}  // namespace qv::py
