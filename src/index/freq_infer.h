// Naming the regular frequency of a sequence of instants as an offset alias ("h",
// "QE-OCT", "BYE-DEC", "W-MON", "WOM-3FRI", "bh"), or none when it has none.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "index/index.h"

namespace qv::index {

// The tick alias of a step ("90min", "-2h", "1500ms"); none for 0. Whole days are not
// named here.
std::optional<std::string> tick_alias_of_step(std::int64_t step);

// Throws DateRangeError TooFewDates for fewer than three values.
std::optional<std::string> infer_index_freq(std::span<const std::int64_t> values);
// A datetime range index with a sub-day step answers from its parameters. Throws
// DateRangeError TooFewDates, or InvalidDatetime "expected datetime64 index" for a
// label that is not a datetime; a NaT label gives none.
std::optional<std::string> infer_freq_from_index(const Index& index);
// The texts are read as date-times first; the first that does not read is thrown.
std::optional<std::string> infer_freq_from_texts(std::span<const std::string> texts);
// Over local wall-clock values, with the raw values for sub-day steps; never fails and
// knows neither business hours nor week-of-month.
std::optional<std::string> infer_wall_clock_freq(std::span<const std::int64_t> wall, std::span<const std::int64_t> raw);

}  // namespace qv::index
