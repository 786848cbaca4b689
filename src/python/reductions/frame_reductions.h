// The Python-layer work behind DataFrame.value_counts and DataFrame.pct_change.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <nanobind/nanobind.h>

namespace qv::py {

namespace nb = nanobind;

// Group sizes (or proportions) over the subset's key combinations, as a new Series named
// "count" or "proportion". `subset` absent (invalid handle) means every column.
nb::object py_frame_value_counts(nb::handle frame_obj, nb::handle subset, bool normalize, bool sort, bool ascending,
                                 bool dropna);
// Percentage changes; fill_method and limit are handed on as given (invalid handle: not
// given), freq a text or none, axis any object (invalid handle: not given).
nb::object py_frame_pct_change(nb::handle frame_obj, std::int64_t periods, nb::handle fill_method, nb::handle limit,
                               std::optional<std::string_view> freq, nb::handle axis);

}  // namespace qv::py
