// The Python-side steps of shift: reading `periods`, the frame of several shifts and the
// move of a datetime-like row index by a frequency.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <nanobind/nanobind.h>

#include "index/index.h"

namespace qv::py {

namespace nb = nanobind;

// One count, or the caller's iterable of counts.
struct ShiftPeriods {
  std::optional<std::int64_t> count;
  nb::object list;
};

// Absent (an invalid handle) or None is 1; an integer (True included) is that count; an
// iterable that is not a text is a list; anything else raises the integer conversion's error.
ShiftPeriods parse_shift_periods(nb::handle periods);

// Every shift of the list side by side: frame.shift(count, ...).add_suffix("{suffix}_{count}")
// for each count, joined by quorvin.concat(..., axis=1). Handles not given are invalid.
nb::object shifts_frame(nb::handle frame, nb::handle list, std::optional<std::string_view> freq, nb::handle axis,
                        nb::handle fill_value, std::optional<std::string_view> suffix);

// The labels of a datetime or timedelta index moved by count × freq; NaT and missing labels
// stay. Name, zone and frequency text are kept.
index::Index shift_index_by_freq(const index::Index& index, std::int64_t count, std::string_view freq,
                                 nb::handle fill_value);

}  // namespace qv::py
